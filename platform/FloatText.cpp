#include "platform/FloatText.h"

#include <cctype>
#include <cmath>
#include <stdexcept>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace meshferry {
namespace {

template <class Float>
struct TFloatTraits;
template <>
struct TFloatTraits<float> {
  static constexpr int kMostDigits = 9;
  static float Read(const char* Text) { return std::strtof(Text, nullptr); }
};
template <>
struct TFloatTraits<double> {
  static constexpr int kMostDigits = 17;
  static double Read(const char* Text) { return std::strtod(Text, nullptr); }
};

// printf's text of Value in Conversion, with Precision.
std::string Printed(const char* Conversion, int Precision, double Value) {
  std::string Text(static_cast<std::size_t>(std::snprintf(nullptr, 0, Conversion, Precision, Value)), '\0');
  std::snprintf(Text.data(), Text.size() + 1, Conversion, Precision, Value);
  return Text;
}

// A positive finite value's decimal digits (no leading zero) and the power
// of ten of the first of them.
struct TDecimal {
  std::string Digits;
  int Exponent = 0;
};

// printf's "%.*e" text split into its digits and exponent.
TDecimal SplitScientific(const char* Text) {
  TDecimal Decimal;
  const char* At = Text;
  for (; *At != 'e'; ++At)
    if (*At != '.') Decimal.Digits += *At;
  Decimal.Exponent = std::atoi(At + 1);
  return Decimal;
}

std::string ScientificText(const TDecimal& Decimal) {
  std::string Text(1, Decimal.Digits[0]);
  if (Decimal.Digits.size() > 1) Text.append(".").append(Decimal.Digits, 1);
  char Exponent[16];
  std::snprintf(Exponent, sizeof Exponent, "e%c%02d", Decimal.Exponent < 0 ? '-' : '+', std::abs(Decimal.Exponent));
  return Text + Exponent;
}

// The next decimal of as many digits up: 1.29 -> 1.30, 9.99 -> 10.0.
TDecimal NextUp(TDecimal Decimal) {
  std::size_t I = Decimal.Digits.size();
  while (I-- > 0) {
    if (Decimal.Digits[I] != '9') {
      ++Decimal.Digits[I];
      return Decimal;
    }
    Decimal.Digits[I] = '0';
  }
  Decimal.Digits.insert(Decimal.Digits.begin(), '1');
  Decimal.Digits.pop_back();
  ++Decimal.Exponent;
  return Decimal;
}

// The fewest digits that read back as Value, and of those the nearest to
// it. The nearest text of n digits reads back whenever any does, except
// where Value is a power of two whose lower neighbour is nearer: then the
// next text up may read back where the nearest, below, does not.
template <class Float>
TDecimal ShortestDigits(Float Value) {
  char Text[64];
  for (int Count = 1;; ++Count) {
    std::snprintf(Text, sizeof Text, "%.*e", Count - 1, static_cast<double>(Value));
    if (TFloatTraits<Float>::Read(Text) == Value || Count == TFloatTraits<Float>::kMostDigits)
      return SplitScientific(Text);
    const TDecimal Up = NextUp(SplitScientific(Text));
    if (TFloatTraits<Float>::Read(ScientificText(Up).c_str()) == Value) return Up;
  }
}

// The shorter of the fixed and scientific forms, fixed when equal. A fixed
// integer beyond the digits shows the value's exact digits, as printf does.
template <class Float>
std::string PlainText(Float Value, const TDecimal& Decimal, bool FixedOnly) {
  const int Count = static_cast<int>(Decimal.Digits.size());
  const int Scale = Decimal.Exponent - Count + 1;  // the power of ten of the last digit
  const int ExponentDigits = std::abs(Decimal.Exponent) >= 100 ? 3 : 2;
  const int ScientificLength = Count + (Count > 1) + 2 + ExponentDigits;
  const int FixedLength = Scale >= 0 ? Count + Scale : Decimal.Exponent >= 0 ? Count + 1 : Count + 1 - Decimal.Exponent;
  if (!FixedOnly && FixedLength > ScientificLength) return ScientificText(Decimal);
  if (Scale > 0) return Printed("%.*f", 0, static_cast<double>(Value));
  if (Scale == 0) return Decimal.Digits;
  if (Decimal.Exponent >= 0) {
    const auto Point = static_cast<std::size_t>(Decimal.Exponent + 1);
    return Decimal.Digits.substr(0, Point) + "." + Decimal.Digits.substr(Point);
  }
  return "0." + std::string(static_cast<std::size_t>(-Decimal.Exponent - 1), '0') + Decimal.Digits;
}

std::to_chars_result Put(char* First, char* Last, const std::string& Text) {
  if (static_cast<std::size_t>(Last - First) < Text.size()) return {Last, std::errc::value_too_large};
  std::memcpy(First, Text.data(), Text.size());
  return {First + Text.size(), std::errc()};
}

enum class TShortestForm { Plain, Fixed, Scientific };

TShortestForm ShortestForm(std::chars_format Form) {
  if (Form == std::chars_format::scientific) return TShortestForm::Scientific;
  if (Form == std::chars_format::fixed) return TShortestForm::Fixed;
  // The general form's shortest text is needed nowhere in the program.
  throw std::logic_error("FloatToChars: the general form without a precision is not offered");
}

template <class Float>
std::to_chars_result Shortest(char* First, char* Last, Float Value, TShortestForm Form) {
  const bool Scientific = Form == TShortestForm::Scientific;
  const std::string Sign = std::signbit(Value) ? "-" : "";
  if (std::isnan(Value)) return Put(First, Last, Sign + "nan");
  if (std::isinf(Value)) return Put(First, Last, Sign + "inf");
  if (Value == 0) return Put(First, Last, Sign + (Scientific ? "0e+00" : "0"));
  const Float Magnitude = std::fabs(Value);
  const TDecimal Decimal = ShortestDigits(Magnitude);
  return Put(First, Last,
             Sign + (Scientific ? ScientificText(Decimal) : PlainText(Magnitude, Decimal, Form == TShortestForm::Fixed)));
}

bool StartsWithIgnoringCase(const char* First, const char* Last, const char* Word) {
  const std::size_t Length = std::strlen(Word);
  if (static_cast<std::size_t>(Last - First) < Length) return false;
  for (std::size_t I = 0; I < Length; ++I)
    if ((First[I] | 0x20) != Word[I]) return false;
  return true;
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// The end of the general form's number at At, or nullptr; Nonzero tells
// whether a digit of it is not zero.
const char* NumberEnd(const char* At, const char* Last, bool& Nonzero) {
  std::size_t Count = 0;
  for (; At != Last && IsDigit(*At); ++At, ++Count) Nonzero = Nonzero || *At != '0';
  if (At != Last && *At == '.')
    for (++At; At != Last && IsDigit(*At); ++At, ++Count) Nonzero = Nonzero || *At != '0';
  if (Count == 0) return nullptr;
  if (At != Last && (*At == 'e' || *At == 'E')) {
    const char* Exponent = At + 1;
    if (Exponent != Last && (*Exponent == '+' || *Exponent == '-')) ++Exponent;
    if (Exponent != Last && IsDigit(*Exponent)) {
      while (Exponent != Last && IsDigit(*Exponent)) ++Exponent;
      At = Exponent;
    }
  }
  return At;
}

// "inf", "infinity", "nan" or "nan(chars)" at At: its end, or nullptr.
const char* SpecialEnd(const char* At, const char* Last) {
  if (StartsWithIgnoringCase(At, Last, "infinity")) return At + 8;
  if (StartsWithIgnoringCase(At, Last, "inf")) return At + 3;
  if (!StartsWithIgnoringCase(At, Last, "nan")) return nullptr;
  const char* End = At + 3;
  if (End != Last && *End == '(') {
    const char* Close = End + 1;
    while (Close != Last && (IsDigit(*Close) || std::isalpha(static_cast<unsigned char>(*Close)) || *Close == '_'))
      ++Close;
    if (Close != Last && *Close == ')') End = Close + 1;
  }
  return End;
}

template <class Float>
std::from_chars_result ReadFloat(const char* First, const char* Last, Float& Value) {
  const char* At = First;
  if (At != Last && *At == '-') ++At;
  bool Nonzero = false;
  const char* End = SpecialEnd(At, Last);
  const bool Special = End != nullptr;
  if (!Special) End = NumberEnd(At, Last, Nonzero);
  if (End == nullptr) return {First, std::errc::invalid_argument};
  const std::string Text(First, End);
  const Float Read = TFloatTraits<Float>::Read(Text.c_str());
  if (!Special && ((Nonzero && Read == 0) || std::isinf(Read))) return {End, std::errc::result_out_of_range};
  Value = Read;
  return {End, std::errc()};
}

}  // namespace

std::to_chars_result FloatToChars(char* First, char* Last, float Value) {
  return Shortest(First, Last, Value, TShortestForm::Plain);
}
std::to_chars_result FloatToChars(char* First, char* Last, double Value) {
  return Shortest(First, Last, Value, TShortestForm::Plain);
}

std::to_chars_result FloatToChars(char* First, char* Last, float Value, std::chars_format Form) {
  return Shortest(First, Last, Value, ShortestForm(Form));
}
std::to_chars_result FloatToChars(char* First, char* Last, double Value, std::chars_format Form) {
  return Shortest(First, Last, Value, ShortestForm(Form));
}

std::to_chars_result FloatToChars(char* First, char* Last, double Value, std::chars_format Form, int Precision) {
  const char* Conversion = Form == std::chars_format::scientific ? "%.*e" : Form == std::chars_format::fixed ? "%.*f" : "%.*g";
  return Put(First, Last, Printed(Conversion, Precision, Value));
}

std::from_chars_result FloatFromChars(const char* First, const char* Last, float& Value) {
  return ReadFloat(First, Last, Value);
}
std::from_chars_result FloatFromChars(const char* First, const char* Last, double& Value) {
  return ReadFloat(First, Last, Value);
}

}  // namespace meshferry
