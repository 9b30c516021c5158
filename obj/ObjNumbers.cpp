#include "obj/ObjNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace meshferry {

namespace {

// The power of ten of the first nonzero digit of a decimal Text that
// std::from_chars found out of range, negative when its magnitude is below 1:
// the way to tell a value too small for the type from one too large.
bool MagnitudeBelowOne(std::string_view Text) {
  std::size_t I = 0;
  if (I < Text.size() && (Text[I] == '-' || Text[I] == '+')) ++I;
  std::int64_t Lead = 0;  // power of ten of the first nonzero digit
  bool Found = false, AfterPoint = false;
  std::int64_t Place = -1;  // power of ten of the digit at I, once past the point
  std::int64_t Whole = 0;   // digits before the point from the first nonzero one
  for (; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '.') {
      AfterPoint = true;
      continue;
    }
    if (C < '0' || C > '9') break;
    if (!AfterPoint) {
      if (Found || C != '0') {
        Found = true;
        ++Whole;
      }
    } else {
      if (!Found && C != '0') {
        Found = true;
        Lead = Place;
      }
      --Place;
    }
  }
  if (Whole > 0) Lead = Whole - 1;
  std::int64_t Exponent = 0;
  if (I < Text.size() && (Text[I] == 'e' || Text[I] == 'E')) {
    ++I;
    bool Negative = false;
    if (I < Text.size() && (Text[I] == '-' || Text[I] == '+')) Negative = Text[I++] == '-';
    for (; I < Text.size() && Exponent < (std::int64_t{1} << 40); ++I) Exponent = 10 * Exponent + (Text[I] - '0');
    if (Negative) Exponent = -Exponent;
  }
  return Lead + Exponent < 0;
}

// std::from_chars over the whole of Text, with the sign "+" that it does not
// take, a value below the type's range as a zero of its sign, and the
// names of infinities and NaNs told apart from numbers.
template <class Float>
TObjNumber ReadWhole(std::string_view Text, Float& Value) {
  std::string_view Digits = Text;
  if (!Digits.empty() && Digits.front() == '+') {
    Digits.remove_prefix(1);
    if (!Digits.empty() && (Digits.front() == '-' || Digits.front() == '+')) return TObjNumber::NotANumber;
  }
  if (Digits.empty()) return TObjNumber::NotANumber;
  const char* End = Digits.data() + Digits.size();
  Float Read{};
  const auto [Stop, Failure] = std::from_chars(Digits.data(), End, Read, std::chars_format::general);
  if (Stop != End) return TObjNumber::NotANumber;
  if (Failure == std::errc::result_out_of_range) {
    if (!MagnitudeBelowOne(Digits)) return TObjNumber::TooLarge;
    Value = Digits.front() == '-' ? -Float{0} : Float{0};
    return TObjNumber::Read;
  }
  if (Failure != std::errc()) return TObjNumber::NotANumber;
  if (!std::isfinite(Read)) return TObjNumber::NotFinite;
  Value = Read;
  return TObjNumber::Read;
}

bool SameBits(float A, float B) {
  std::uint32_t BitsA, BitsB;
  std::memcpy(&BitsA, &A, sizeof A);
  std::memcpy(&BitsB, &B, sizeof B);
  return BitsA == BitsB;
}

// Text of Value with Digits significant digits (trailing zeros dropped).
std::string_view WithDigits(char (&Buffer)[kMaxObjNumberText], double Value, int Digits) {
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::general, Digits);
  return {Buffer, static_cast<std::size_t>(Result.ptr - Buffer)};
}

bool ReadsBackTo(std::string_view Text, float V) {
  float Back = 0;
  return ReadTextureV(Text, Back) == TObjNumber::Read && SameBits(Back, V);
}

char* Copy(char* Out, std::string_view Text) {
  std::memcpy(Out, Text.data(), Text.size());
  return Out + Text.size();
}

// The digits 1 - V likely needs: down to the last decimal place of V's own
// shortest form, from the first place of 1 - V.
int LikelyDigits(float V, double Flipped) {
  char Own[kMaxObjNumberText];
  const char* Begin = Own;
  const char* End = std::to_chars(Own, Own + sizeof Own, V, std::chars_format::scientific).ptr;
  const char* Mark = std::find(Begin, End, 'e');
  const auto Digits = static_cast<int>(std::count_if(Begin, Mark, [](char C) { return C >= '0' && C <= '9'; }));
  int Exponent = 0;
  std::from_chars(Mark + 1 + (Mark[1] == '+'), End, Exponent);
  const int LastPlace = Exponent - (Digits - 1);
  const int FirstPlace = static_cast<int>(std::floor(std::log10(std::fabs(Flipped))));
  return std::clamp(FirstPlace - LastPlace + 1, 1, 17);
}

}  // namespace

char* AppendShortestFloat(char* Out, float Value) {
  return std::to_chars(Out, Out + kMaxObjNumberText, Value).ptr;
}

// More digits never read back worse: every text of fewer digits is one of
// more, so the nearest text of p + 1 digits is at least as near as the
// nearest of p. So the fewest are found by a walk from the likely count,
// down while fewer still read back, else up until they do; 17 digits give
// the double itself.
char* AppendTextureV(char* Out, float V) {
  const double Flipped = 1.0 - static_cast<double>(V);
  if (Flipped == 0) return Copy(Out, "0");
  char Buffer[kMaxObjNumberText];
  int Count = LikelyDigits(V, Flipped);
  if (ReadsBackTo(WithDigits(Buffer, Flipped, Count), V)) {
    while (Count > 1 && ReadsBackTo(WithDigits(Buffer, Flipped, Count - 1), V)) --Count;
    return Copy(Out, WithDigits(Buffer, Flipped, Count));
  }
  while (Count < 17)
    if (ReadsBackTo(WithDigits(Buffer, Flipped, ++Count), V)) return Copy(Out, WithDigits(Buffer, Flipped, Count));
  // No text reads back to V: the double itself, the nearest there is.
  return std::to_chars(Out, Out + kMaxObjNumberText, Flipped).ptr;
}

TObjNumber ReadObjFloat(std::string_view Text, float& Value) { return ReadWhole(Text, Value); }

TObjNumber ReadTextureV(std::string_view Text, float& V) {
  double Flipped = 0;
  const TObjNumber Found = ReadWhole(Text, Flipped);
  if (Found != TObjNumber::Read) return Found;
  const double Value = 1.0 - Flipped;
  // Beyond the largest float the conversion would be undefined.
  if (std::fabs(Value) > std::numeric_limits<float>::max()) return TObjNumber::TooLarge;
  V = static_cast<float>(Value);
  return TObjNumber::Read;
}

}  // namespace meshferry
