#pragma once
// The token stream over the text of one ASE file, and the two rules for
// quoted values that every block parser shares.
//
// A token is a run of bytes between separators; NextToken hands them out one
// at a time as views into the text (no copy, no allocation) and counts the
// braces it hands out in Level, so every block parser can tell where its
// block ends. The empty token means the end of the text and nothing else.
//
// TTokenStream, the stream the parsers read, has the syntax of every ASE
// file, fixed: the five separators of IsDefaultSeparator and the braces "{"
// and "}". It finds token ends in masks of 64 bytes at a time
// (ase/BlockScanner.h), or byte by byte when its read options say so. A
// stream of any other syntax is the reference stream
// (ase/ReferenceTokenStream.h), the plain definition that the block scan is
// checked against. What the two share, the text, where a stream stands in
// it and how braces move Level, is TTokenStreamBase.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ase/BlockScanner.h"
#include "ase/FloatReader.h"
#include "ase/ReadOptions.h"
#include "ase/TextEncoding.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileMapping.h"

namespace meshferry {

inline constexpr const char* kBracketsDoNotMatch = "Brackets do not match!";
inline constexpr const char* kUnterminatedString = "Unterminated string!";

inline constexpr std::string_view kOpenBrace = "{";
inline constexpr std::string_view kCloseBrace = "}";

// Where a stream stands: what Mark gives and Rewind goes back to.
struct TStreamMark {
  std::int32_t Position = 1;
  std::int32_t Level = 0;
};

class TTokenStreamBase {
 public:
  // Tokens are views into the text, so a stream stays where it was made.
  TTokenStreamBase(const TTokenStreamBase&) = delete;
  TTokenStreamBase& operator=(const TTokenStreamBase&) = delete;

  // The file's bytes up to the first NUL, after a byte-order mark and, for
  // UTF-16, as 8-bit text. Line breaks are left as the file has them: CR and
  // LF are both separators, so their form changes no token.
  std::string_view Text() const { return Text_; }
  // What the bytes were before they became Text.
  TTextEncoding Encoding() const { return Encoding_; }
  // 1-based index of the next byte to examine.
  std::int32_t Position() const { return Position_; }
  // The same as an index of Text.
  std::size_t Offset() const { return static_cast<std::size_t>(Position_ - 1); }
  // "{" tokens handed out minus "}" tokens handed out.
  std::int32_t Level() const { return Level_; }

  // The line (counted from 1) that holds the last byte of the last token
  // handed out; a CR LF pair, a lone CR and a lone LF each end one line (so
  // LF CR ends two). At the end of the text, the line of its last byte, so
  // a file that ends early names its last line and not the empty one after
  // its final line break. Counted anew on each call: for messages only.
  std::int64_t LineNumber() const { return LineNumberAt(Position_); }
  // The same for a token that ended where Position stood at the time.
  std::int64_t LineNumberAt(std::int32_t TokenEnd) const;
  // Where a failure raised while the stream stood at Position arose.
  TErrorPlace PlaceHere() const { return {LineNumber(), -1, {}}; }
  // Bytes of the text after Position, the most any later element can use.
  std::size_t RemainingBytes() const { return Text_.size() - Offset(); }

  // Where the first "}" byte at or after the index From of Text stands, or
  // the size of Text when there is none.
  std::size_t NextCloseBrace(std::size_t From) const;

  // Rewind(Mark()) puts the stream back where it stood, Level included, so
  // that tokens can be looked at ahead and then handed out again.
  TStreamMark Mark() const { return {Position_, Level_}; }
  void Rewind(TStreamMark Mark) {
    Position_ = Mark.Position;
    Level_ = Mark.Level;
  }
  // Moves on to the byte at index Offset of Text, the bytes before it
  // passed over as read. Level stays: the caller has read those bytes itself
  // and found as many braces closed as opened. Offset lies between where the
  // stream stands and the end of the text.
  void SkipTo(std::size_t Offset);

  // Whether Text has been the file's bytes all along: always for a text
  // read into memory; for a mapped file, as TFileMapping::Unchanged says.
  bool TextUnchanged() const { return Mapping_ == nullptr || Mapping_->Unchanged(); }

 protected:
  // Reads the named file whole, telling Progress (if any) of its bytes as
  // they come in. Failure: "Cannot open file \"<path>\". <reason>".
  TTokenStreamBase(const std::string& FileName, TExecutor& Executor, TReadProgress* Progress);
  // Over bytes the caller owns and keeps alive as long as the stream.
  struct TBorrowTag {};
  TTokenStreamBase(TBorrowTag, std::string_view Bytes, TExecutor& Executor);
  // Over a part of a prepared text, taken as it stands: not judged again
  // for a mark, an encoding or a NUL.
  struct TPartTag {};
  TTokenStreamBase(TPartTag, std::string_view Part);
  // Over a file's mapping, which the stream keeps; its pages are read in
  // by the first pass over them, which tells Progress (if any).
  TTokenStreamBase(std::unique_ptr<TFileMapping> Mapping, TExecutor& Executor, TReadProgress* Progress);
  ~TTokenStreamBase();

