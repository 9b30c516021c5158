/*
 * These tests pin how OBJ numbers become floats and how floats become text. Tables of chosen cases
 * fix the accepted forms, the refusals and the exact spelling. Random bit patterns from fixed
 * seeds then go through writer and reader, and what comes back is compared bit by bit. Texture V
 * takes a longer path: the text holds 1 - V, worked out in double, and the reader subtracts again,
 * so some tiny values cannot survive.
 */
#include "obj/ObjNumbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace meshferry {
namespace {

// Comparing bits tells -0 from 0, which == on floats would call equal.
std::uint32_t Bits(float Value) { return std::bit_cast<std::uint32_t>(Value); }

// The buffer is not read as a terminated string: the result of the append call marks where the
// text stops.
std::string TextureVText(float V) {
  char Buffer[kMaxObjNumberText];
  return {Buffer, AppendTextureV(Buffer, V)};
}

std::string FloatText(float Value) {
  char Buffer[kMaxObjNumberText];
  return {Buffer, AppendShortestFloat(Buffer, Value)};
}

TEST(ObjNumbers, ReadsTheDecimalFormsCorrectlyRounded) {
  struct TCase {
    const char* Text;
    float Expected;
  };
  const TCase Cases[] = {
      {"1", 1.0f},
      {"-2.5", -2.5f},
      {"+3", 3.0f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"-.25", -0.25f},
      {"1e3", 1000.0f},
      {"1E-3", 0.001f},
      {"2.5e+2", 250.0f},
      {"0.1", 0.1f},
      {"16777217", 16777216.0f},        // halfway: ties to even
      {"3.4028235e38", 3.4028235e38f},  // the largest float
      {"1.4e-45", 0x1p-149f},           // the smallest denormal
      {"1e-50", 0.0f},                  // below every float: a zero of its sign
      {"-0", -0.0f},
      {"-1e-50", -0.0f},
      {"000123.4500", 123.45f},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    // No case expects 7, so a reader that reports success without storing a value fails here.
    float Value = 7;
    ASSERT_EQ(ReadObjFloat(Case.Text, Value), TObjNumber::Read);
    EXPECT_EQ(Bits(Value), Bits(Case.Expected));
  }
}

TEST(ObjNumbers, RefusesWhatIsNoFiniteFloatAndLeavesTheValue) {
  struct TCase {
    const char* Text;
    TObjNumber Expected;
  };
  // The last case sits just past the limit. The halfway point between the largest float and 2^128
  // is about 3.402823568e38, so 3.40282357e38 rounds out of range while 3.4028235e38 still rounds
  // down to the largest float.
  const TCase Cases[] = {
      {"", TObjNumber::NotANumber},      {"+", TObjNumber::NotANumber},         {"-", TObjNumber::NotANumber},
      {"+-1", TObjNumber::NotANumber},   {"++1", TObjNumber::NotANumber},       {"1.2.3", TObjNumber::NotANumber},
      {"1e", TObjNumber::NotANumber},    {"e5", TObjNumber::NotANumber},        {"0x10", TObjNumber::NotANumber},
      {"1,5", TObjNumber::NotANumber},   {".", TObjNumber::NotANumber},         {"1 ", TObjNumber::NotANumber},
      {"nan", TObjNumber::NotFinite},    {"-inf", TObjNumber::NotFinite},       {"infinity", TObjNumber::NotFinite},
      {"1e39", TObjNumber::TooLarge},    {"-3.5e38", TObjNumber::TooLarge},     {"1e99999999999", TObjNumber::TooLarge},
      {"3.40282357e38", TObjNumber::TooLarge},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    float Value = 7;
    EXPECT_EQ(ReadObjFloat(Case.Text, Value), Case.Expected);
    EXPECT_EQ(Value, 7);
  }
}

TEST(ObjNumbers, ShortestFloatsReadBackExactly) {
  std::mt19937 Random(1);
  for (int I = 0; I < 200000; ++I) {
    // Raw bits reach denormals and huge values as often as their share of patterns, and also
    // infinities and NaNs, which are skipped.
    const float Value = std::bit_cast<float>(static_cast<std::uint32_t>(Random()));
    if (!std::isfinite(Value)) continue;
    const std::string Text = FloatText(Value);
    float Back = 0;
    ASSERT_EQ(ReadObjFloat(Text, Back), TObjNumber::Read) << Text;
    ASSERT_EQ(Bits(Back), Bits(Value)) << Text;
  }
}

TEST(ObjNumbers, TextureVIsWrittenAsOneLessVWithTheFewestDigits) {
  struct TCase {
    float V;
    const char* Text;
  };
  // 0.3f is really 0.3000000119, yet "0.7" is enough because 1 - 0.7 rounds to the same float.
  // 2^-30 needs 16 digits, since a shorter text gives another float.
  const TCase Cases[] = {
      {0.0f, "1"},    {1.0f, "0"},   {0.5f, "0.5"},   {0.25f, "0.75"}, {0.3f, "0.7"},
      {-1.0f, "2"},   {2.0f, "-1"},  {0.1f, "0.9"},   {1e-5f, "0.99999"}, {1e20f, "-1e+20"},
      {0x1p-30f, "0.9999999990686774"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    EXPECT_EQ(TextureVText(Case.V), Case.Text);
    float Back = 7;
    ASSERT_EQ(ReadTextureV(Case.Text, Back), TObjNumber::Read);
    EXPECT_EQ(Bits(Back), Bits(Case.V));
  }
}

// The values for which docs/formats.md says the trip cannot hold: 1 - V in
// double has no room for their lowest bits.
bool CannotComeBack(float V) {
  // 1 - (-0) is 1, which reads back as +0, so the sign is lost.
  if (Bits(V) == Bits(-0.0f)) return true;
  const double Magnitude = std::fabs(double(V));
  // Just below 1 doubles are 2^-53 apart, so V survives only as a multiple of that. From 2^-30 up
  // a float's lowest bit is at least 2^-53; 0x1.000002p-31 has a bit at 2^-54 and fails.
  if (V > 0 && V < 0x1p-30) return std::fmod(double(V), 0x1p-53) != 0;
  // For negative V the result lies above 1, where doubles are 2^-52 apart, so the limit is one
  // power of two higher.
  if (V < 0 && Magnitude < 0x1p-29) return std::fmod(Magnitude, 0x1p-52) != 0;
  return false;
}

// Significant digits of a text std::to_chars wrote, exponent left out.
int SignificantDigits(const std::string& Text) {
  std::string Digits;
  for (char C : Text) {
    if (C == 'e') break;
    if (C >= '0' && C <= '9') Digits += C;
  }
  // Leading zeros do not count: "0.99999" has 5 digits. A lone "0" counts as one.
  const std::size_t First = Digits.find_first_not_of('0');
  return First == std::string::npos ? 1 : int(Digits.size() - First);
}

TEST(ObjNumbers, EveryTextureVComesBackButThoseTheDocumentationNames) {
  std::mt19937 Random(2);
  // Values on both sides of the limits in CannotComeBack, plus the extremes of the float range.
  std::vector<float> Values = {-0.0f, 0x1p-31f, 0x1.000002p-31f, -0x1p-30f, -0x1.000002p-30f,
                               0x1p-149f, -0x1p-149f, 0x1.fffffep-31f, 0x1p-30f, -0x1p-29f,
                               std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  for (int I = 0; I < 100000; ++I) Values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(Random())));
  // Most of them near 2^-29, where the trip starts to fail.
  for (int I = 0; I < 100000; ++I)
    Values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>((Random() & 0x80FFFFFFu) | ((0x7Fu - 38 + Random() % 16) << 23))));
  int Failing = 0;
  for (float V : Values) {
    if (!std::isfinite(V)) continue;
    const std::string Text = TextureVText(V);
    float Back = 0;
    ASSERT_EQ(ReadTextureV(Text, Back), TObjNumber::Read) << Text;
    // This checks both directions: a listed value that does come back fails the test too.
    ASSERT_EQ(Bits(Back) != Bits(V), CannotComeBack(V)) << V << " written as " << Text;
    Failing += CannotComeBack(V);
    // Fewer digits would not do.
    const int Digits = SignificantDigits(Text);
    // One digit cannot be shortened, as to_chars treats precision 0 as 1.
    if (Digits > 1 && !CannotComeBack(V)) {
      char Buffer[kMaxObjNumberText];
      // For 1e-5f, written "0.99999", four digits give "1", which reads back as 0.
      const auto End = std::to_chars(Buffer, Buffer + sizeof Buffer, 1.0 - double(V), std::chars_format::general,
                                     Digits - 1).ptr;
      float Shorter = 0;
      const bool Back = ReadTextureV({Buffer, std::size_t(End - Buffer)}, Shorter) == TObjNumber::Read;
      ASSERT_FALSE(Back && Bits(Shorter) == Bits(V)) << Text << " could be " << std::string(Buffer, End);
    }
  }
  EXPECT_GT(Failing, 1000);  // the sample reaches the values that fail
}

TEST(ObjNumbers, ATextureVBeyondTheFloatsIsRefused) {
  float V = 7;
  EXPECT_EQ(ReadTextureV("1e300", V), TObjNumber::TooLarge);
  EXPECT_EQ(ReadTextureV("-3.5e38", V), TObjNumber::TooLarge);
  EXPECT_EQ(ReadTextureV("1e999", V), TObjNumber::TooLarge);
  EXPECT_EQ(ReadTextureV("nan", V), TObjNumber::NotFinite);
  EXPECT_EQ(ReadTextureV("0..1", V), TObjNumber::NotANumber);
  // One check covers all five refusals, since none of them may touch V.
  EXPECT_EQ(V, 7);
  // Below the doubles: 1 - 0 is 1.
  ASSERT_EQ(ReadTextureV("1e-400", V), TObjNumber::Read);
  EXPECT_EQ(V, 1.0f);
}

}  // namespace
}  // namespace meshferry
