#include "ase/TextEncoding.h"

#include <algorithm>

namespace meshferry {

namespace {

bool StartsWith(std::string_view Bytes, std::string_view Prefix) { return Bytes.substr(0, Prefix.size()) == Prefix; }

using namespace std::string_view_literals;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF"sv;
constexpr std::string_view kUtf16LeMark = "\xFF\xFE"sv;
constexpr std::string_view kUtf16BeMark = "\xFE\xFF"sv;

bool IsHighSurrogate(unsigned Unit) { return Unit >= 0xD800 && Unit <= 0xDBFF; }
bool IsLowSurrogate(unsigned Unit) { return Unit >= 0xDC00 && Unit <= 0xDFFF; }

// The code units looked at for a text without a mark.
constexpr std::size_t kSampleUnits = 256;

// UTF-16 without a mark, told by its NULs: an ASE file is nearly all ASCII,
// whose every character has a NUL high byte and a low byte that is not
// NUL. So in the first units up to the one that is NUL whole (the end of
// the text), the high bytes are NUL in most and the low bytes in few. An
// 8-bit file has no NUL but where its text ends, or a stray one: never NULs
// in most of its odd or even bytes.
TTextEncoding UnmarkedUtf16(std::string_view Bytes) {
  const std::size_t Units = std::min(Bytes.size() / 2, kSampleUnits);
  std::size_t Looked = 0, EvenNuls = 0, OddNuls = 0;
  for (; Looked < Units; ++Looked) {
    const bool EvenNul = Bytes[2 * Looked] == '\0', OddNul = Bytes[2 * Looked + 1] == '\0';
    if (EvenNul && OddNul) break;
    EvenNuls += EvenNul;
    OddNuls += OddNul;
  }
  const auto Most = [Looked](std::size_t Nuls) { return 2 * Nuls > Looked; };
  const auto Few = [Looked](std::size_t Nuls) { return 8 * Nuls <= Looked; };
  if (Most(OddNuls) && Few(EvenNuls)) return TTextEncoding::Utf16Le;
  if (Most(EvenNuls) && Few(OddNuls)) return TTextEncoding::Utf16Be;
  return TTextEncoding::EightBit;
}

}  // namespace

TTextEncoding DetectTextEncoding(std::string_view Bytes) {
  if (StartsWith(Bytes, kUtf16LeMark)) return TTextEncoding::Utf16Le;
  if (StartsWith(Bytes, kUtf16BeMark)) return TTextEncoding::Utf16Be;
  if (StartsWith(Bytes, kUtf8Mark)) return TTextEncoding::Utf8Mark;
  return UnmarkedUtf16(Bytes);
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
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Units.data());
  // The byte that holds the high half of each unit.
  const std::size_t High = BigEndian ? 0 : 1;
  auto UnitAt = [&](std::size_t I) -> unsigned { return Bytes[2 * I + High] << 8 | Bytes[2 * I + (1 - High)]; };
  // Written in place: the text is as long as the units at most.
  std::string Text(Count, '\0');
  char* Out = Text.data();
  for (std::size_t I = 0; I < Count; ++I) {
    if (Bytes[2 * I + High] == 0) {
      *Out++ = static_cast<char>(Bytes[2 * I + (1 - High)]);
      continue;
    }
    // A pair is one character; a lone surrogate is one unreadable one.
    if (IsHighSurrogate(UnitAt(I)) && I + 1 < Count && IsLowSurrogate(UnitAt(I + 1))) ++I;
    *Out++ = '?';
  }
  Text.resize(static_cast<std::size_t>(Out - Text.data()));
  return Text;
}

}  // namespace meshferry
