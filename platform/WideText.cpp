/*
 * Converts between UTF-8 and UTF-16 one code point at a time: each direction reads a code point
 * from its input and hands it to the appender for the other encoding. Malformed bytes yield a
 * replacement character instead of an error, so a conversion runs to the end of its text.
 */
#include "platform/WideText.h"

namespace meshferry {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t Unit) { return Unit >= 0xD800 && Unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t Unit) { return Unit >= 0xDC00 && Unit <= 0xDFFF; }

void AppendUtf8(std::string& Out, char32_t Code) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

void AppendUtf16(std::u16string& Out, char32_t Code) {
  if (Code < 0x10000) {
    Out += static_cast<char16_t>(Code);
  } else {
    // U+1F600 leaves 0xF600 here: its upper bits, 0x3D, give 0xD83D and its low ten, 0x200, give
    // 0xDE00.
    Code -= 0x10000;
    Out += static_cast<char16_t>(0xD800 + (Code >> 10));
    Out += static_cast<char16_t>(0xDC00 + (Code & 0x3FF));
  }
}

// The code point that starts at Text[At], advancing At past it. Overlong
// forms and values beyond U+10FFFF are refused; encoded surrogates are not,
// since an unpaired one is how a name with one travels.
char32_t DecodeUtf8(std::string_view Text, std::size_t& At) {
  // At must be below Text.size(). At least this one byte is consumed, so the caller's loop ends.
  const auto Lead = static_cast<unsigned char>(Text[At++]);
  if (Lead < 0x80) return Lead;
  int Follow;
  char32_t Code;
  char32_t Least;
  // 0xC0 and 0xC1 are left out because they could begin only overlong forms.
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Follow = 1, Code = Lead & 0x1F, Least = 0x80;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Follow = 2, Code = Lead & 0x0F, Least = 0x800;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Follow = 3, Code = Lead & 0x07, Least = 0x10000;
  } else {
    return kReplacement;
  }
  for (int I = 0; I < Follow; ++I) {
    // The byte that breaks a sequence is not consumed but starts the next code point: E2 41 gives
    // U+FFFD, then "A".
    if (At == Text.size() || (static_cast<unsigned char>(Text[At]) & 0xC0) != 0x80) return kReplacement;
    Code = (Code << 6) | (static_cast<unsigned char>(Text[At++]) & 0x3F);
  }
  // E0 80 80 decodes to 0, below its least value 0x800, and becomes a single U+FFFD.
  return Code < Least || Code > 0x10FFFF ? kReplacement : Code;
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view Text) {
  std::u16string Out;
  Out.reserve(Text.size());
  for (std::size_t At = 0; At < Text.size();) AppendUtf16(Out, DecodeUtf8(Text, At));
  return Out;
}

std::string Utf8FromUtf16(std::u16string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (std::size_t At = 0; At < Text.size(); ++At) {
    char32_t Unit = Text[At];
    if (IsHighSurrogate(Unit) && At + 1 < Text.size() && IsLowSurrogate(Text[At + 1])) {
      Unit = 0x10000 + ((Unit - 0xD800) << 10) + (Text[At + 1] - 0xDC00);
      ++At;
    }
    AppendUtf8(Out, Unit);
  }
  return Out;
}

}  // namespace meshferry
