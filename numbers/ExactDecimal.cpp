#include "numbers/ExactDecimal.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace meshferry {
namespace {

// The extended format: a 64-bit significand with its leading bit explicit,
// normal values from 2^-16382, denormals down to 2^-16445, the largest
// finite value just below 2^16384.
constexpr int kSignificandBits = 64;
constexpr std::int64_t kLowestBit = -16445;
constexpr std::int64_t kInfiniteFrom = 16384;
// Decimal magnitudes beyond which the result is known without arithmetic:
// 10^4933 is past the largest value, 10^-4951 below half the least denormal.
constexpr std::int64_t kLargestDecimalPlace = 4932;
constexpr std::int64_t kSmallestDecimalMagnitude = -4950;

// A natural number as 32-bit limbs, least significant first, no leading zero limb.
class TNatural {
 public:
  explicit TNatural(std::uint32_t Value = 0) {
    if (Value != 0) Limbs_.push_back(Value);
  }

  void MultiplyAdd(std::uint32_t Factor, std::uint32_t Addend) {
    std::uint64_t Carry = Addend;
    for (std::uint32_t& Limb : Limbs_) {
      const std::uint64_t Product = std::uint64_t{Limb} * Factor + Carry;
      Limb = static_cast<std::uint32_t>(Product);
      Carry = Product >> 32;
    }
    if (Carry != 0) Limbs_.push_back(static_cast<std::uint32_t>(Carry));
  }
  void MultiplyByPowerOfTen(std::int64_t Power) {
    for (; Power >= 9; Power -= 9) MultiplyAdd(1'000'000'000, 0);
    std::uint32_t Rest = 1;
    for (; Power > 0; --Power) Rest *= 10;
    MultiplyAdd(Rest, 0);
  }
  void ShiftLeft(std::int64_t Bits) {
    if (Limbs_.empty() || Bits == 0) return;
    const auto Whole = static_cast<std::size_t>(Bits / 32);
    const int Part = static_cast<int>(Bits % 32);
    if (Part != 0) {
      std::uint32_t Carry = 0;
      for (std::uint32_t& Limb : Limbs_) {
        const std::uint32_t Next = Limb >> (32 - Part);
        Limb = (Limb << Part) | Carry;
        Carry = Next;
      }
      if (Carry != 0) Limbs_.push_back(Carry);
    }
    Limbs_.insert(Limbs_.begin(), Whole, 0);
  }
  void ShiftRightOnce() {
    for (std::size_t I = 0; I < Limbs_.size(); ++I) {
      const std::uint32_t High = I + 1 < Limbs_.size() ? Limbs_[I + 1] << 31 : 0;
      Limbs_[I] = (Limbs_[I] >> 1) | High;
    }
    Trim();
  }
  // Only when Other is not greater.
  void Subtract(const TNatural& Other) {
    std::int64_t Borrow = 0;
    for (std::size_t I = 0; I < Limbs_.size(); ++I) {
      std::int64_t Difference = std::int64_t{Limbs_[I]} - Borrow - (I < Other.Limbs_.size() ? Other.Limbs_[I] : 0);
      Borrow = Difference < 0;
      Limbs_[I] = static_cast<std::uint32_t>(Difference + (Borrow << 32));
    }
    Trim();
  }
  bool IsZero() const { return Limbs_.empty(); }
  friend int Compare(const TNatural& A, const TNatural& B) {
    if (A.Limbs_.size() != B.Limbs_.size()) return A.Limbs_.size() < B.Limbs_.size() ? -1 : 1;
    for (std::size_t I = A.Limbs_.size(); I-- > 0;) {
      if (A.Limbs_[I] != B.Limbs_[I]) return A.Limbs_[I] < B.Limbs_[I] ? -1 : 1;
    }
    return 0;
  }

 private:
  void Trim() {
    while (!Limbs_.empty() && Limbs_.back() == 0) Limbs_.pop_back();
  }
  std::vector<std::uint32_t> Limbs_;
};

TNatural NaturalFromDigits(std::string_view Digits) {
  TNatural Value;
  for (char Digit : Digits) Value.MultiplyAdd(10, static_cast<std::uint32_t>(Digit - '0'));
  return Value;
}

// Num / Den rounded to the nearest integer, ties to even, when the quotient
// is below 2^64; false when it is not.
bool RoundedQuotient(TNatural Num, const TNatural& Den, std::uint64_t& Quotient) {
  TNatural Step = Den;
  Step.ShiftLeft(kSignificandBits);
  if (Compare(Num, Step) >= 0) return false;
  Quotient = 0;
  for (int Bit = kSignificandBits - 1; Bit >= 0; --Bit) {
    Step.ShiftRightOnce();
    if (Compare(Num, Step) >= 0) {
      Num.Subtract(Step);
      Quotient |= std::uint64_t{1} << Bit;
    }
  }
  // Num is the remainder now: against half the divisor.
  Num.ShiftLeft(1);
  const int Half = Compare(Num, Den);
  if (Half > 0 || (Half == 0 && (Quotient & 1) != 0)) {
    if (Quotient == UINT64_MAX) return false;
    ++Quotient;
  }
  return true;
}

// An estimate of floor(log2) of Digits (no leading zero) * 10^Scale, off
// by one at most: the leading digits as a double, and the scale's share.
std::int64_t EstimatedLeadingBit(std::string_view Digits, std::int64_t Scale) {
  const std::size_t Taken = std::min<std::size_t>(Digits.size(), 17);
  double Leading = 0;
  for (std::size_t I = 0; I < Taken; ++I) Leading = Leading * 10 + (Digits[I] - '0');
  const auto Rest = static_cast<double>(Scale + static_cast<std::int64_t>(Digits.size() - Taken));
  return static_cast<std::int64_t>(std::floor(std::log2(Leading) + Rest * std::log2(10.0)));
}

std::int32_t BitLength(std::uint64_t Value) {
  std::int32_t Length = 0;
  for (; Value != 0; Value >>= 1) ++Length;
  return Length;
}

}  // namespace

TExtendedParts RoundDecimalToExtended(std::string_view IntegerDigits, std::string_view FractionDigits,
                                      std::int64_t Exponent) {
  std::string Digits;
  Digits.reserve(IntegerDigits.size() + FractionDigits.size());
  Digits.append(IntegerDigits).append(FractionDigits);
  const std::size_t First = Digits.find_first_not_of('0');
  if (First == std::string::npos) return {};
  Digits.erase(0, First);
  // The value is Digits * 10^Scale, its leading digit in the place Place.
  const std::int64_t Scale = Exponent - static_cast<std::int64_t>(FractionDigits.size());
  const std::int64_t Place = Scale + static_cast<std::int64_t>(Digits.size()) - 1;
  if (Place > kLargestDecimalPlace) return {0, 0, true};
  if (Place < kSmallestDecimalMagnitude - 1) return {};

  const TNatural Value = NaturalFromDigits(Digits);
  std::int64_t Leading = EstimatedLeadingBit(Digits, Scale);
  for (;;) {
    // The lowest bit kept: 64 bits from the leading one, or the last of the
    // denormals. The quotient is the value in units of that bit.
    const std::int64_t Lowest = std::max(Leading - (kSignificandBits - 1), kLowestBit);
    TNatural Num = Value, Den(1);
    if (Scale >= 0) Num.MultiplyByPowerOfTen(Scale); else Den.MultiplyByPowerOfTen(-Scale);
    if (Lowest < 0) Num.ShiftLeft(-Lowest); else Den.ShiftLeft(Lowest);
    std::uint64_t Quotient;
    if (!RoundedQuotient(Num, Den, Quotient)) {
      ++Leading;  // the estimate was low
      continue;
    }
    const bool Denormal = Lowest == kLowestBit;
    if (!Denormal && BitLength(Quotient) < kSignificandBits) {
      --Leading;  // the estimate was high
      continue;
    }
    if (BitLength(Quotient) + Lowest > kInfiniteFrom) return {0, 0, true};
    return {Quotient, static_cast<std::int32_t>(Lowest), false};
  }
}

}  // namespace meshferry
