#include "ase/TextEncoding.h"

namespace meshferry {

namespace {

bool StartsWith(std::string_view Bytes, std::string_view Prefix) { return Bytes.substr(0, Prefix.size()) == Prefix; }

using namespace std::string_view_literals;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF"sv;
constexpr std::string_view kUtf16LeMark = "\xFF\xFE"sv;
constexpr std::string_view kUtf16BeMark = "\xFE\xFF"sv;

bool IsHighSurrogate(unsigned Unit) { return Unit >= 0xD800 && Unit <= 0xDBFF; }
bool IsLowSurrogate(unsigned Unit) { return Unit >= 0xDC00 && Unit <= 0xDFFF; }

}  // namespace

TTextEncoding DetectTextEncoding(std::string_view Bytes) {
  if (StartsWith(Bytes, kUtf16LeMark) || StartsWith(Bytes, "*\0"sv)) return TTextEncoding::Utf16Le;
  if (StartsWith(Bytes, kUtf16BeMark) || StartsWith(Bytes, "\0*"sv)) return TTextEncoding::Utf16Be;
  if (StartsWith(Bytes, kUtf8Mark)) return TTextEncoding::Utf8Mark;
  return TTextEncoding::EightBit;
}

const char* EncodingName(TTextEncoding Encoding) {
  switch (Encoding) {
    case TTextEncoding::EightBit:
      return "8-bit";
    case TTextEncoding::Utf8Mark:
      return "UTF-8 with mark";
    case TTextEncoding::Utf16Le:
      return "UTF-16 LE";
    case TTextEncoding::Utf16Be:
      return "UTF-16 BE";
  }
  return "8-bit";
}

std::size_t MarkLength(std::string_view Bytes, TTextEncoding Encoding) {
  switch (Encoding) {
    case TTextEncoding::EightBit:
      return 0;
    case TTextEncoding::Utf8Mark:
      return kUtf8Mark.size();
    case TTextEncoding::Utf16Le:
      return StartsWith(Bytes, kUtf16LeMark) ? kUtf16LeMark.size() : 0;
    case TTextEncoding::Utf16Be:
      return StartsWith(Bytes, kUtf16BeMark) ? kUtf16BeMark.size() : 0;
  }
  return 0;
}

std::string Utf16ToEightBit(std::string_view Units, bool BigEndian) {
  const std::size_t Count = Units.size() / 2;
  auto UnitAt = [&](std::size_t I) -> unsigned {
    const auto First = static_cast<unsigned char>(Units[2 * I]);
    const auto Second = static_cast<unsigned char>(Units[2 * I + 1]);
    return BigEndian ? (First << 8 | Second) : (Second << 8 | First);
  };
  std::string Text;
  Text.reserve(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    const unsigned Unit = UnitAt(I);
    if (Unit <= 0xFF) {
      Text += static_cast<char>(Unit);
      continue;
    }
    // A pair is one character; a lone surrogate is one unreadable one.
    if (IsHighSurrogate(Unit) && I + 1 < Count && IsLowSurrogate(UnitAt(I + 1))) ++I;
    Text += '?';
  }
  return Text;
}

}  // namespace meshferry
