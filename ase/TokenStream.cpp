#include "ase/TokenStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/Error.h"
#include "platform/File.h"

namespace meshferry {

namespace {

// Position is a 32-bit index one past the last byte at most.
constexpr std::size_t kLargestText = std::numeric_limits<std::int32_t>::max() - 1;
// UTF-16 takes two bytes a character, and a mark: the most bytes a readable
// text can arrive in. A stream (/dev/zero), whose size is known only once it
// has been read, is read up to the text's limit and then refused.
constexpr std::uint64_t kLargestFile = 2 * std::uint64_t{kLargestText} + 2;
// From this size on a file is mapped rather than read, where the options
// allow: below it, reading into fresh memory costs less than the mapping's
// own set-up and faults.
constexpr std::uint64_t kMappedFrom = std::uint64_t{16} << 20;

[[noreturn]] void RaiseTooLarge(const std::string& Origin, const std::string& Amount) {
  throw Error(Origin + " holds " + Amount + " bytes of ASE text; at most " + std::to_string(kLargestText) +
              " can be read");
}

// The classifier of a block scan; null for the byte loop and for a form
// this processor or build lacks.
TSeparatorMaskFunction BlockClassifier(TTokenScan Scan) {
  switch (Scan) {
    case TTokenScan::Fastest:
      return FastestSeparatorMaskFunction();
    case TTokenScan::BlockPortable:
      return SeparatorMaskFunction(TBlockClassifier::Portable);
    case TTokenScan::BlockSse2:
      return SeparatorMaskFunction(TBlockClassifier::Sse2);
    case TTokenScan::BlockAvx2:
      return SeparatorMaskFunction(TBlockClassifier::Avx2);
    case TTokenScan::ByteAtATime:
      break;
  }
  return nullptr;
}

}  // namespace

bool ScanAvailable(TTokenScan Scan) { return Scan == TTokenScan::ByteAtATime || BlockClassifier(Scan) != nullptr; }

TSeparatorMaskFunction ClassifierOf(TTokenScan Scan) {
  if (!ScanAvailable(Scan))
    throw Error(std::string("This processor cannot run the ") + (Scan == TTokenScan::BlockAvx2 ? "AVX2" : "SSE2") +
                " block scan");
  return BlockClassifier(Scan);
}

TTokenStreamBase::TTokenStreamBase(const std::string& FileName, TExecutor& Executor, TReadProgress* Progress) {
  TTextLandmarks Arrived;
  TProgressVisitor Visitor(&Arrived, Progress);
  // The one place a stream reads a file: a large one in pieces on the
  // executor's threads.
  Contents_ = std::make_unique<TFileContents>(FileName, kLargestFile, kLargestText, &Visitor, Executor);
  const std::string Origin = "The file \"" + AbsolutePath(FileName) + "\"";
  if (Contents_->Exceeded()) {
    const std::uint64_t Size = Contents_->ExceededSize();
    RaiseTooLarge(Origin, Size > 0 ? std::to_string(Size) : "more than " + std::to_string(kLargestText));
  }
  Prepare(Contents_->View(), Origin, Executor, Contents_->EveryPieceVisited() ? &Arrived : nullptr);
}

TTokenStreamBase::TTokenStreamBase(TBorrowTag, std::string_view Bytes, TExecutor& Executor) {
  Prepare(Bytes, "The text", Executor);
}

TTokenStreamBase::TTokenStreamBase(TPartTag, std::string_view Part) : Text_(Part) {}

TTokenStreamBase::TTokenStreamBase(std::unique_ptr<TFileMapping> Mapping, TExecutor& Executor,
                                   TReadProgress* Progress)
    : Mapping_(std::move(Mapping)) {
  // Mapped only up to the text's limit, so the text is never refused as too large.
  Prepare(Mapping_->View(), "The file", Executor, nullptr, Progress);
}

TTokenStreamBase::~TTokenStreamBase() = default;

void TTokenStreamBase::Prepare(std::string_view Bytes, const std::string& Origin, TExecutor& Executor,
                               TTextLandmarks* Arrived, TReadProgress* Progress) {
  Encoding_ = DetectTextEncoding(Bytes);
  const bool Utf16 = Encoding_ == TTextEncoding::Utf16Le || Encoding_ == TTextEncoding::Utf16Be;
  const std::size_t Mark = MarkLength(Bytes, Encoding_);
  Bytes.remove_prefix(Mark);
  if (Utf16) {
    Transcoded_ = Utf16ToEightBit(Bytes, Encoding_ == TTextEncoding::Utf16Be);
    Bytes = Transcoded_;
  }
  if (Arrived && Mark == 0 && !Utf16) {
    // The text is the very bytes that were looked at as they arrived.
    Landmarks_ = std::move(*Arrived);
    Landmarks_.Attach(Bytes);
  } else {
    // A transcoded text is no longer the file's bytes, and is counted as
    // read already.
    Landmarks_ = TTextLandmarks(Bytes, Executor, Utf16 ? nullptr : Progress);
  }
  Bytes = Bytes.substr(0, Landmarks_.FirstNul());
  if (Bytes.size() > kLargestText) RaiseTooLarge(Origin, std::to_string(Bytes.size()));
  Text_ = Bytes;
}

std::size_t TTokenStreamBase::NextCloseBrace(std::size_t From) const {
  if (Landmarks_.Cover(Text_)) return std::min(Landmarks_.NextCloseBrace(From), Text_.size());
  return std::min(Text_.find('}', From), Text_.size());
}

void TTokenStreamBase::RaiseBracketsDoNotMatch() { throw Error(kBracketsDoNotMatch); }

std::int64_t TTokenStreamBase::LineNumberAt(std::int32_t TokenEnd) const {
  // The breaks before the token's last byte: that byte is no separator, or
  // at the end of the text is the text's last byte, whose own break (or the
  // CR of its CR LF) ends the line it stands on.
  if (Text_.empty()) return 1;
  const std::size_t Last = std::min(Text_.size() - 1, static_cast<std::size_t>(std::max(TokenEnd - 1, 1) - 1));
  const char* Bytes = Text_.data();
  std::int64_t Line = 1;
  for (std::size_t At = 0; At < Last; ++At) {
    if (Bytes[At] == '\n')
      ++Line;
    else if (Bytes[At] == '\r' && Bytes[At + 1] != '\n')
      ++Line;
  }
  return Line;
}

void TTokenStreamBase::SkipTo(std::size_t Offset) {
  if (Offset < this->Offset() || Offset > Text_.size())
    throw std::logic_error("A token stream standing at " + std::to_string(this->Offset()) + " of " +
                           std::to_string(Text_.size()) + " bytes cannot skip to " + std::to_string(Offset));
  Position_ = static_cast<std::int32_t>(Offset + 1);
}

TTokenStream::TTokenStream(const std::string& FileName, const TReadOptions& Options, const TReadLimits& Limits)
    : TTokenStreamBase(FileName, *Options.Executor, Options.Progress),
      Options_(Options),
      Limits_(Limits),
      MemoryBytesLeft_(static_cast<std::int64_t>(Text().size()) + Limits.MemoryAllowance),
      Classify_(ClassifierOf(Options.Scan)) {}

TTokenStream::TTokenStream(TBorrowTag, std::string_view Bytes, const TReadOptions& Options,
                           const TReadLimits& Limits)
    : TTokenStreamBase(TBorrowTag{}, Bytes, *Options.Executor),
      Options_(Options),
      Limits_(Limits),
      MemoryBytesLeft_(static_cast<std::int64_t>(Text().size()) + Limits.MemoryAllowance),
      Classify_(ClassifierOf(Options.Scan)) {}

TTokenStream::TTokenStream(TPartTag, std::string_view Part, const TReadOptions& Options, const TReadLimits& Limits)
    : TTokenStreamBase(TPartTag{}, Part),
      Options_(Options),
      Limits_(Limits),
      MemoryBytesLeft_(static_cast<std::int64_t>(Part.size()) + Limits.MemoryAllowance),
      Classify_(ClassifierOf(Options.Scan)) {}

TTokenStream::TTokenStream(std::unique_ptr<TFileMapping> Mapping, const TReadOptions& Options,
                           const TReadLimits& Limits)
    : TTokenStreamBase(std::move(Mapping), *Options.Executor, Options.Progress),
      Options_(Options),
      Limits_(Limits),
      MemoryBytesLeft_(static_cast<std::int64_t>(Text().size()) + Limits.MemoryAllowance),
      Classify_(ClassifierOf(Options.Scan)) {}

std::unique_ptr<TTokenStream> TTokenStream::OverMappedFile(const std::string& FileName, const TReadOptions& Options,
                                                           const TReadLimits& Limits) {
  if (!Options.MapLargeFiles) return nullptr;
  std::unique_ptr<TFileMapping> Mapping = TFileMapping::Map(FileName, kMappedFrom, kLargestText);
  if (!Mapping) return nullptr;
  return std::unique_ptr<TTokenStream>(new TTokenStream(std::move(Mapping), Options, Limits));
}

TTokenStream TTokenStream::OverBytes(std::string_view Bytes, const TReadOptions& Options, const TReadLimits& Limits) {
  return TTokenStream(TBorrowTag{}, Bytes, Options, Limits);
}

TTokenStream TTokenStream::OverPartOf(const TTokenStream& Whole, std::size_t Offset, std::size_t Count) {
  return TTokenStream(TPartTag{}, Whole.Text().substr(Offset, Count), Whole.Options_, Whole.Limits_);
}

void TTokenStream::ClassifyBlock(std::size_t Base) {
  const std::string_view Text = this->Text();
  MaskBlock_ = Text.data() + Base;
  if (Text.size() - Base >= kScanBlockBytes) {
    Mask_ = Classify_(MaskBlock_);
    return;
  }
  // The text's last bytes, with blanks after them: a token ends at the end
  // of the text, and the classifier never reads beyond it.
  char Tail[kScanBlockBytes];
  std::memset(Tail, ' ', sizeof Tail);
  std::memcpy(Tail, MaskBlock_, Text.size() - Base);
  Mask_ = Classify_(Tail);
}

void TTokenStream::EnterBlock() {
  if (Depth_ >= Limits_.MaxBlockDepth) {
    throw Error("Blocks are nested more than " + std::to_string(Limits_.MaxBlockDepth) + " levels deep at line " +
                std::to_string(LineNumber()) + "; no scene nests that deep, the file is damaged");
  }
  ++Depth_;
}

bool TTokenStream::ClaimListBytes(std::int64_t Bytes) {
  if (Bytes > MemoryBytesLeft_) return false;
  MemoryBytesLeft_ -= Bytes;
  return true;
}

void TTokenStream::RaiseRecordBeyondMemory(const char* What) const {
  const TErrorPlace Place{LineNumberAt(ElementEnd_), -1, {}};
  throw Error("The " + std::string(ElementKeyword_) + " " + What +
                  " asks for more memory than a file of this size could need (its text has " +
                  std::to_string(Text().size()) + " bytes)",
              Place);
}

std::int64_t StringHeapBytes(std::size_t Length) {
  static const std::size_t kInPlace = std::string().capacity();
  return Length > kInPlace ? HeapBytes(Length + 1) : 0;
}

std::string_view StripQuotes(std::string_view S) {
  auto IsQuote = [](char C) { return C == '\'' || C == '"'; };
  if (!S.empty() && IsQuote(S.front())) S.remove_prefix(1);
  if (!S.empty() && IsQuote(S.back())) S.remove_suffix(1);
  return S;
}

std::string FinishQuotedText(TTokenStream& Stream, std::string_view FirstToken) {
  // The value is measured first and then built in memory of its final size:
  // a name of hundreds of megabytes then costs its size once, not the
  // regrowths of a string and a second copy without the quotes.
  if (FirstToken.empty()) throw Error(kUnterminatedString);
  const TStreamMark Start = Stream.Mark();
  std::size_t Length = FirstToken.size();
  for (std::string_view Token = FirstToken; Token.back() != '"';) {
    Token = Stream.NextToken();
    if (Token.empty()) throw Error(kUnterminatedString);
    Length += 1 + Token.size();
  }
  Stream.Rewind(Start);
  Stream.ClaimRecordBytes(StringHeapBytes(Length), "value");
  std::string Value;
  try {
    Value.reserve(Length);
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
  Value.append(FirstToken);
  for (std::string_view Token = FirstToken; Token.back() != '"';) {
    Token = Stream.NextToken();
    // Only a mapped file that changed between the two passes ends early.
    if (Token.empty()) throw Error(kUnterminatedString);
    Value += ' ';
    Value += Token;
  }
  const std::string_view Stripped = StripQuotes(Value);
  if (Stripped.size() != Value.size()) {
    const std::size_t Front = static_cast<std::size_t>(Stripped.data() - Value.data());
    Value.erase(Front + Stripped.size()).erase(0, Front);
  }
  return Value;
}

std::string ReadQuotedText(TTokenStream& Stream) { return FinishQuotedText(Stream, Stream.NextToken()); }

}  // namespace meshferry
