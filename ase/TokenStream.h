#pragma once
// The token stream over the text of one ASE file, and the two rules for
// quoted values that every block parser shares.
//
// A token is a run of bytes between separators; NextToken hands them out one
// at a time as views into the text (no copy, no allocation) and counts the
// braces it hands out in Level, so every block parser can tell where its
// block ends. The empty token means the end of the text and nothing else.
//
// With the default separators the stream finds token ends in masks of 64
// bytes at a time (ase/BlockScanner.h); a changed separator set, and a
// stream told to (UseScan), takes the plain byte-at-a-time loop, which is
// the definition the block scan is checked against.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ase/BlockScanner.h"
#include "ase/FloatReader.h"
#include "ase/TextEncoding.h"
#include "platform/File.h"

namespace meshferry {

inline constexpr const char* kBracketsDoNotMatch = "Brackets do not match!";
inline constexpr const char* kUnterminatedString = "Unterminated string!";

// Deepest nesting of record blocks a file may have. Only the sub-material
// chain can nest without end; real scenes stay within a handful of levels,
// and the limit keeps a hostile file from exhausting the stack.
inline constexpr int kMaxBlockDepth = 256;

// Memory the lists of any file may take beyond its own size (see ClaimListBytes).
inline constexpr std::int64_t kListAllowance = 1 << 20;

// A set of the 256 byte values. It counts its changes, so a reader that
// relies on a known set can tell cheaply that it is still that set.
class TByteSet {
 public:
  bool Contains(char Byte) const { return Members_[static_cast<unsigned char>(Byte)]; }
  void Add(unsigned char Byte) {
    Members_[Byte] = true;
    ++Changes_;
  }
  void Remove(unsigned char Byte) {
    Members_[Byte] = false;
    ++Changes_;
  }
  std::uint64_t Changes() const { return Changes_; }

 private:
  std::array<bool, 256> Members_{};
  std::uint64_t Changes_ = 0;
};

// How NextToken finds the ends of tokens: the block scan with the fastest
// classifier (the default), with one chosen classifier, or byte by byte.
enum class TTokenScan { Fastest, BlockPortable, BlockSse2, BlockAvx2, ByteAtATime };

class TTokenStream {
 public:
  // Reads the named file whole. Failure: "Cannot open file \"<path>\". <reason>".
  // The file's pieces, its landmarks and its large lists are read on
  // Executor's threads.
  explicit TTokenStream(const std::string& FileName, TExecutor& Executor = SerialExecutor());
  // A stream over bytes the caller owns and keeps alive as long as the stream.
  static TTokenStream OverBytes(std::string_view Bytes);
  // A stream over a part of another stream's Text, taken as it stands: it
  // was prepared already, so it is not judged again for a mark, an encoding
  // or a NUL, and scanned as the other stream scans. The other stream's text
  // must outlive this one.
  static TTokenStream OverPartOf(const TTokenStream& Whole, std::size_t Offset, std::size_t Count);

  // Tokens are views into the text, so the stream stays where it was made.
  TTokenStream(const TTokenStream&) = delete;
  TTokenStream& operator=(const TTokenStream&) = delete;

  // NUL, tab, LF, CR and blank; every other byte belongs to a token.
  TByteSet Separators = DefaultSeparators();
  std::string OpenBrace = "{";
  std::string CloseBrace = "}";
  // The file's bytes up to the first NUL, after a byte-order mark and, for
  // UTF-16, as 8-bit text. Line breaks are left as the file has them: CR and
  // LF are both separators, so their form changes no token.
  std::string_view Text;
  // What the bytes were before they became Text.
  TTextEncoding Encoding = TTextEncoding::EightBit;
  // 1-based index of the next byte to examine.
  std::int32_t Position = 1;
  // "{" tokens handed out minus "}" tokens handed out.
  std::int32_t Level = 0;
  // The file's own decimal separator, detected by its first float.
  TFloatReader FloatReader;

  // The next token, or the empty view at the end of the text.
  // A "}" that takes Level below 0 raises "Brackets do not match!".
  std::string_view NextToken() {
    std::size_t At = static_cast<std::size_t>(Position) - 1;
    std::size_t Start;
    if (BlockScanApplies()) {
      Start = ScanWhile(At, true);
      At = ScanWhile(Start, false);
    } else {
      const std::size_t Size = Text.size();
      while (At < Size && Separators.Contains(Text[At])) ++At;
      Start = At;
      while (At < Size && !Separators.Contains(Text[At])) ++At;
    }
    Position = static_cast<std::int32_t>(At + 1);
    const std::string_view Token(Text.data() + Start, At - Start);
    if (IsBrace(Token, OpenBrace)) {
      ++Level;
    } else if (IsBrace(Token, CloseBrace) && --Level < 0) {
      RaiseBracketsDoNotMatch();
    }
    return Token;
  }

  // The line (counted from 1) on which the last token handed out ends; a CR
  // LF pair, a lone CR and a lone LF each end one line. For messages only.
  std::int64_t LineNumber() const { return LineNumberAt(Position); }
  // The same for a token that ended where Position stood at the time.
  std::int64_t LineNumberAt(std::int32_t TokenEnd) const;
  // Bytes of the text after Position, the most any later element can use.
  std::size_t RemainingBytes() const { return Text.size() - static_cast<std::size_t>(Position - 1); }

