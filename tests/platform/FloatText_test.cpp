/*
 * Compares FloatToChars and FloatFromChars with std::to_chars and std::from_chars, so that hardly
 * any expected text is spelled out here. Values supplies the numbers for the writing tests and for
 * the read-back test. Standard and StandIn wrap the two writers alike, and Outcome folds a reading
 * into one string, so that a single comparison covers the end pointer, the error and the value.
 * The random patterns come from a fixed seed, so a failing value turns up again on the next run.
 */
#include "platform/FloatText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace meshferry {
namespace {

// The stand-ins against this machine's libstdc++, which has both functions:
// the same text, or the same outcome of reading, for every value tried.

template <class Float>
Float FromBits(std::uint64_t Bits) {
  Float Value;
  if constexpr (sizeof(Float) == 4) {
    // Copying four bytes straight from the 64-bit value would pick a half that depends on byte
    // order; narrowing first takes the low half everywhere.
    const auto Narrow = static_cast<std::uint32_t>(Bits);
    std::memcpy(&Value, &Narrow, sizeof Value);
  } else {
    std::memcpy(&Value, &Bits, sizeof Value);
  }
  return Value;
}

// The pack chooses the overload: empty gives the shortest text, a format alone the shortest text
// in that format, a format and an int a fixed precision. The error code is not looked at, so the
// array has to hold the longest text asked for.
template <class Float, class... Form>
std::string Standard(Float Value, Form... Forms) {
  char Text[512];
  const auto Result = std::to_chars(Text, Text + sizeof Text, Value, Forms...);
  return {Text, Result.ptr};
}

template <class Float, class... Form>
std::string StandIn(Float Value, Form... Forms) {
  char Text[512];
  const auto Result = FloatToChars(Text, Text + sizeof Text, Value, Forms...);
  return {Text, Result.ptr};
}

// Powers of two (whose lower neighbour is nearer), their neighbours,
// denormals, the extremes, integers printed whole, and random patterns.
template <class Float>
std::vector<Float> Values(int RandomCount) {
  using Limits = std::numeric_limits<Float>;
  // Negative zero needs its own entry: it compares equal to zero but is written with a sign.
  std::vector<Float> Result = {0, -Float{0}, Limits::min(), Limits::denorm_min(), Limits::max(), Limits::lowest(),
                               Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN(), Float{1} / 3,
                               Float{0.1}, Float{123456790000.0}, Float{1e23}, Float{100}, Float{1e22}};
  // The first exponent is that of the smallest denormal: for float -125 - 24 = -149, for double
  // -1021 - 53 = -1074. The last is max_exponent - 1, the largest power that is still finite.
  for (int Exponent = Limits::min_exponent - Limits::digits; Exponent < Limits::max_exponent; ++Exponent) {
    const Float Power = std::ldexp(Float{1}, Exponent);
    Result.insert(Result.end(), {Power, std::nextafter(Power, Float{0}), std::nextafter(Power, Limits::infinity())});
  }
  std::mt19937_64 Random(21);
  // Uniform bits spread the values over all exponents and both signs, and now and then give an
  // infinity or a NaN.
  for (int I = 0; I < RandomCount; ++I) Result.push_back(FromBits<Float>(Random()));
  return Result;
}

TEST(FloatToChars, WritesTheShortestTextsOfStdToChars) {
  for (const float Value : Values<float>(200000)) {
    ASSERT_EQ(StandIn(Value), Standard(Value)) << Standard(Value, std::chars_format::scientific);
    ASSERT_EQ(StandIn(Value, std::chars_format::scientific), Standard(Value, std::chars_format::scientific));
    ASSERT_EQ(StandIn(Value, std::chars_format::fixed), Standard(Value, std::chars_format::fixed));
  }
  for (const double Value : Values<double>(100000)) {
    ASSERT_EQ(StandIn(Value), Standard(Value)) << Standard(Value, std::chars_format::scientific);
    ASSERT_EQ(StandIn(Value, std::chars_format::scientific), Standard(Value, std::chars_format::scientific));
  }
}

TEST(FloatToChars, WritesTheGivenPrecisionAsStdToChars) {
  for (const double Value : Values<double>(20000)) {
    // In the general form the precision counts significant digits; 9 are enough to tell any two
    // floats apart and 17 any two doubles.
    for (int Digits : {1, 2, 7, 9, 17}) {
      ASSERT_EQ(StandIn(Value, std::chars_format::general, Digits), Standard(Value, std::chars_format::general, Digits));
    }
  }
}

TEST(FloatToChars, ReportsAShortBufferAsStdToChars) {
  // The shortest text, "0.125", takes five characters. On this error std::to_chars returns the end
  // of the buffer as its pointer, which the last check expects here too.
  char Text[3];
  const auto Result = FloatToChars(Text, Text + sizeof Text, 0.125f);
  EXPECT_EQ(Result.ec, std::errc::value_too_large);
  EXPECT_EQ(Result.ptr, Text + sizeof Text);
}

// What a reading gives: how far it read, its outcome, and the value's bits.
template <class Float, class Read>
std::string Outcome(const std::string& Text, const Read& ReadIt) {
  // std::from_chars leaves the value alone when it fails, so a reading that wrongly stores
  // something shows up as other than 42, which prints as 0x1.5p+5.
  Float Value = Float{42};
  const auto Result = ReadIt(Text.data(), Text.data() + Text.size(), Value);
  char Shown[64];
  // Hexadecimal output is exact and widening a float loses nothing, so two different finite values
  // cannot print alike, and -0 stays distinct from 0.
  std::snprintf(Shown, sizeof Shown, "%a", static_cast<double>(Value));
  // All NaNs count as one here, whatever their sign or payload.
  return std::to_string(Result.ptr - Text.data()) + " " + std::make_error_code(Result.ec).message() + " " +
         (std::isnan(Value) ? "nan" : Shown);
}

template <class Float>
void ExpectSameReading(const std::string& Text) {
  // An overloaded or template function cannot be passed by its bare name; the lambda settles which
  // one is called.
  const auto Mine = [](const char* F, const char* L, Float& V) { return FloatFromChars(F, L, V); };
  const auto Theirs = [](const char* F, const char* L, Float& V) { return std::from_chars(F, L, V); };
  EXPECT_EQ(Outcome<Float>(Text, Mine), Outcome<Float>(Text, Theirs)) << '"' << Text << '"';
}

TEST(FloatFromChars, ReadsEveryFormAsStdFromChars) {
  // Several texts sit on rounding borders of float. 1.000000059604644775390625 is 1 + 2^-24,
  // halfway to the next float, and goes to the even neighbour 1; the longer text with a final 1
  // must round up. The 39-digit integer is 2^128 - 2^103, halfway between the largest float and
  // 2^128, so it is already out of range. 7e-46 lies just below half the smallest denormal.
  // Others, such as "1e+", must stop before an incomplete exponent.
  const char* Texts[] = {"0", "-0", "1", "1.", ".5", ".", "-", "", "+1", " 1", "1e5", "1e", "1e+", "1E-3x", "2.5e-3.4",
                         "inf", "-INF", "Infinity", "infinit", "nan", "NaN(abc_1)", "nan(", "nan()", "0x1p3", "1e39",
                         "-1e39", "1e-39", "1e-45", "1e-46", "7e-46", "1e-400", "0e-999999", "1e309", "4.9e-324",
                         "2e-324", "1e-500", "340282356779733661637539395458142568448", "3.4028235e38",
                         "3.40282357e38", "000000000000000000000000000000000000000001", "1.0000000596046447753906250",
                         "1.00000005960464477539062500000000000001", "12abc", "--1", "e5", "1..2"};
  for (const char* Text : Texts) {
    ExpectSameReading<float>(Text);
    ExpectSameReading<double>(Text);
  }
}

TEST(FloatFromChars, ReadsBackEveryShortestTextAsStdFromChars) {
  for (const float Value : Values<float>(20000)) ExpectSameReading<float>(Standard(Value));
  for (const double Value : Values<double>(20000)) ExpectSameReading<double>(Standard(Value));
}

}  // namespace
}  // namespace meshferry
