#include "numbers/NumberFormat.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "numbers/PowersOfTen.h"

namespace meshferry {
namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr int kSignificantDigits = 15;
constexpr std::uint64_t kPow10_15 = 1'000'000'000'000'000ULL;
constexpr std::uint64_t kPow10_16 = 10 * kPow10_15;

// 10^31 is the largest power of ten whose product with a 24-bit significand
// still fits 128 bits.
constexpr int kMaxFastScale = 31;

constexpr auto kPowersOfTen = PowersOfTen<Uint128, kMaxFastScale + 1>();

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the Count lowest decimal digits of Value, right-aligned, at Out.
void WriteDigits(char* Out, int Count, std::uint64_t Value) {
  char* Position = Out + Count;
  while (Position - Out >= 2) {
    Position -= 2;
    std::memcpy(Position, kDigitPairs + 2 * (Value % 100), 2);
    Value /= 100;
  }
  if (Position != Out) *--Position = static_cast<char>('0' + Value % 10);
}

// Writes exactly eight digits of Value < 10^8. The halves and quarters have
// no dependence on each other, unlike a loop of divisions by 100, which is
// what made printing slow.
void WriteEightDigits(char* Out, std::uint32_t Value) {
  const std::uint32_t High = Value / 10000;
  const std::uint32_t Low = Value % 10000;
  std::memcpy(Out, kDigitPairs + 2 * (High / 100), 2);
  std::memcpy(Out + 2, kDigitPairs + 2 * (High % 100), 2);
  std::memcpy(Out + 4, kDigitPairs + 2 * (Low / 100), 2);
  std::memcpy(Out + 6, kDigitPairs + 2 * (Low % 100), 2);
}

int DecimalDigitCount(std::uint64_t Value) {
  int Count = 1;
  while (Value >= 10) {
    Value /= 10;
    ++Count;
  }
  return Count;
}

// A positive finite float as Significand * 2^Exponent, Significand < 2^24.
struct BinaryValue {
  std::uint32_t Significand;
  int Exponent;
};

BinaryValue Decompose(float Magnitude) {
  const auto Bits = std::bit_cast<std::uint32_t>(Magnitude);
  const int Biased = static_cast<int>(Bits >> 23);
  const std::uint32_t Fraction = Bits & 0x7FFFFF;
  if (Biased == 0) return {Fraction, -149};  // denormal
  return {Fraction | 0x800000, Biased - 150};
}

// The first 16 significant digits of the exact value, truncated, and the
// decimal exponent of the first: Value = 0.Digits16... * 10^(Exponent + 1).
struct Truncated16 {
  std::uint64_t Digits16;
  int Exponent;
};

// floor(log10(Value)) or one less, from the binary exponent alone.
int EstimateDecimalExponent(BinaryValue Value) {
  const int Log2 = Value.Exponent + std::bit_width(Value.Significand) - 1;
  return (Log2 * 78913) >> 18;  // 78913 / 2^18 is log10(2) to 8 digits
}

// floor(Value * 10^Scale) for every float with a decimal exponent of -16 or
// more, in 128-bit integer arithmetic; false for smaller magnitudes.
bool ScaleExactly(BinaryValue Value, int Scale, std::uint64_t& Result) {
  if (Scale > kMaxFastScale) return false;
  Uint128 Product;
  if (Scale >= 0) {
    Product = Uint128(Value.Significand) * kPowersOfTen[Scale];
    Product = Value.Exponent >= 0 ? Product << Value.Exponent : Product >> -Value.Exponent;
  } else {
    // Magnitudes of 1e16 and more are integers below 2^128.
    Product = (Uint128(Value.Significand) << Value.Exponent) / kPowersOfTen[-Scale];
  }
  Result = static_cast<std::uint64_t>(Product);
  return true;
}

// Base-10^9 big integer, just large enough for Significand * 5^149.
class DecimalBigInt {
 public:
  explicit DecimalBigInt(std::uint32_t Value) {
    for (; Value != 0; Value /= kBase) Limbs_[Count_++] = Value % kBase;
  }

  void MultiplyBy(std::uint32_t Factor) {
    std::uint64_t Carry = 0;
    for (int I = 0; I < Count_; ++I) {
      const std::uint64_t Product = std::uint64_t(Limbs_[I]) * Factor + Carry;
      Limbs_[I] = static_cast<std::uint32_t>(Product % kBase);
      Carry = Product / kBase;
    }
    for (; Carry != 0; Carry /= kBase) Limbs_[Count_++] = static_cast<std::uint32_t>(Carry % kBase);
  }

  // Writes all decimal digits, without leading zeros; returns their count.
  int WriteAllDigits(char* Out) const {
    const int TopCount = DecimalDigitCount(Limbs_[Count_ - 1]);
    WriteDigits(Out, TopCount, Limbs_[Count_ - 1]);
    char* Position = Out + TopCount;
    for (int I = Count_ - 2; I >= 0; --I, Position += 9) WriteDigits(Position, 9, Limbs_[I]);
    return static_cast<int>(Position - Out);
  }

  static constexpr int kMaxDigits = 14 * 9;

