#include "numbers/NumberParse.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "numbers/DecimalDigits.h"
#include "numbers/ExactDecimal.h"
#include "numbers/PowersOfTen.h"
#include "platform/ClassicDecimal.h"
#include "platform/Error.h"

namespace meshferry {
namespace {

// A uint64 holds every 19-digit decimal number.
constexpr int kMaxFastDigits = 19;
// 10^27 = 2^27 * 5^27 and 5^27 < 2^64, so every power up to it is exact in
// the 64-bit significand of the extended type.
constexpr int kMaxExactPowerOfTen = 27;
// Exponents beyond this decide nothing more: every result is out of range or
// zero, and sums with digit counts stay far from the int64 limits.
constexpr std::int64_t kExponentLimit = 1'000'000'000;

constexpr auto kPowersOfTen = PowersOfTen<Extended, kMaxExactPowerOfTen + 1>();

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// The parts of a text that has the accepted form of a decimal number.
struct DecimalParts {
  bool Negative = false;
  std::string_view IntegerDigits;
  std::string_view FractionDigits;
  std::int64_t Exponent = 0;  // the value of the exponent part, saturated
  // All the digits of both parts as one number, modulo 2^64: the value
  // itself when there are at most 19 of them. Gathered while scanning, so
  // that the common short numbers need one pass over their text.
  std::uint64_t Gathered = 0;
};

// The digits of a decimal number as Digits * 10^Scale, exact unless a
// nonzero digit came after the first 19 significant ones.
struct Significand {
  std::uint64_t Digits = 0;
  std::int64_t Scale = 0;
  bool Exact = true;
};

class Cursor {
 public:
  explicit Cursor(std::string_view Text) : Position_(Text.data()), End_(Text.data() + Text.size()) {}

  bool AtEnd() const { return Position_ == End_; }
  bool Take(char C) {
    if (Position_ == End_ || *Position_ != C) return false;
    ++Position_;
    return true;
  }
  void SkipBlanks() {
    while (Take(' ')) {
    }
  }
  // '+' or '-' if one stands here; true for '-'.
  bool TakeSign() { return !Take('+') && Take('-'); }
  // The digits standing here, each also appended to Gathered.
  std::string_view TakeDigits(std::uint64_t& Gathered) {
    const char* Begin = Position_;
    for (; Position_ != End_ && IsDigit(*Position_); ++Position_) {
      Gathered = Gathered * 10 + static_cast<std::uint64_t>(*Position_ - '0');
    }
    return {Begin, static_cast<std::size_t>(Position_ - Begin)};
  }
  // The value of the digits standing here, held at Limit once beyond it.
  std::int64_t TakeSaturatedNumber(std::int64_t Limit) {
    std::int64_t Value = 0;
    for (; Position_ != End_ && IsDigit(*Position_); ++Position_) {
      Value = std::min(Limit, Value * 10 + (*Position_ - '0'));
    }
    return Value;
  }
  std::string_view Rest() const { return {Position_, static_cast<std::size_t>(End_ - Position_)}; }