  // A token's first byte and the byte after its last, as indices of Text.
  struct TTokenBounds {
    std::size_t Start;
    std::size_t End;
  };

  // The next token by the plain rule, one byte at a time: the bytes before
  // it for which IsSeparator holds, then those for which it does not.
  template <class IsSeparator>
  TTokenBounds FindTokenByteByByte(IsSeparator&& Separator) const {
    const std::size_t Size = Text_.size();
    std::size_t At = Offset();
    while (At < Size && Separator(Text_[At])) ++At;
    const std::size_t Start = At;
    while (At < Size && !Separator(Text_[At])) ++At;
    return {Start, At};
  }

  // Hands out the token Bounds names and moves past it. The token raises
  // Level when it is OpenBrace, lowers it when it is CloseBrace; a "}" that
  // takes Level below 0 raises "Brackets do not match!".
  std::string_view HandOut(TTokenBounds Bounds, std::string_view OpenBrace, std::string_view CloseBrace) {
    Position_ = static_cast<std::int32_t>(Bounds.End + 1);
    const std::string_view Token(Text_.data() + Bounds.Start, Bounds.End - Bounds.Start);
    if (IsBrace(Token, OpenBrace)) {
      ++Level_;
    } else if (IsBrace(Token, CloseBrace) && --Level_ < 0) {
      RaiseBracketsDoNotMatch();
    }
    return Token;
  }

 private:
  // Most tokens are numbers: their first byte settles it.
  static bool IsBrace(std::string_view Token, std::string_view Brace) {
    return Token.size() == Brace.size() && (Token.empty() || (Token[0] == Brace[0] && Token == Brace));
  }
  [[noreturn]] static void RaiseBracketsDoNotMatch();
  // Drops a byte-order mark, transcodes UTF-16, cuts the text at its first
  // NUL and refuses texts Position cannot index. Arrived: the landmarks of
  // Bytes, found as they were read; else they are found now, and Progress
  // told of the bytes looked at.
  void Prepare(std::string_view Bytes, const std::string& Origin, TExecutor& Executor,
               TTextLandmarks* Arrived = nullptr, TReadProgress* Progress = nullptr);

  // The file's bytes when the stream read them itself; none over borrowed bytes.
  std::unique_ptr<TFileContents> Contents_;
  // Or the file seen through a mapping.
  std::unique_ptr<TFileMapping> Mapping_;
  // The 8-bit form of a UTF-16 text; empty for 8-bit text, which is used in place.
  std::string Transcoded_;
  // Of the text before it was cut at its first NUL.
  TTextLandmarks Landmarks_;
  std::string_view Text_;
  TTextEncoding Encoding_ = TTextEncoding::EightBit;
  std::int32_t Position_ = 1;
  std::int32_t Level_ = 0;
};

class TTokenStream final : public TTokenStreamBase {
 public:
  // Reads the named file whole. Failure: "Cannot open file \"<path>\". <reason>".
  explicit TTokenStream(const std::string& FileName, const TReadOptions& Options = {},
                        const TReadLimits& Limits = {});
  // A stream over bytes the caller owns and keeps alive as long as the stream.
  static TTokenStream OverBytes(std::string_view Bytes, const TReadOptions& Options = {},
                                const TReadLimits& Limits = {});
  // A stream over a part of another stream's Text, taken as it stands: it
  // was prepared already, so it is not judged again for a mark, an encoding
  // or a NUL, and it is read with the other stream's options and limits.
  // The other stream's text must outlive this one.
  static TTokenStream OverPartOf(const TTokenStream& Whole, std::size_t Offset, std::size_t Count);
  // A stream over the named file seen through a mapping, where the read
  // options allow it and the file is large and regular (smaller files cost
  // less to read than to map); null otherwise. Its tokens are the file's
  // only while TextUnchanged() holds: a caller that finds it false
  // afterwards throws away what it made of them and reads the file.
  // Failure: "Cannot open file \"<path>\". <reason>".
  static std::unique_ptr<TTokenStream> OverMappedFile(const std::string& FileName, const TReadOptions& Options = {},
                                                      const TReadLimits& Limits = {});

  // The next token, or the empty view at the end of the text.
  // A "}" that takes Level below 0 raises "Brackets do not match!".
  std::string_view NextToken() {
    const TTokenBounds Bounds =
        Classify_ != nullptr ? FindTokenByBlocks() : FindTokenByteByByte([](char B) { return IsDefaultSeparator(B); });
    return HandOut(Bounds, kOpenBrace, kCloseBrace);
  }

  // Every record block enters on its "{" and leaves when it returns.
  // Entering more than the limits' MaxBlockDepth levels raises.
  void EnterBlock();
  void LeaveBlock() { --Depth_; }
  // A block may be entered without going beyond the depth limit.
  bool CanEnterBlock() const { return Depth_ < Limits_.MaxBlockDepth; }