 private:
  static constexpr std::uint32_t kBase = 1'000'000'000;
  std::array<std::uint32_t, kMaxDigits / 9> Limbs_{};
  int Count_ = 0;
};

// The slow exact route, taken for magnitudes below 1e-16 (so Exponent < 0):
// Value = Significand * 5^-Exponent / 10^-Exponent, all of whose digits are
// computed.
Truncated16 TruncateBySchoolArithmetic(BinaryValue Value) {
  DecimalBigInt Scaled(Value.Significand);
  int Power = -Value.Exponent;
  for (; Power >= 13; Power -= 13) Scaled.MultiplyBy(1'220'703'125);  // 5^13
  for (; Power > 0; --Power) Scaled.MultiplyBy(5);

  char Digits[DecimalBigInt::kMaxDigits];
  const int Count = Scaled.WriteAllDigits(Digits);
  std::uint64_t Leading = 0;
  for (int I = 0; I < 16; ++I) Leading = Leading * 10 + (I < Count ? Digits[I] - '0' : 0);
  return {Leading, Count - 1 + Value.Exponent};
}

Truncated16 TruncateTo16Digits(BinaryValue Value) {
  const int Estimate = EstimateDecimalExponent(Value);
  std::uint64_t Digits;
  if (!ScaleExactly(Value, kSignificantDigits - Estimate, Digits)) {
    return TruncateBySchoolArithmetic(Value);
  }
  // The estimate may be one low; then there is one digit too many, and
  // floor(floor(x) / 10) = floor(x / 10) drops it exactly.
  if (Digits >= kPow10_16) return {Digits / 10, Estimate + 1};
  return {Digits, Estimate};
}

// Digits rounded to 15 with a dropped half rounding up, and the decimal
// exponent of the first digit.
struct Rounded15 {
  std::uint64_t Digits;
  int Exponent;
};

Rounded15 RoundHalfUp(Truncated16 Value) {
  // The 16th digit is 5 or more exactly when the dropped part is a half or
  // more: the digits truncated after it only add to it.
  const std::uint64_t Digits = (Value.Digits16 + 5) / 10;
  if (Digits == kPow10_15) return {kPow10_15 / 10, Value.Exponent + 1};
  return {Digits, Value.Exponent};
}

char* AppendZeros(char* Out, int Count) {
  std::memset(Out, '0', static_cast<std::size_t>(Count));
  return Out + Count;
}

char* AppendText(char* Out, const char* Text, int Count) {
  std::memcpy(Out, Text, static_cast<std::size_t>(Count));
  return Out + Count;
}

// Fixed notation for decimal exponents from -4 to 14, d.dddE[-]x beyond.
char* AppendLayout(char* Out, Rounded15 Value) {
  // Sixteen digits, the first always 0, so that both halves take eight.
  char Padded[2 * 8];
  WriteEightDigits(Padded, static_cast<std::uint32_t>(Value.Digits / 100'000'000));
  WriteEightDigits(Padded + 8, static_cast<std::uint32_t>(Value.Digits % 100'000'000));
  const char* Digits = Padded + 1;
  int Count = kSignificantDigits;
  while (Digits[Count - 1] == '0') --Count;  // the first digit is never 0

  const int PointPosition = Value.Exponent + 1;  // digits before the point
  if (PointPosition > 0 && PointPosition <= 15) {
    if (Count <= PointPosition) {
      Out = AppendText(Out, Digits, Count);
      return AppendZeros(Out, PointPosition - Count);
    }
    Out = AppendText(Out, Digits, PointPosition);
    *Out++ = '.';
    return AppendText(Out, Digits + PointPosition, Count - PointPosition);
  }
  if (PointPosition <= 0 && PointPosition >= -3) {
    Out = AppendText(Out, "0.", 2);
    Out = AppendZeros(Out, -PointPosition);
    return AppendText(Out, Digits, Count);
  }
  *Out++ = Digits[0];
  if (Count > 1) {
    *Out++ = '.';
    Out = AppendText(Out, Digits + 1, Count - 1);
  }
  *Out++ = 'E';
  return AppendInteger(Out, Value.Exponent);
}

}  // namespace

char* AppendInteger(char* Out, std::int64_t Value) {
  std::uint64_t Magnitude = static_cast<std::uint64_t>(Value);
  if (Value < 0) {
    *Out++ = '-';
    Magnitude = 0 - Magnitude;  // also right for the most negative value
  }
  const int Count = DecimalDigitCount(Magnitude);
  WriteDigits(Out, Count, Magnitude);
  return Out + Count;
}

std::string PrintInteger(std::int64_t Value) {
  char Text[kMaxNumberText];
  return std::string(Text, AppendInteger(Text, Value));
}

char* AppendFloat(char* Out, float Value) {
  if (std::isnan(Value)) return AppendText(Out, "NAN", 3);
  if (std::signbit(Value)) *Out++ = '-';
  const float Magnitude = std::fabs(Value);
  if (std::isinf(Magnitude)) return AppendText(Out, "INF", 3);
  if (Magnitude == 0) {
    if (std::signbit(Value)) --Out;  // negative zero prints "0"
    *Out++ = '0';
    return Out;
  }
  return AppendLayout(Out, RoundHalfUp(TruncateTo16Digits(Decompose(Magnitude))));
}

std::string PrintFloat(float Value) {
  char Text[kMaxNumberText];
  return std::string(Text, AppendFloat(Text, Value));
}

}  // namespace meshferry
