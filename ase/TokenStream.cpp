#include "ase/TokenStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/Error.h"
#include "platform/File.h"

namespace meshferry {

TTokenStream::TTokenStream(const std::string& FileName) : Contents_(std::make_unique<TFileContents>(FileName)) {
  SetText(Contents_->View(), "The file \"" + AbsolutePath(FileName) + "\"");
}

TTokenStream::TTokenStream(TBorrowTag, std::string_view Bytes) { SetText(Bytes, "The text"); }

TTokenStream TTokenStream::OverBytes(std::string_view Bytes) { return TTokenStream(TBorrowTag{}, Bytes); }

TTokenStream::TTokenStream(TPartTag, std::string_view Part) : Text(Part) {
  SlotsLeft_ = static_cast<std::int64_t>(Part.size());
}

TTokenStream TTokenStream::OverPartOf(const TTokenStream& Whole, std::size_t Offset, std::size_t Count) {
  return TTokenStream(TPartTag{}, Whole.Text.substr(Offset, Count));
}

TByteSet TTokenStream::DefaultSeparators() {
  TByteSet Set;
  for (unsigned char Byte : {0, 9, 10, 13, 32}) Set.Add(Byte);
  return Set;
}

void TTokenStream::RaiseBracketsDoNotMatch() { throw Error(kBracketsDoNotMatch); }

void TTokenStream::SetText(std::string_view Bytes, const std::string& Origin) {
  Encoding = DetectTextEncoding(Bytes);
  Bytes.remove_prefix(MarkLength(Bytes, Encoding));
  if (Encoding == TTextEncoding::Utf16Le || Encoding == TTextEncoding::Utf16Be) {
    Transcoded_ = Utf16ToEightBit(Bytes, Encoding == TTextEncoding::Utf16Be);
    Bytes = Transcoded_;
  }
  const void* Nul = std::memchr(Bytes.data(), 0, Bytes.size());
  if (Nul) Bytes = Bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(Nul) - Bytes.data()));
  // Position is a 32-bit index one past the last byte at most.
  constexpr std::size_t kLargest = std::numeric_limits<std::int32_t>::max() - 1;
  if (Bytes.size() > kLargest) {
    throw Error(Origin + " holds " + std::to_string(Bytes.size()) +
                " bytes of ASE text; at most " + std::to_string(kLargest) + " can be read");
  }
  Text = Bytes;
  SlotsLeft_ = static_cast<std::int64_t>(Bytes.size());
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

bool TTokenStream::ClaimSlots(std::int64_t Count) {
  if (Count > SlotsLeft_) return false;
  SlotsLeft_ -= Count;
  return true;
}

std::string_view StripQuotes(std::string_view S) {
  auto IsQuote = [](char C) { return C == '\'' || C == '"'; };
  if (!S.empty() && IsQuote(S.front())) S.remove_prefix(1);
  if (!S.empty() && IsQuote(S.back())) S.remove_suffix(1);
  return S;
}

std::string FinishQuotedText(TTokenStream& Stream, std::string_view FirstToken) {
  std::string Value(FirstToken);
  std::string_view Token = FirstToken;
  for (;;) {
    if (Token.empty()) throw Error(kUnterminatedString);
    if (Token.back() == '"') break;
    Token = Stream.NextToken();
    Value += ' ';
    Value += Token;
  }
  return std::string(StripQuotes(Value));
}

std::string ReadQuotedText(TTokenStream& Stream) { return FinishQuotedText(Stream, Stream.NextToken()); }

}  // namespace meshferry