  // Where the first "}" byte at or after the index From of Text stands, or
  // the size of Text when there is none.
  std::size_t NextCloseBrace(std::size_t From) const;

  // Every record block enters on its "{" and leaves when it returns.
  // Entering more than kMaxBlockDepth levels raises.
  void EnterBlock();
  void LeaveBlock() { --Depth_; }

  // The memory all the file's lists may still grow by: as many bytes as the
  // text has, since every element of a real file takes a line of its own,
  // longer than the element (the shortest, "*MESH_TVERT 0 0 0 0", takes 19
  // bytes for 12), and kListAllowance more for small hand-made files that
  // name a slot or two further on. So a list slot's index, however far it
  // reaches, never costs much more memory than the text. Claims Bytes and
  // returns true, or returns false and claims nothing when that would go
  // beyond.
  bool ClaimListBytes(std::int64_t Bytes);
  std::int64_t ListBytesLeft() const { return ListBytesLeft_; }
  // A block may be entered without going beyond kMaxBlockDepth.
  bool CanEnterBlock() const { return Depth_ < kMaxBlockDepth; }
  // The default separators and braces, which readers that look at the text
  // directly rely on.
  bool HasDefaultSyntax() const {
    return Separators.Changes() == DefaultSeparatorChanges_ && OpenBrace == "{" && CloseBrace == "}";
  }

  // Chooses how NextToken scans; false (and no change) when this processor
  // or build lacks that classifier. Tokens, positions and levels are the
  // same with every choice.
  bool UseScan(TTokenScan Scan);
  // Whether large regular mesh lists may be read on several threads
  // (ase/ParallelLists.h); on by default, off for the sequential reader
  // alone, which the parallel one is checked against.
  void AllowParallelLists(bool Allow) { ParallelLists_ = Allow; }
  bool ParallelListsAllowed() const { return ParallelLists_; }
  // The most threads of the stream's executor such lists are read on; 0,
  // the default, means all of them. One thread still takes the chunk
  // reader's quicker way through a regular list.
  void SetListThreads(unsigned Threads) { ListThreads_ = Threads; }
  unsigned ListThreads() const { return ListThreads_; }
  TExecutor& Executor() const { return *Executor_; }

 private:
  struct TBorrowTag {};
  TTokenStream(TBorrowTag, std::string_view Bytes);
  struct TPartTag {};
  TTokenStream(TPartTag, std::string_view Part, TSeparatorMaskFunction Classify);

  static TByteSet DefaultSeparators();
  // Most tokens are numbers: their first byte settles it.
  static bool IsBrace(std::string_view Token, const std::string& Brace) {
    return Token.size() == Brace.size() && (Token.empty() || (Token[0] == Brace[0] && Token == Brace));
  }
  [[noreturn]] static void RaiseBracketsDoNotMatch();
  // Drops a byte-order mark, transcodes UTF-16, cuts the text at its first
  // NUL and refuses texts Position cannot index. Arrived: the landmarks of
  // Bytes, found as they were read.
  void SetText(std::string_view Bytes, const std::string& Origin, TTextLandmarks* Arrived = nullptr);

  bool BlockScanApplies() const { return Classify_ != nullptr && Separators.Changes() == DefaultSeparatorChanges_; }
  // The first index from At on whose byte is (Separator false) or is not
  // (Separator true) a separator; the size of the text when there is none.
  std::size_t ScanWhile(std::size_t At, bool Separator) {
    const std::size_t Size = Text.size();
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
    if (Text.data() + Base != MaskBlock_ || Text.size() != MaskTextSize_) ClassifyBlock(Base);
    return Mask_;
  }
  void ClassifyBlock(std::size_t Base);

  // The file's bytes when the stream read them itself; none over borrowed bytes.
  std::unique_ptr<TFileContents> Contents_;
  // The 8-bit form of a UTF-16 text; empty for 8-bit text, which is used in place.
  std::string Transcoded_;
  // Of the text before it was cut at its first NUL.
  TTextLandmarks Landmarks_;
  int Depth_ = 0;
  std::int64_t ListBytesLeft_ = 0;
  bool ParallelLists_ = true;
  unsigned ListThreads_ = 0;
  TExecutor* Executor_ = &SerialExecutor();
  TSeparatorMaskFunction Classify_ = FastestSeparatorMaskFunction();
  std::uint64_t DefaultSeparatorChanges_ = Separators.Changes();
  // The block ClassifyBlock last classified, and its mask.
  const char* MaskBlock_ = nullptr;
  std::size_t MaskTextSize_ = 0;
  std::uint64_t Mask_ = 0;
};

// S without one single or double quote at its front and one at its back,
// each end judged on its own.
std::string_view StripQuotes(std::string_view S);

// One value that the file writes between double quotes: tokens up to and
// including the first that ends with a double quote, joined by one blank
// each, then StripQuotes. The end of the text first: "Unterminated string!".
std::string ReadQuotedText(TTokenStream& Stream);

// The same, for a value whose first token has been read already.
std::string FinishQuotedText(TTokenStream& Stream, std::string_view FirstToken);

}  // namespace meshferry