  // The memory all the file's lists and records may still take: as many
  // bytes as the text has, and the limits' MemoryAllowance more. Every
  // element of a real file takes a line of its own, longer than the element
  // (the shortest, "*MESH_TVERT 0 0 0 0", takes 19 bytes for 12), and its
  // records, whose blocks hold many lines, take less than their text; so a
  // list slot's index, however far it reaches, and a file of however many
  // tiny blocks never cost much more memory than the text. The allowance is
  // for small hand-made files, which name a slot or two further on or hold
  // near-empty blocks.
  std::int64_t MemoryBytesLeft() const { return MemoryBytesLeft_; }
  // For list slots: claims Bytes and returns true, or returns false and
  // claims nothing when that would go beyond.
  bool ClaimListBytes(std::int64_t Bytes);
  // For a record or a value the parse keeps (Bytes with the allocator's own,
  // see HeapBytes): claims Bytes, or raises "The <keyword> <What>
  // asks for more memory than a file of this size could need (its text
  // has <n> bytes)", naming the element NoteElement noted last and its line.
  void ClaimRecordBytes(std::int64_t Bytes, const char* What) {
    if (Bytes > MemoryBytesLeft_) RaiseRecordBeyondMemory(What);
    MemoryBytesLeft_ -= Bytes;
  }
  // The keyword of the element about to be read, just handed out (a view
  // that outlives the stream, such as a keyword table's): the block
  // reader notes each, so that a record refused its memory names its block.
  void NoteElement(std::string_view Keyword) {
    ElementKeyword_ = Keyword;
    ElementEnd_ = Position();
  }

  // The file's own decimal separator, detected by its first float.
  TFloatReader& FloatReader() { return FloatReader_; }
  const TFloatReader& FloatReader() const { return FloatReader_; }

  const TReadOptions& Options() const { return Options_; }

 private:
  TTokenStream(TBorrowTag, std::string_view Bytes, const TReadOptions& Options, const TReadLimits& Limits);
  TTokenStream(TPartTag, std::string_view Part, const TReadOptions& Options, const TReadLimits& Limits);
  TTokenStream(std::unique_ptr<TFileMapping> Mapping, const TReadOptions& Options, const TReadLimits& Limits);

  TTokenBounds FindTokenByBlocks() {
    const std::size_t Start = ScanWhile(Offset(), true);
    return {Start, ScanWhile(Start, false)};
  }
  // The first index from At on whose byte is (Separator false) or is not
  // (Separator true) a separator; the size of the text when there is none.
  std::size_t ScanWhile(std::size_t At, bool Separator) {
    const std::size_t Size = Text().size();
    while (At < Size) {
      const std::uint64_t Mask = BlockMask(At);
      const std::uint64_t Stops = (Separator ? ~Mask : Mask) >> (At % kScanBlockBytes);
      if (Stops != 0) return std::min(Size, At + static_cast<std::size_t>(__builtin_ctzll(Stops)));
      At = At - At % kScanBlockBytes + kScanBlockBytes;
    }
    return Size;
  }
  // The separator mask of the 64-byte block of the text that holds At; the
  // last block is read as if blanks followed the text.
  std::uint64_t BlockMask(std::size_t At) {
    const std::size_t Base = At - At % kScanBlockBytes;
    if (Text().data() + Base != MaskBlock_) ClassifyBlock(Base);
    return Mask_;
  }
  void ClassifyBlock(std::size_t Base);
  [[noreturn]] void RaiseRecordBeyondMemory(const char* What) const;

  TReadOptions Options_;
  TReadLimits Limits_;
  int Depth_ = 0;
  std::int64_t MemoryBytesLeft_ = 0;
  std::string_view ElementKeyword_;
  std::int32_t ElementEnd_ = 1;
  TFloatReader FloatReader_;
  TSeparatorMaskFunction Classify_;
  // The block ClassifyBlock last classified, and its mask.
  const char* MaskBlock_ = nullptr;
  std::uint64_t Mask_ = 0;
};

// What the allocator takes beside each block of memory it gives, as the
// memory budget counts it.
inline constexpr std::int64_t kAllocationOverhead = 16;

// The heap bytes of a block of Size bytes, as the memory budget counts them.
constexpr std::int64_t HeapBytes(std::size_t Size) { return static_cast<std::int64_t>(Size) + kAllocationOverhead; }

// The heap bytes of a string of Length characters: none for one short
// enough to be kept within the string itself.
std::int64_t StringHeapBytes(std::size_t Length);

// S without one single or double quote at its front and one at its back,
// each end judged on its own.
std::string_view StripQuotes(std::string_view S);

// One value that the file writes between double quotes: tokens up to and
// including the first that ends with a double quote, joined by one blank
// each, then StripQuotes. The end of the text first: "Unterminated string!".
// Its memory is claimed as a value of the element noted last.
std::string ReadQuotedText(TTokenStream& Stream);

// The same, for a value whose first token has been read already.
std::string FinishQuotedText(TTokenStream& Stream, std::string_view FirstToken);

}  // namespace meshferry
