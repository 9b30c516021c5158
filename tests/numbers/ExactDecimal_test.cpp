#include "numbers/ExactDecimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace meshferry {
namespace {

// The integer rounding against the machine's own: on x86-64 long double is
// the extended format and glibc's strtold rounds to it correctly, so the two
// must give the very same value for every text. (Where long double is
// another format there is no such yardstick, and the test is passed over.)
constexpr bool kExtendedMachine = std::numeric_limits<long double>::digits == 64;

long double Assembled(const TExtendedParts& Parts) {
  if (Parts.Infinite) return std::numeric_limits<long double>::infinity();
  return std::ldexp(static_cast<long double>(Parts.Significand), Parts.Exponent);
}

// Digits "I.F" and exponent E, as the reader splits them.
void ExpectSameAsMachine(const std::string& Integer, const std::string& Fraction, std::int64_t Exponent) {
  const std::string Text = Integer + "." + Fraction + "e" + std::to_string(Exponent);
  const long double Machine = std::strtold(Text.c_str(), nullptr);
  const long double Integral = Assembled(RoundDecimalToExtended(Integer, Fraction, Exponent));
  char Shown[64], Expected[64];
  std::snprintf(Shown, sizeof Shown, "%La", Integral);
  std::snprintf(Expected, sizeof Expected, "%La", Machine);
  EXPECT_EQ(std::string(Shown), std::string(Expected)) << Text;
}

TEST(RoundDecimalToExtended, RoundsTheHardCasesAsTheExtendedFormatDoes) {
  if (!kExtendedMachine) GTEST_SKIP() << "long double is not the extended format here";
  const struct {
    const char* Integer;
    const char* Fraction;
    std::int64_t Exponent;
  } Cases[] = {
      {"0", "", 0},  // zero
      {"000", "000", 5},
      {"1", "", 0},
      {"", "1", 0},
      {"", "5", 0},
      {"3", "14159265358979323846264338327950288", 0},
      // 2^64 + 1 and + 2: below and above a tie; 2^64 + 3 is a tie to even.
      {"18446744073709551617", "", 0},
      {"18446744073709551618", "", 0},
      {"18446744073709551619", "", 0},
      {"18446744073709551621", "", 0},
      {"18446744073709551617", "000000000000000000001", 0},  // just past the tie
      // 2^63 + 0.5 is a tie; its even neighbour is 2^63.
      {"9223372036854775808", "5", 0},
      {"9223372036854775809", "5", 0},
      {"9223372036854775808", "50000000000000000000000000001", 0},
      // The largest value, half a unit beyond it (infinite) and just below that.
      {"1", "18973149535723176502", 4932},
      {"1", "189731495357231765085759326628007016196469", 4932},
      {"1", "189731495357231765057", 4932},
      {"1", "", 4933},
      {"9", "", 99999},
      // Denormals, the least one, half of it (a tie to zero) and just above.
      {"3", "36210314311209350626", -4932},
      {"3", "64519953188247460253", -4951},
      {"1", "82259976594123730126", -4951},
      {"1", "82259976594123730127", -4951},
      {"1", "", -4951},
      {"1", "", -5000},
      {"1", "", -999999999},
      // Float midpoints, where rounding twice differs from rounding once.
      {"1", "00000005960464477539062500000000001", 0},
      {"1", "000000059604644775390625", 0},
      {"16777217", "", 0},
      {"3", "40282356779733661637539395458142568448", 38},
      {"", "000000000000000000000000000000000000000000001401298464324817070923729583289916131280261941876515771757068283889791082685860601486638188362121582031250", 0},
  };
  for (const auto& Case : Cases) ExpectSameAsMachine(Case.Integer, Case.Fraction, Case.Exponent);
}

// Random digit strings of every length to 40 and exponents over the whole
// range, with runs of zeros and nines that put values next to ties.
TEST(RoundDecimalToExtended, RoundsRandomDecimalsAsTheExtendedFormatDoes) {
  if (!kExtendedMachine) GTEST_SKIP() << "long double is not the extended format here";
  std::mt19937_64 Random(24);
  const auto Digit = [&](char Bias) {
    const unsigned Pick = Random() % 4;
    return Pick == 0 ? Bias : static_cast<char>('0' + Random() % 10);
  };
  for (int Round = 0; Round < 20000; ++Round) {
    const std::size_t Length = 1 + Random() % 40;
    const char Bias = Random() % 2 ? '0' : '9';
    std::string Integer, Fraction;
    const std::size_t Split = Random() % (Length + 1);
    for (std::size_t I = 0; I < Length; ++I) (I < Split ? Integer : Fraction) += Digit(Bias);
    const std::int64_t Exponent = Round % 3 == 0 ? static_cast<std::int64_t>(Random() % 9900) - 4950
                                                 : static_cast<std::int64_t>(Random() % 90) - 45;
    ExpectSameAsMachine(Integer, Fraction, Exponent);
  }
}

}  // namespace
}  // namespace meshferry
