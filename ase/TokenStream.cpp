#include "ase/TokenStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

[[noreturn]] void RaiseTooLarge(const std::string& Origin, const std::string& Amount) {
  throw Error(Origin + " holds " + Amount + " bytes of ASE text; at most " + std::to_string(kLargestText) +
              " can be read");
}

}  // namespace

TTokenStream::TTokenStream(const std::string& FileName, TExecutor& Executor) : Executor_(&Executor) {
  TTextLandmarks Arrived;
  Contents_ = std::make_unique<TFileContents>(FileName, kLargestFile, kLargestText, &Arrived, Executor);
  const std::string Origin = "The file \"" + AbsolutePath(FileName) + "\"";
  if (Contents_->Exceeded()) {
    const std::uint64_t Size = Contents_->ExceededSize();
    RaiseTooLarge(Origin, Size > 0 ? std::to_string(Size) : "more than " + std::to_string(kLargestText));
  }
  SetText(Contents_->View(), Origin, Contents_->EveryPieceVisited() ? &Arrived : nullptr);
}

TTokenStream::TTokenStream(TBorrowTag, std::string_view Bytes) { SetText(Bytes, "The text"); }

TTokenStream TTokenStream::OverBytes(std::string_view Bytes) { return TTokenStream(TBorrowTag{}, Bytes); }

TTokenStream::TTokenStream(TPartTag, std::string_view Part, TSeparatorMaskFunction Classify)
    : Text(Part), Classify_(Classify) {
  ListBytesLeft_ = static_cast<std::int64_t>(Part.size()) + kListAllowance;
}

TTokenStream TTokenStream::OverPartOf(const TTokenStream& Whole, std::size_t Offset, std::size_t Count) {
  return TTokenStream(TPartTag{}, Whole.Text.substr(Offset, Count), Whole.Classify_);
}

TByteSet TTokenStream::DefaultSeparators() {
  TByteSet Set;
  for (unsigned char Byte : {0, 9, 10, 13, 32}) Set.Add(Byte);
  return Set;
}

std::size_t TTokenStream::NextCloseBrace(std::size_t From) const {
  if (Landmarks_.Cover(Text)) return std::min(Landmarks_.NextCloseBrace(From), Text.size());
  return std::min(Text.find('}', From), Text.size());
}

void TTokenStream::RaiseBracketsDoNotMatch() { throw Error(kBracketsDoNotMatch); }

void TTokenStream::SetText(std::string_view Bytes, const std::string& Origin, TTextLandmarks* Arrived) {
  Encoding = DetectTextEncoding(Bytes);
  const bool Utf16 = Encoding == TTextEncoding::Utf16Le || Encoding == TTextEncoding::Utf16Be;
  const std::size_t Mark = MarkLength(Bytes, Encoding);
  Bytes.remove_prefix(Mark);
  if (Utf16) {
    Transcoded_ = Utf16ToEightBit(Bytes, Encoding == TTextEncoding::Utf16Be);
    Bytes = Transcoded_;
  }
  if (Arrived && Mark == 0 && !Utf16) {
    // The text is the very bytes that were looked at as they arrived.
    Landmarks_ = std::move(*Arrived);
    Landmarks_.Attach(Bytes);
  } else {
    Landmarks_ = TTextLandmarks(Bytes, *Executor_);
  }
  Bytes = Bytes.substr(0, Landmarks_.FirstNul());
  if (Bytes.size() > kLargestText) RaiseTooLarge(Origin, std::to_string(Bytes.size()));
  Text = Bytes;
  ListBytesLeft_ = static_cast<std::int64_t>(Bytes.size()) + kListAllowance;
}

void TTokenStream::ClassifyBlock(std::size_t Base) {
  MaskBlock_ = Text.data() + Base;
  MaskTextSize_ = Text.size();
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

bool TTokenStream::UseScan(TTokenScan Scan) {
  TSeparatorMaskFunction Chosen = nullptr;
  switch (Scan) {
    case TTokenScan::Fastest:
      Chosen = FastestSeparatorMaskFunction();
      break;
    case TTokenScan::BlockPortable:
      Chosen = SeparatorMaskFunction(TBlockClassifier::Portable);
      break;
    case TTokenScan::BlockSse2:
      Chosen = SeparatorMaskFunction(TBlockClassifier::Sse2);
      break;
    case TTokenScan::BlockAvx2:
      Chosen = SeparatorMaskFunction(TBlockClassifier::Avx2);
      break;
    case TTokenScan::ByteAtATime:
      break;
  }
  if (Chosen == nullptr && Scan != TTokenScan::ByteAtATime) return false;
  Classify_ = Chosen;
  MaskBlock_ = nullptr;
  return true;
}

std::int64_t TTokenStream::LineNumberAt(std::int32_t TokenEnd) const {
  const std::size_t End = std::min(Text.size(), static_cast<std::size_t>(TokenEnd - 1));
  std::int64_t Line = 1;
  for (std::size_t At = 0; At < End; ++At) {
    if (Text[At] == '\n') ++Line;
    if (Text[At] == '\r' && (At + 1 >= Text.size() || Text[At + 1] != '\n')) ++Line;
  }
  return Line;
}

void TTokenStream::EnterBlock() {
  if (Depth_ >= kMaxBlockDepth) {
    throw Error("Blocks are nested more than " + std::to_string(kMaxBlockDepth) +
                " levels deep at line " + std::to_string(LineNumber()) +
                "; no scene nests that deep, the file is damaged");
  }
  ++Depth_;
}

bool TTokenStream::ClaimListBytes(std::int64_t Bytes) {
  if (Bytes > ListBytesLeft_) return false;
  ListBytesLeft_ -= Bytes;
  return true;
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
  const std::int32_t StartPosition = Stream.Position, StartLevel = Stream.Level;
  std::size_t Length = FirstToken.size();
  for (std::string_view Token = FirstToken; Token.back() != '"';) {
    Token = Stream.NextToken();
    if (Token.empty()) throw Error(kUnterminatedString);
    Length += 1 + Token.size();
  }
  Stream.Position = StartPosition;
  Stream.Level = StartLevel;
  std::string Value;
  try {
    Value.reserve(Length);
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
  Value.append(FirstToken);
  for (std::string_view Token = FirstToken; Token.back() != '"';) {
    Token = Stream.NextToken();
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
