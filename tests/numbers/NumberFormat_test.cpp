/*
 * Checks the printing of floats at 15 significant digits, and of integers, against fixed texts and
 * an independent reference. The reference takes a float's exact decimal digits from the C library,
 * then does its own rounding and layout on strings. The tables hold the printer and the reference
 * to the same texts, so that the sweeps over random patterns, ties and, on request, all floats can
 * rely on the reference.
 */
#include "numbers/NumberFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "numbers/NumberTestSupport.h"

namespace meshferry {
namespace {

using test_support::FloatFromBits;

// ---- An independent reference: the C library's exact digits, rounded half
// up by string arithmetic.

struct ExactPrefix {
  std::string Digits16;  // the first 16 significant digits, truncated
  bool RestIsZero;       // nothing but zeros after them
  int Exponent;          // decimal exponent of the first digit
};

// Splits the text "d.ddd...e-XX" by position: the first digit at 0, the decimal mark at 1, digits
// 2 to 16 from offset 2 and the rest from 17. Magnitude must be finite and not negative, since a
// sign would shift these places.
ExactPrefix ExactDigits(double Magnitude) {
  char Text[200];
  std::snprintf(Text, sizeof Text, "%.40e", Magnitude);
  // "%.40e" rounds at the 41st digit. That rounding reaches the 16th digit
  // only through a run of nines, which leaves digits 17 to 41 all zero; then
  // take every digit (a float has fewer than 151 significant digits).
  if (std::string_view(Text + 17, 25).find_first_not_of('0') == std::string_view::npos) {
    // For 1000.000244140625 the digits after the 16th are all zero, so the longer print settles
    // whether that is exact or came from rounding. At most 157 bytes are written, so Text is large
    // enough.
    std::snprintf(Text, sizeof Text, "%.150e", Magnitude);
  }
  // The exponent has to be searched for, as it starts at 42 after the short print and at 152 after
  // the long one.
  const char* ExponentMark = std::strchr(Text, 'e');
  const std::string_view Rest(Text + 17, static_cast<std::size_t>(ExponentMark - (Text + 17)));
  // The decimal mark at Text[1] is left out, so it does not matter whether the locale makes it a
  // point or a comma.
  return {std::string(1, Text[0]) + std::string(Text + 2, 15), Rest.find_first_not_of('0') == std::string_view::npos,
          std::atoi(ExponentMark + 1)};
}

std::string ReferencePrint(float Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  // Negative zero equals zero, so it prints without a sign.
  if (Value == 0) return "0";
  const ExactPrefix Exact = ExactDigits(std::fabs(static_cast<double>(Value)));
  std::string Digits = Exact.Digits16.substr(0, 15);
  int Exponent = Exact.Exponent;
  // Digits16 is cut, not rounded, so the 16th digit alone decides: 5 or more rounds the magnitude
  // up whatever follows. 1000.000244140625 has 5 there, and its 15 digits go from ...414062 to
  // ...414063.
  if (Exact.Digits16[15] >= '5') {
    int I = 14;
    while (I >= 0 && Digits[I] == '9') Digits[I--] = '0';
    if (I >= 0) {
      ++Digits[I];
    } else {
      // All 15 digits were nines and are zeros now. The carry becomes a new first digit, one zero
      // drops off to keep 15 digits, and the exponent grows by one.
      Digits = "1" + Digits.substr(0, 14);
      ++Exponent;
    }
  }
  // The first digit is not zero, so at least one digit is left.
  Digits.erase(Digits.find_last_not_of('0') + 1);

  // E is the number of digits before the decimal point in fixed notation: 1000.00024414063 has
  // exponent 3 and E 4. Zero or less means the number starts with "0.".
  const int E = Exponent + 1;
  const int N = static_cast<int>(Digits.size());
  std::string Text = Value < 0 ? "-" : "";
  if (E > 0 && E <= 15) {
    // With no more digits than places, zeros fill the gap and no point is written: 1e10 has the
    // single digit 1 and E 11, so ten zeros follow.
    Text += N <= E ? Digits + std::string(E - N, '0') : Digits.substr(0, E) + "." + Digits.substr(E);
  } else if (E <= 0 && E >= -3) {
    // For 0.001f the exponent is -3 and E is -2, so two zeros stand between the point and the
    // digits.
    Text += "0." + std::string(-E, '0') + Digits;
  } else {
    // The exponent has neither a plus sign nor leading zeros, and a single digit gets no point.
    Text += Digits.substr(0, 1) + (N > 1 ? "." + Digits.substr(1) : "") + "E" + std::to_string(E - 1);
  }
  return Text;
}

bool IsTieAtSixteenthDigit(float Value) {
  const ExactPrefix Exact = ExactDigits(std::fabs(static_cast<double>(Value)));
  // Both conditions are needed: a 5 with anything but zeros after it lies above the midpoint and
  // is no tie.
  return Exact.Digits16[15] == '5' && Exact.RestIsZero;
}

std::string Hex(std::uint32_t Bits) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%08x", Bits);
  return Text;
}

// ---- Tables of exact texts.

struct FloatCase {
  float Value;
  const char* Text;
};

// GoogleTest finds this by the argument's type and shows the expected text in its reports;
// otherwise it would dump the struct's bytes.
void PrintTo(const FloatCase& Case, std::ostream* Out) { *Out << Case.Text; }

class PrintFloatTable : public ::testing::TestWithParam<FloatCase> {};

TEST_P(PrintFloatTable, PrintsExactText) {
  const FloatCase& Case = GetParam();
  EXPECT_EQ(PrintFloat(Case.Value), Case.Text);
  // The reference used by the sweeps below must agree with the table too.
  EXPECT_EQ(ReferencePrint(Case.Value), Case.Text);
}

// The texts show the nearest float, not the literal: 0.1f lies slightly above 0.1. 0.0001f lies
// slightly below 0.0001, which is enough to move it into exponent notation.
INSTANTIATE_TEST_SUITE_P(Examples, PrintFloatTable,
                         ::testing::Values(FloatCase{0.5f, "0.5"}, FloatCase{3.0f, "3"}, FloatCase{-2.25f, "-2.25"},
                                           FloatCase{0.1f, "0.100000001490116"},
                                           FloatCase{118.3499f, "118.349899291992"},
                                           FloatCase{0.00025f, "0.000250000011874363"},
                                           FloatCase{0.0001f, "9.99999974737875E-5"},
                                           FloatCase{1e20f, "1.00000002004088E20"}));

// Zero and NaN lose their sign, infinity keeps it, and a NaN's payload bits make no difference.
INSTANTIATE_TEST_SUITE_P(Special, PrintFloatTable,
                         ::testing::Values(FloatCase{0.0f, "0"}, FloatCase{-0.0f, "0"},
                                           FloatCase{std::numeric_limits<float>::infinity(), "INF"},
                                           FloatCase{-std::numeric_limits<float>::infinity(), "-INF"},
                                           FloatCase{std::numeric_limits<float>::quiet_NaN(), "NAN"},
                                           FloatCase{-std::numeric_limits<float>::quiet_NaN(), "NAN"},
                                           FloatCase{FloatFromBits(0x7f800001), "NAN"}));

// Fixed notation runs from 0.0001 to below 1e15.
INSTANTIATE_TEST_SUITE_P(FormBoundaries, PrintFloatTable,
                         ::testing::Values(FloatCase{999999986991104.0f, "999999986991104"},
                                           FloatCase{1000000054099968.0f, "1.00000005409997E15"},
                                           FloatCase{FloatFromBits(0x38d1b718), "0.000100000004749745"},
                                           FloatCase{FloatFromBits(0x38d1b716), "9.99999901978299E-5"},
                                           FloatCase{16777216.0f, "16777216"}, FloatCase{1e10f, "10000000000"},
                                           FloatCase{-123456792.0f, "-123456792"}, FloatCase{0.001f, "0.00100000004749745"}));

// The least denormal, the largest denormal, the least normal float and the largest float, some
// with both signs.
INSTANTIATE_TEST_SUITE_P(Extremes, PrintFloatTable,
                         ::testing::Values(FloatCase{0x1p-149f, "1.40129846432482E-45"},
                                           FloatCase{-0x1p-149f, "-1.40129846432482E-45"},
                                           FloatCase{FloatFromBits(0x007fffff), "1.17549421069244E-38"},
                                           FloatCase{FLT_MIN, "1.17549435082229E-38"},
                                           FloatCase{FLT_MAX, "3.40282346638529E38"},
                                           FloatCase{-FLT_MAX, "-3.40282346638529E38"},
                                           FloatCase{1e-20f, "9.99999968265523E-21"}));

// Exact expansions of exactly 16 digits ending in 5: the C library rounds
// these to even, which is wrong for the odd ones below.
INSTANTIATE_TEST_SUITE_P(Ties, PrintFloatTable,
                         ::testing::Values(FloatCase{1000.000244140625f, "1000.00024414063"},
                                           FloatCase{100.0001220703125f, "100.000122070313"},
                                           FloatCase{1.000030517578125f, "1.00003051757813"},
                                           FloatCase{-1.000030517578125f, "-1.00003051757813"},
                                           FloatCase{0.5500030517578125f, "0.550003051757813"},
                                           FloatCase{0.05500030517578125f, "0.0550003051757813"},
                                           FloatCase{0.0001010894775390625f, "0.000101089477539063"},
                                           FloatCase{5.435943603515625e-05f, "5.43594360351563E-5"},
                                           FloatCase{2.384185791015625e-07f, "2.38418579101563E-7"},
                                           FloatCase{4095.999755859375f, "4095.99975585938"}));

// The least int64_t is the telling case: its magnitude is one more than the largest int64_t, so it
// cannot be negated in that type.
TEST(PrintInteger, PrintsPlainDecimalDigits) {
  const struct {
    std::int64_t Value;
    const char* Text;
  } Cases[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {10, "10"},
      {99, "99"},
      {100, "100"},
      {1000000, "1000000"},
      {40000, "40000"},
      {65535, "65535"},
      {2147483647, "2147483647"},
      {-2147483648LL, "-2147483648"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(PrintInteger(Case.Value), Case.Text);
}

TEST(AppendInteger, ReturnsTheEndAndWritesNothingBeyond) {
  char Text[kMaxNumberText];
  std::memset(Text, '#', sizeof Text);
  char* End = AppendInteger(Text, -1234567);
  EXPECT_EQ(std::string(Text, End), "-1234567");
  // The filler right after the text must survive, so AppendInteger may not write a terminating
  // zero either.
  EXPECT_EQ(*End, '#');
}

// ---- Sweeps against the reference.

// AppendFloat's text for Bits, checking it stays within its bound and
// writes nothing past the end it returns.
std::string AppendedText(std::uint32_t Bits) {
  // The spare byte lets *End be read even when the text fills the whole kMaxNumberText.
  char Text[kMaxNumberText + 1];
  std::memset(Text, '#', sizeof Text);
  char* End = AppendFloat(Text, FloatFromBits(Bits));
  // The length is tested first, so *End is not read when it lies outside the buffer. "<overrun>"
  // matches no reference text and therefore counts as a failure in the sweeps.
  if (End - Text > static_cast<std::ptrdiff_t>(kMaxNumberText) || *End != '#') return "<overrun>";
  return std::string(Text, End);
}

TEST(PrintFloat, MatchesReferenceOnRandomPatterns) {
  std::mt19937 Random(20240611);
  int Failures = 0;
  // Each 32-bit pattern is a possible float, so denormals, infinities and NaNs turn up as well.
  // Ten failures end the run to keep the report readable.
  for (int I = 0; I < 3'000'000 && Failures < 10; ++I) {
    const std::uint32_t Bits = Random();
    const std::string Expected = ReferencePrint(FloatFromBits(Bits));
    const std::string Actual = AppendedText(Bits);
    if (Actual != Expected) {
      ++Failures;
      ADD_FAILURE() << Hex(Bits) << ": " << Actual << " instead of " << Expected;
    }
  }
}

// Ties occur for magnitudes from about 1e-7 to 4096. Windows of consecutive
// floats there hold thousands of them.
TEST(PrintFloat, RoundsTiesAtTheSixteenthDigitUp) {
  int Ties = 0;
  int TiesTheCLibraryGetsWrong = 0;
  for (float Start : {2.4e-7f, 3e-6f, 5e-5f, 2e-4f, 3e-3f, 0.07f, 0.3f, 1.0f, 7.5f, 60.0f, 100.0f, 700.0f, 3000.0f}) {
    const auto First = std::bit_cast<std::uint32_t>(Start);
    // Counting up the bits of a positive float steps through neighbouring floats, so each window
    // is 20,000 consecutive values.
    for (std::uint32_t Bits = First; Bits < First + 20000; ++Bits) {
      const float Value = FloatFromBits(Bits);
      if (!IsTieAtSixteenthDigit(Value)) continue;
      ++Ties;
      const std::string Expected = ReferencePrint(Value);
      ASSERT_EQ(PrintFloat(Value), Expected) << Hex(Bits);
      char CLibrary[64];
      std::snprintf(CLibrary, sizeof CLibrary, "%.15g", static_cast<double>(Value));
      TiesTheCLibraryGetsWrong += Expected != CLibrary;
    }
  }
  // Without a lower bound the test would pass even if the windows held no ties at all.
  EXPECT_GT(Ties, 5000);
  EXPECT_GT(TiesTheCLibraryGetsWrong, 1000);
}

TEST(PrintFloat, IgnoresTheProcessLocale) {
  test_support::ScopedCommaLocale CommaLocale;
  // Without a decimal comma in force the checks below would prove nothing about the locale, so the
  // test is skipped rather than passed.
  if (!CommaLocale.Active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(PrintFloat(-2.25f), "-2.25");
  EXPECT_EQ(PrintFloat(0.0001f), "9.99999974737875E-5");
  EXPECT_EQ(PrintFloat(0x1p-149f), "1.40129846432482E-45");
}

TEST(PrintFloat, ExhaustiveMatchesReferenceForEveryFloat) {
  if (!test_support::ExhaustiveRequested()) GTEST_SKIP() << "set MESHFERRY_EXHAUSTIVE=1 to run";
  const auto Result =
      test_support::SweepAllPatterns([](std::uint32_t Bits) { return AppendedText(Bits) == ReferencePrint(FloatFromBits(Bits)); });
  EXPECT_EQ(Result.Failures, 0U);
  // The sweep's check yields only true or false, so both texts are worked out again for the
  // patterns it kept as examples.
  for (std::uint32_t Bits : Result.Examples) {
    ADD_FAILURE() << Hex(Bits) << ": " << AppendedText(Bits) << " instead of " << ReferencePrint(FloatFromBits(Bits));
  }
}

}  // namespace
}  // namespace meshferry