 private:
  const char* Position_;
  const char* End_;
};

// False when Text is not a number of the accepted form.
bool SplitDecimal(std::string_view Text, char DecimalMark, DecimalParts& Parts) {
  Cursor Scan(Text);
  Scan.SkipBlanks();
  Parts.Negative = Scan.TakeSign();
  Parts.IntegerDigits = Scan.TakeDigits(Parts.Gathered);
  const bool HasMark = Scan.Take(DecimalMark);
  if (HasMark) Parts.FractionDigits = Scan.TakeDigits(Parts.Gathered);
  if (Parts.IntegerDigits.empty() && !HasMark) return false;
  if (Scan.Take('E') || Scan.Take('e')) {
    const bool NegativeExponent = Scan.TakeSign();
    const std::int64_t Magnitude = Scan.TakeSaturatedNumber(kExponentLimit);
    Parts.Exponent = NegativeExponent ? -Magnitude : Magnitude;
  }
  Scan.SkipBlanks();
  return Scan.AtEnd();
}

Significand ReadSignificand(const DecimalParts& Parts) {
  const auto FractionCount = static_cast<std::int64_t>(Parts.FractionDigits.size());
  if (Parts.IntegerDigits.size() + Parts.FractionDigits.size() <= kMaxFastDigits) {
    return {Parts.Gathered, Parts.Exponent - FractionCount, true};
  }
  // Longer digit strings: leading zeros do not count, and zeros past the
  // 19th significant digit keep the value exact.
  Significand Result;
  int Count = 0;  // significant digits in Result.Digits; leading zeros are not
  for (char C : Parts.IntegerDigits) {
    if (Count < kMaxFastDigits) {
      Result.Digits = Result.Digits * 10 + static_cast<std::uint64_t>(C - '0');
      Count += Result.Digits != 0;
    } else {
      ++Result.Scale;
      Result.Exact = Result.Exact && C == '0';
    }
  }
  for (char C : Parts.FractionDigits) {
    if (Count < kMaxFastDigits) {
      Result.Digits = Result.Digits * 10 + static_cast<std::uint64_t>(C - '0');
      Count += Result.Digits != 0;
      --Result.Scale;
    } else {
      Result.Exact = Result.Exact && C == '0';
    }
  }
  Result.Scale += Parts.Exponent;
  return Result;
}

// Both operands are exact, so the one multiplication or division is the only
// rounding, and the hardware does it correctly.
Extended ScaleExactly(std::uint64_t Digits, std::int64_t Scale) {
  const auto Value = static_cast<Extended>(Digits);
  return Scale >= 0 ? Value * kPowersOfTen[Scale] : Value / kPowersOfTen[-Scale];
}

// The general, correctly rounded conversion for long digit strings and large
// exponents. Infinite when the value is beyond the extended range.
Extended ConvertGenerally(const DecimalParts& Parts) {
  std::string Normalised;
  Normalised.reserve(Parts.IntegerDigits.size() + Parts.FractionDigits.size() + 24);
  Normalised.append(Parts.IntegerDigits).append(Parts.FractionDigits).append("e");
  Normalised += std::to_string(Parts.Exponent - static_cast<std::int64_t>(Parts.FractionDigits.size()));
  return ReadClassicDecimal(Normalised);
}

// Where long double is not the extended type itself (WebAssembly's is a
// 128-bit format), its arithmetic and strtold round to other precisions:
// every value is then rounded by integer arithmetic instead.
constexpr bool kHardwareExtended = std::numeric_limits<Extended>::digits == 64;

Extended ExactlyRounded(const DecimalParts& Parts) {
  const TExtendedParts Rounded = RoundDecimalToExtended(Parts.IntegerDigits, Parts.FractionDigits, Parts.Exponent);
  if (Rounded.Infinite) return std::numeric_limits<Extended>::infinity();
  return std::ldexp(static_cast<Extended>(Rounded.Significand), Rounded.Exponent);
}

[[noreturn]] void FailFloat(std::string_view Text) {
  throw Error("'" + QuotedToken(Text) + "' is not a valid floating point value");
}

[[noreturn]] void FailInteger(std::string_view Text) {
  throw Error("'" + QuotedToken(Text) + "' is not a valid integer value");
}

int HexDigitValue(char C) {
  if (IsDigit(C)) return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// "$", "x", "X", "0x" or "0X" at the front of Rest: its length, else 0.
std::size_t HexPrefixLength(std::string_view Rest) {
  if (Rest.empty()) return 0;
  if (Rest[0] == '$' || Rest[0] == 'x' || Rest[0] == 'X') return 1;
  if (Rest.size() >= 2 && Rest[0] == '0' && (Rest[1] == 'x' || Rest[1] == 'X')) return 2;
  return 0;
}

// The value of Digits, false if there are none, a non-digit, or the value
// exceeds Limit.
bool ReadUnsigned(std::string_view Digits, std::uint32_t Radix, std::uint64_t Limit, std::uint64_t& Value) {
  Value = 0;
  for (char C : Digits) {
    const int Digit = Radix == 16 ? HexDigitValue(C) : (IsDigit(C) ? C - '0' : -1);
    if (Digit < 0) return false;
    Value = Value * Radix + static_cast<std::uint64_t>(Digit);
    if (Value > Limit) return false;
  }
  return !Digits.empty();
}

char ToUpperAscii(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

}  // namespace

std::optional<Extended> TryParseFloat(std::string_view Text, char DecimalMark) {
  DecimalParts Parts;
  if (!SplitDecimal(Text, DecimalMark, Parts)) return std::nullopt;
  const Significand Digits = ReadSignificand(Parts);
  Extended Magnitude;
  if (Digits.Digits == 0) {
    Magnitude = 0;
  } else if (!kHardwareExtended) {
    Magnitude = ExactlyRounded(Parts);
    if (std::isinf(Magnitude)) return std::nullopt;
  } else if (Digits.Exact && Digits.Scale >= -kMaxExactPowerOfTen && Digits.Scale <= kMaxExactPowerOfTen) {
    Magnitude = ScaleExactly(Digits.Digits, Digits.Scale);
  } else {
    Magnitude = ConvertGenerally(Parts);
    if (std::isinf(Magnitude)) return std::nullopt;
  }
  return Parts.Negative ? -Magnitude : Magnitude;
}

Extended ParseFloat(std::string_view Text, char DecimalMark) {
  if (const std::optional<Extended> Value = TryParseFloat(Text, DecimalMark)) return *Value;
  FailFloat(Text);
}

namespace {

// --- The fast form of reading a float.
//
// Why it gives the float of the slow form. Let x be the exact value of a
// plain decimal with the digits W (W <= 2^53) and K fraction digits
// (K <= 22): x = W / 10^K. W and 10^K (5^22 < 2^53) are exact doubles, so
// one division gives d = RN53(x), x rounded to double. The slow form gives
// RN24(RN64(x)): x rounded to extended, then stored to float.
//
// Let m1 < m2 be the two float midpoints (halfway points between adjacent
// floats) around x, so every number strictly between them rounds to the
// same float f. Midpoints have 25 significant bits, so they are doubles and
// extended values too. Rounding is monotonic, so d and RN64(x) both lie in
// [m1, m2]. If RN64(x) were m1, x would lie within half an extended unit of
// m1, less than half a double unit, so d would be m1 as well; likewise for
// m2. Hence: when d is not a midpoint, d and RN64(x) both lie strictly
// between m1 and m2 (or x is a float, and both are x), and both round to f.
// When d is a midpoint, the text goes the slow way. x is either 0 or at
// least 10^-22, far above the smallest normal float, and at most 2^53, far
// below the largest, so neither denormals nor overflow arise.
//
// A multiplication settles most texts before the division is needed. Let
// r = RN53(10^-K) and q = RN53(W * r). Each rounding is off by at most a
// relative 2^-53, so |q - x| < 2^-52 |x|: under 4 double units of q (a unit
// of q can be half of one of x where q falls just below a power of two).
// When q is more than 8 units of its own from every float midpoint, x lies
// strictly between the same two midpoints m1 < m2 as q, more than 4 units
// from each; RN64(x) then lies strictly between them too, and q, x and
// RN64(x) all round to the same float f. Only a q within 8 units of a
// midpoint (about one text in thirty million) is judged by the division.

constexpr int kMaxPlainFractionDigits = 22;
constexpr std::uint64_t kMaxPlainDigits = std::uint64_t{1} << 53;
constexpr auto kDoublePowersOfTen = PowersOfTen<double, kMaxPlainFractionDigits + 1>();

constexpr auto kDoubleInversePowersOfTen = [] {
  std::array<double, kMaxPlainFractionDigits + 1> Inverses{};
  for (std::size_t K = 0; K < Inverses.size(); ++K) Inverses[K] = 1.0 / kDoublePowersOfTen[K];
  return Inverses;
}();

// Of the 29 significand bits of a double in the float range that a float
// does not keep: how far they are, in double units, from a float midpoint
// (the first of them one, the rest zero).
std::uint64_t UnitsFromFloatMidpoint(double Value) {
  constexpr std::uint64_t kDroppedBits = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t kMidpoint = std::uint64_t{1} << 28;
  const std::uint64_t Dropped = std::bit_cast<std::uint64_t>(Value) & kDroppedBits;
  return Dropped > kMidpoint ? Dropped - kMidpoint : kMidpoint - Dropped;
}

bool IsFloatMidpoint(double Value) { return UnitsFromFloatMidpoint(Value) == 0; }

// The double that settles the float of W / 10^K, or false when the slow
// form must settle it.
bool SettlingDouble(std::uint64_t W, std::size_t K, double& Settling) {
  // W <= 2^53, so the signed conversion is exact, and the quicker one.
  const auto Digits = static_cast<double>(static_cast<std::int64_t>(W));
  Settling = Digits * kDoubleInversePowersOfTen[K];
  if (UnitsFromFloatMidpoint(Settling) > 8) return true;
  Settling = Digits / kDoublePowersOfTen[K];
  return !IsFloatMidpoint(Settling);
}

}  // namespace

namespace {

// Decimal digits of a value below 10^8, 0 for 0: counted by comparisons
// that do not wait on each other, where dividing by ten over and over
// would, for the seven digits after "0.0" of every texture coordinate.
int DecimalLength(std::uint32_t Value) {
  int Length = 0;
  for (std::uint32_t Power = 1; Power <= 10'000'000; Power *= 10) Length += Value >= Power;
  return Length;
}

// The digits of a plain decimal gathered into one number, leading zeros not
// counted; false once more than 19 significant digits would not fit.
class TDigitGatherer {
 public:
  // The run of digits from At on, eight at a time where it can; At ends on
  // the first byte that is not a digit.
  bool Gather(const char*& At, const char* End) {
    std::uint32_t Eight;
    while (End - At >= 8 && ReadEightDigits(At, 8, Eight)) {
      if (!Add(Eight, 8)) return false;
      At += 8;
    }
    for (; At != End; ++At) {
      const auto Digit = static_cast<unsigned>(*At - '0');
      if (Digit > 9) break;
      if (!Add(Digit, 1)) return false;
    }
    return true;
  }
  std::uint64_t Digits() const { return Digits_; }

 private:
  bool Add(std::uint32_t Value, int Count) {
    // Until the first nonzero digit, digits are leading zeros.
    const int Significant = Digits_ == 0 ? DecimalLength(Value) : Count;
    if (Significant_ + Significant > 19) return false;
    Significant_ += Significant;
    Digits_ = Digits_ * (Count == 8 ? 100'000'000 : 10) + Value;
    return true;
  }

  std::uint64_t Digits_ = 0;
  int Significant_ = 0;
};

}  // namespace

bool ReadPlainDecimalSingle(std::string_view Text, char DecimalMark, float& Value) {
  const char* At = Text.data();
  const char* const End = At + Text.size();
  const bool Negative = At != End && *At == '-';
  if (At != End && (*At == '-' || *At == '+')) ++At;
  TDigitGatherer Gathered;
  const char* const IntegerBegin = At;
  if (!Gathered.Gather(At, End)) return false;
  std::ptrdiff_t DigitCount = At - IntegerBegin;
  std::ptrdiff_t FractionDigits = 0;
  if (At != End && *At == DecimalMark) {
    const char* const FractionBegin = ++At;
    if (!Gathered.Gather(At, End)) return false;
    FractionDigits = At - FractionBegin;
    DigitCount += FractionDigits;
  }
  if (At != End || DigitCount == 0) return false;
  if (FractionDigits > kMaxPlainFractionDigits || Gathered.Digits() > kMaxPlainDigits) return false;
  double Settling;
  if (!SettlingDouble(Gathered.Digits(), static_cast<std::size_t>(FractionDigits), Settling)) return false;
  const auto Rounded = static_cast<float>(Settling);
  Value = Negative ? -Rounded : Rounded;
  return true;
}

namespace {

constexpr auto kWordPowersOfTen = PowersOfTen<std::uint64_t, 9>();

// The run of digits from At on, appended to Digits, eight bytes at a time
// (each load reaches up to eight bytes past End, never further); At ends on
// the first byte that is no digit. False once Digits would pass
// kMaxPlainDigits (the text is then no plain decimal the fast form takes,
// whatever follows), or when the run goes on past End. Digits stays below
// kMaxPlainDigits + 10^8, for the caller to judge against the limit.
// Leading zeros leave Digits 0, so they never count against it.
[[gnu::always_inline]] inline bool GatherDigitsWithSlack(const char*& At, const char* End, std::uint64_t& Digits) {
  for (;;) {
    if (At > End) return false;
    const auto Word = LoadLittleEndian<std::uint64_t>(At);
    const int Count = LeadingDigitBytes(Word);
    if (Count == 0) return true;
    const std::uint64_t Scale = kWordPowersOfTen[static_cast<std::size_t>(Count)];
    // Beyond this, Digits * Scale alone passes the limit; below it the sum
    // stays under 2^53 + 10^8, far from overflowing.
    if (Digits > kMaxPlainDigits / Scale) return false;
    Digits = Digits * Scale + ValueOfLeadingDigits(Word, Count);
    At += Count;
    if (Count < 8) return true;
  }
}

}  // namespace

bool ReadPlainDecimalSingleWithSlack(std::string_view Text, char DecimalMark, float& Value) {
  const char* At = Text.data();
  const char* const End = At + Text.size();
  if (At == End) return false;
  const bool Negative = *At == '-';
  At += Negative || *At == '+';
  std::uint64_t Digits = 0;
  const char* const IntegerBegin = At;
  if (!GatherDigitsWithSlack(At, End, Digits)) return false;
  std::ptrdiff_t DigitCount = At - IntegerBegin;
  std::ptrdiff_t FractionDigits = 0;
  if (At != End && *At == DecimalMark) {
    const char* const FractionBegin = ++At;
    if (!GatherDigitsWithSlack(At, End, Digits)) return false;
    FractionDigits = At - FractionBegin;
    DigitCount += FractionDigits;
  }
  if (At != End || DigitCount == 0 || FractionDigits > kMaxPlainFractionDigits || Digits > kMaxPlainDigits)
    return false;
  double Settling;
  if (!SettlingDouble(Digits, static_cast<std::size_t>(FractionDigits), Settling)) return false;
  const auto Rounded = static_cast<float>(Settling);
  Value = Negative ? -Rounded : Rounded;
  return true;
}

std::optional<std::int32_t> TryParseInteger(std::string_view Text) {
  if (std::int32_t Value; ReadShortDecimal(Text, Value)) return Value;
  Cursor Scan(Text);
  Scan.SkipBlanks();
  const bool Negative = Scan.TakeSign();
  const std::string_view Rest = Scan.Rest();

  std::uint64_t Magnitude;
  if (const std::size_t Prefix = HexPrefixLength(Rest); Prefix != 0) {
    if (!ReadUnsigned(Rest.substr(Prefix), 16, 0xFFFFFFFF, Magnitude)) return std::nullopt;
  } else {
    // The magnitude of the most negative value is one more than the largest.
    if (!ReadUnsigned(Rest, 10, 0x7FFFFFFFULL + Negative, Magnitude)) return std::nullopt;
  }
  // A hexadecimal value is a 32-bit pattern, negated as such after "-".
  const auto Pattern = static_cast<std::uint32_t>(Magnitude);
  return static_cast<std::int32_t>(Negative ? 0U - Pattern : Pattern);
}

std::int32_t ParseInteger(std::string_view Text) {
  if (const std::optional<std::int32_t> Value = TryParseInteger(Text)) return *Value;
  FailInteger(Text);
}

bool EqualsIgnoreCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    if (ToUpperAscii(A[I]) != ToUpperAscii(B[I])) return false;
  }
  return true;
}

std::optional<float> TryStoreSingle(Extended Value) {
  // Rounding to nearest takes a finite value to infinity exactly when it lies
  // halfway between the largest float and 2^128 or beyond: that is the
  // overflow. Judging the rounded float first keeps the common case cheap.
  const auto Rounded = static_cast<float>(Value);
  if (std::isinf(Rounded) && std::isfinite(Value)) return std::nullopt;
  return Rounded;
}

float StoreSingle(Extended Value) {
  if (const std::optional<float> Stored = TryStoreSingle(Value)) return *Stored;
  throw Error(kFloatingPointOverflow);
}

}  // namespace meshferry
