#include "numbers/NumberParse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "numbers/NumberFormat.h"
#include "numbers/NumberTestSupport.h"
#include "platform/Error.h"

namespace meshferry {
namespace {

using test_support::FloatFromBits;

template <typename Call>
std::string ErrorText(const Call& Run) {
  try {
    Run();
  } catch (const Error& Failure) {
    return Failure.what();
  }
  return "<no error>";
}

std::string FloatMessage(std::string_view Text) {
  return "'" + std::string(Text) + "' is not a valid floating point value";
}

std::string IntegerMessage(std::string_view Text) { return "'" + std::string(Text) + "' is not a valid integer value"; }

// The C library's correctly rounded conversion as the yardstick, given digits
// and an exponent only, so that no locale can change how it reads them.
Extended ReferenceValue(const std::string& Sign, const std::string& Digits, int Exponent) {
  std::string Text = Sign;
  Text.append(Digits).append("e").append(std::to_string(Exponent));
  return std::strtold(Text.c_str(), nullptr);
}

// ---- ParseFloat

struct AcceptedFloat {
  std::string_view Text;
  char Mark;
  Extended Value;
};

TEST(ParseFloat, AcceptsTheDocumentedForms) {
  const AcceptedFloat Cases[] = {
      {"0", '.', 0.0L},
      {".", '.', 0.0L},
      {",", ',', 0.0L},
      {"5.", '.', 5.0L},
      {".5", '.', 0.5L},
      {"-.", '.', -0.0L},
      {"-0", '.', -0.0L},
      {"1e", '.', 1.0L},
      {"1E+", '.', 1.0L},
      {"1e-", '.', 1.0L},
      {".e5", '.', 0.0L},
      {" 1.5 ", '.', 1.5L},
      {"   -2.25", '.', -2.25L},
      {"7   ", '.', 7.0L},
      {"+.5e-1", '.', 0.05L},
      {"0,5", ',', 0.5L},
      {"0.1", '.', 0.1L},
      {"118.3499", '.', 118.3499L},
      {"012", '.', 12.0L},
      {"1E39", '.', 1e39L},
      {"1.1E4932", '.', 1.1e4932L},
      {"1.18973149535723176502e4932", '.', LDBL_MAX},
      {"1e-5000", '.', 0.0L},
      {"0e999999999999999999999", '.', 0.0L},
      {"1e-999999999999999999999", '.', 0.0L},
      {"1234567890123456789", '.', 1234567890123456789.0L},
      {"12345678901234567891", '.', 12345678901234567891.0L},
      {"1.50000000000000000000000000", '.', 1.5L},
      {"000000000000000000000000012.5", '.', 12.5L},
      {"0.000000000000000000000000000001", '.', 1e-30L},
      {"123456789012345678901234567890e-10", '.', 12345678901234567890.1234567890L},
      {"1e27", '.', 1e27L},
      {"1e28", '.', 1e28L},
      {"3e-27", '.', 3e-27L},
      {"3e-28", '.', 3e-28L},
      {"9999999999999999999e27", '.', 9999999999999999999e27L},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Text));
    const Extended Value = ParseFloat(Case.Text, Case.Mark);
    EXPECT_EQ(Value, Case.Value);
    EXPECT_EQ(std::signbit(Value), std::signbit(Case.Value));
    // The form that fails as a result gives the same value.
    const std::optional<Extended> Tried = TryParseFloat(Case.Text, Case.Mark);
    ASSERT_TRUE(Tried.has_value());
    EXPECT_EQ(*Tried, Case.Value);
    EXPECT_EQ(std::signbit(*Tried), std::signbit(Case.Value));
  }
}

TEST(ParseFloat, RefusesEverythingElseWithTheWholeText) {
  const struct {
    std::string_view Text;
    char Mark;
  } Cases[] = {
      {"", '.'},        {" ", '.'},         {"-", '.'},         {"+", '.'},        {"e5", '.'},
      {"-e5", '.'},     {"1.5\t", '.'},     {"\t1.5", '.'},     {"1,5", '.'},      {"1.5", ','},
      {"1,000.5", '.'}, {"1..5", '.'},      {"1.5.", '.'},      {"0x10", '.'},     {"$10", '.'},
      {"INF", '.'},     {"-INF", '.'},      {"NAN", '.'},       {"inf", '.'},      {"--1", '.'},
      {"+-1", '.'},     {"- 1", '.'},       {"1 .5", '.'},      {"1e5e", '.'},     {"1e+-5", '.'},
      {"1e 5", '.'},    {"1.5 x", '.'},     {"1E5000", '.'},    {"-1E5000", '.'},  {"1.2e4932", '.'},
      {"1e99999999999999999999", '.'},      {"1\r", '.'}, {"1d5", '.'},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(ErrorText([&] { ParseFloat(Case.Text, Case.Mark); }), FloatMessage(Case.Text));
    EXPECT_FALSE(TryParseFloat(Case.Text, Case.Mark).has_value()) << Case.Text;
  }
}

// Texts of random digits whose scale lands on both sides of the limits of
// the exact route (19 digits, powers of ten up to 27), read by ParseFloat and
// by the C library's general conversion.
TEST(ParseFloat, AgreesWithTheGeneralConversionOnGeneratedTexts) {
  std::mt19937_64 Random(7);
  int Failures = 0;
  for (int I = 0; I < 1'000'000 && Failures < 10; ++I) {
    const int DigitCount = 1 + static_cast<int>(Random() % 24);
    std::string Digits;
    for (int D = 0; D < DigitCount; ++D) Digits += static_cast<char>('0' + Random() % 10);
    const int FractionCount = static_cast<int>(Random() % (DigitCount + 1));
    const int Scale = static_cast<int>(Random() % 65) - 32;
    const int Exponent = Random() % 50 == 0 ? static_cast<int>(Random() % 9900) - 4950 : Scale + FractionCount;
    const char Mark = Random() % 2 == 0 ? '.' : ',';
    const std::string Sign = Random() % 2 == 0 ? "-" : "";

    const std::string Integer = Digits.substr(0, static_cast<std::size_t>(DigitCount - FractionCount));
    const std::string Fraction = Digits.substr(static_cast<std::size_t>(DigitCount - FractionCount));
    const std::string Tail = "e" + std::to_string(Exponent);
    const std::string Text = Sign + Integer + Mark + Fraction + Tail;
    const Extended Expected = ReferenceValue(Sign, Integer + Fraction, Exponent - FractionCount);

    if (std::isinf(Expected)) {
      Failures += ErrorText([&] { ParseFloat(Text, Mark); }) != FloatMessage(Text);
    } else if (const Extended Actual = ParseFloat(Text, Mark); Actual != Expected) {
      ++Failures;
      ADD_FAILURE() << Text << ": " << static_cast<double>(Actual) << " instead of " << static_cast<double>(Expected);
    }
  }
  EXPECT_EQ(Failures, 0);
}

TEST(ParseFloat, IgnoresTheProcessLocale) {
  test_support::ScopedCommaLocale CommaLocale;
  if (!CommaLocale.Active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(ParseFloat("1.5", '.'), 1.5L);
  EXPECT_EQ(ParseFloat("1,5", ','), 1.5L);
  EXPECT_EQ(ParseFloat("1.0000000000000000000000001e-30", '.'), 1.0000000000000000000000001e-30L);
  EXPECT_EQ(ErrorText([] { ParseFloat("1,5", '.'); }), FloatMessage("1,5"));
}

// ---- StoreSingle

TEST(StoreSingle, RoundsToNearestFloat) {
  const struct {
    Extended Value;
    float Stored;
  } Cases[] = {
      {0.0L, 0.0f},
      {1.5L, 1.5f},
      {0.1L, 0.1f},
      {1.0L + 0x1p-24L, 1.0f},  // a tie goes to even
      {1.0L + 0x1p-24L + 0x1p-60L, 1.0f + 0x1p-23f},
      {FLT_MAX, FLT_MAX},
      {-static_cast<Extended>(FLT_MAX), -FLT_MAX},
      {std::nextafter(0x1.ffffffp127L, 0.0L), FLT_MAX},  // just below half an ulp beyond
      {1e-40L, 1e-40f},                                   // a denormal
      {1e-50L, 0.0f},                                     // too small: zero
      {1e-4940L, 0.0f},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(StoreSingle(Case.Value), Case.Stored) << static_cast<double>(Case.Value);
    EXPECT_EQ(TryStoreSingle(Case.Value), std::optional<float>(Case.Stored)) << static_cast<double>(Case.Value);
  }
}

TEST(StoreSingle, RaisesOverflowBeyondTheFloatRange) {
  for (const Extended Value : {0x1.ffffffp127L, -0x1.ffffffp127L, 0x1p128L, 1e39L, -1e39L, LDBL_MAX}) {
    EXPECT_EQ(ErrorText([&] { StoreSingle(Value); }), kFloatingPointOverflow) << static_cast<double>(Value);
    EXPECT_FALSE(TryStoreSingle(Value).has_value()) << static_cast<double>(Value);
  }
  EXPECT_EQ(ErrorText([] { StoreSingle(ParseFloat("1E39", '.')); }), kFloatingPointOverflow);
}

TEST(StoreSingle, KeepsInfinitiesAndNaNs) {
  EXPECT_EQ(StoreSingle(std::numeric_limits<Extended>::infinity()), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(StoreSingle(std::numeric_limits<Extended>::quiet_NaN())));
}

// ---- Round trip of printed floats

// True when Value printed, read back and stored is Value again (negative
// zero comes back as zero).
bool RoundTrips(float Value) {
  const float Back = StoreSingle(ParseFloat(PrintFloat(Value), '.'));
  return Value == 0 ? std::bit_cast<std::uint32_t>(Back) == 0
                    : std::bit_cast<std::uint32_t>(Back) == std::bit_cast<std::uint32_t>(Value);
}

TEST(ParseFloat, ReadsBackEveryPrintedFloat) {
  std::mt19937 Random(99);
  int Failures = 0;
  for (int I = 0; I < 4'000'000 && Failures < 10; ++I) {
    const float Value = FloatFromBits(Random());
    if (std::isfinite(Value) && !RoundTrips(Value)) {
      ++Failures;
      ADD_FAILURE() << PrintFloat(Value) << " does not read back";
    }
  }
  EXPECT_TRUE(RoundTrips(-0.0f));
  EXPECT_TRUE(RoundTrips(0x1p-149f));
  EXPECT_TRUE(RoundTrips(FLT_MAX));
  EXPECT_TRUE(RoundTrips(-FLT_MAX));
}

TEST(ParseFloat, ExhaustiveReadsBackEveryFloat) {
  if (!test_support::ExhaustiveRequested()) GTEST_SKIP() << "set MESHFERRY_EXHAUSTIVE=1 to run";
  const auto Result = test_support::SweepAllPatterns([](std::uint32_t Bits) {
    const float Value = FloatFromBits(Bits);
    return !std::isfinite(Value) || RoundTrips(Value);
  });
  EXPECT_EQ(Result.Failures, 0U);
  for (std::uint32_t Bits : Result.Examples) ADD_FAILURE() << PrintFloat(FloatFromBits(Bits)) << " does not read back";
}

// ---- The fast form of reading a float against the slow one

// The slow form's float, or its message.
std::string SlowSingle(std::string_view Text, char Mark) {
  std::string Result;
  const std::string Message = ErrorText([&] {
    Result = std::to_string(std::bit_cast<std::uint32_t>(StoreSingle(ParseFloat(Text, Mark))));
  });
  return Message == "<no error>" ? Result : Message;
}

// True when the fast form declines Text or gives the slow form's float, bit
// for bit; a fast result where the slow form fails is wrong too.
bool FastAgreesWithSlow(std::string_view Text, char Mark) {
  float Fast;
  if (!ReadPlainDecimalSingle(Text, Mark, Fast)) return true;
  return SlowSingle(Text, Mark) == std::to_string(std::bit_cast<std::uint32_t>(Fast));
}

TEST(ReadPlainDecimalSingle, TakesPlainDecimalsAndDeclinesTheRest) {
  const struct {
    std::string_view Text;
    char Mark;
    bool Taken;
  } Cases[] = {
      {"-49.7214469909668", '.', true}, {"0.0000", '.', true}, {"1", '.', true}, {"+.5", '.', true},
      {"5.", '.', true}, {"-0", '.', true}, {"0,25", ',', true}, {"0.0000000000000000000001", '.', true},
      {"9007199254740992", '.', true},  // 2^53 digits
      {"9007199254740993", '.', false}, {"0.00000000000000000000001", '.', false},  // 23 fraction digits
      {"00000000000000000000000000001.5", '.', true},  // leading zeros are not digits that count
      {".", '.', false}, {"", '.', false}, {"-", '.', false}, {" 1.5", '.', false}, {"1.5 ", '.', false},
      {"1e5", '.', false}, {"1,5", '.', false}, {"0.5", ',', false}, {"1.2.3", '.', false},
      {"--1", '.', false}, {"INF", '.', false},
      // An exact midpoint between two floats: 2^24 + 1.
      {"16777217", '.', false}, {"16777217.0", '.', false}, {"16777217.000001", '.', true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    float Value = 7;
    EXPECT_EQ(ReadPlainDecimalSingle(Case.Text, Case.Mark, Value), Case.Taken);
    if (!Case.Taken) {
      EXPECT_EQ(Value, 7) << "a declined text leaves the value alone";
    }
    EXPECT_TRUE(FastAgreesWithSlow(Case.Text, Case.Mark));
  }
  float Zero;
  ASSERT_TRUE(ReadPlainDecimalSingle("-0.000", '.', Zero));
  EXPECT_TRUE(std::signbit(Zero));
}

// W / 10^K as a plain decimal text.
std::string PlainDecimal(std::uint64_t Digits, int FractionDigits) {
  std::string Text = std::to_string(Digits);
  if (FractionDigits == 0) return Text;
  if (static_cast<int>(Text.size()) <= FractionDigits) Text.insert(0, FractionDigits + 1 - Text.size(), '0');
  Text.insert(Text.size() - FractionDigits, ".");
  return Text;
}

// Odd * 5^22 needs 77 bits.
__extension__ typedef unsigned __int128 TWide;

// A float midpoint (2M + 1) * 2^(E - 24), for a float M * 2^(E - 23) with
// 2^23 <= M < 2^24, is where one rounding to double and then to float can
// differ from the slow form. Between 2^12 and 2^53 a plain decimal writes
// midpoints exactly: each is declined, and the texts one last digit either
// side agree. Below 2^12 a midpoint needs more digits than the fast form
// takes, but decimals of 13 to 22 fraction digits come within half a double
// unit of it: the two texts of K digits around each midpoint agree, for
// every K the fast form takes.
TEST(ReadPlainDecimalSingle, DeclinesFloatMidpointsAndAgreesAroundThem) {
  std::mt19937_64 Random(7);
  int Checked = 0;
  auto Check = [&](const std::string& Text) {
    float Value;
    ASSERT_TRUE(FastAgreesWithSlow(Text, '.')) << Text;
    Checked += ReadPlainDecimalSingle(Text, '.', Value);
  };
  for (int Exponent = -20; Exponent <= 52; ++Exponent) {
    for (int Round = 0; Round < 500; ++Round) {
      const std::uint64_t Mantissa = (std::uint64_t{1} << 23) | (Random() & ((std::uint64_t{1} << 23) - 1));
      const std::uint64_t Odd = 2 * Mantissa + 1;
      if (Exponent >= 12) {
        std::uint64_t Digits = Odd;
        int FractionDigits = 0;
        if (Exponent >= 24) {
          Digits <<= Exponent - 24;
        } else {
          FractionDigits = 24 - Exponent;
          for (int I = 0; I < FractionDigits; ++I) Digits *= 5;
        }
        const std::string Midpoint = PlainDecimal(Digits, FractionDigits);
        SCOPED_TRACE(Midpoint);
        float Value;
        ASSERT_FALSE(ReadPlainDecimalSingle(Midpoint, '.', Value));
        for (const std::string& Near : {PlainDecimal(Digits - 1, FractionDigits), PlainDecimal(Digits + 1, FractionDigits),
                                        PlainDecimal(Digits * 10 - 1, FractionDigits + 1),
                                        PlainDecimal(Digits * 10 + 1, FractionDigits + 1)}) {
          Check(Near);
        }
        continue;
      }
      // Odd * 2^-Bits * 10^K = Odd * 5^K / 2^(Bits - K), cut and rounded up.
      const int Bits = 24 - Exponent;
      for (int FractionDigits = 1; FractionDigits <= 22 && FractionDigits < Bits; ++FractionDigits) {
        TWide Scaled = Odd;
        for (int I = 0; I < FractionDigits; ++I) Scaled *= 5;
        const TWide Below = Scaled >> (Bits - FractionDigits);
        if (Below + 1 > (std::uint64_t{1} << 53)) break;
        Check(PlainDecimal(static_cast<std::uint64_t>(Below), FractionDigits));
        Check(PlainDecimal(static_cast<std::uint64_t>(Below + 1), FractionDigits));
      }
    }
  }
  EXPECT_GT(Checked, 100000) << "the texts around midpoints should mostly take the fast form";
}

TEST(ReadPlainDecimalSingle, AgreesWithTheSlowFormOnRandomDecimals) {
  std::mt19937_64 Random(11);
  for (int I = 0; I < 1'000'000; ++I) {
    const std::uint64_t Digits = Random() >> (11 + Random() % 53);
    const int FractionDigits = static_cast<int>(Random() % 23);
    std::string Text = PlainDecimal(Digits, FractionDigits);
    if (I % 3 == 0) Text.insert(0, "-");
    ASSERT_TRUE(FastAgreesWithSlow(Text, '.')) << Text;
  }
}

TEST(ReadPlainDecimalSingle, ExhaustiveAgreesOnEveryPrintedFloat) {
  if (!test_support::ExhaustiveRequested()) GTEST_SKIP() << "set MESHFERRY_EXHAUSTIVE=1 to run";
  const auto Result = test_support::SweepAllPatterns([](std::uint32_t Bits) {
    const float Value = FloatFromBits(Bits);
    if (!std::isfinite(Value)) return true;
    char Text[64];
    std::snprintf(Text, sizeof Text, "%.9f", static_cast<double>(Value));
    return FastAgreesWithSlow(PrintFloat(Value), '.') && FastAgreesWithSlow(Text, '.');
  });
  EXPECT_EQ(Result.Failures, 0U);
  for (std::uint32_t Bits : Result.Examples) ADD_FAILURE() << PrintFloat(FloatFromBits(Bits)) << " reads differently";
}

// ---- ParseInteger

// Plain decimals are read many digits at once; each length, with each kind
// of stray byte at each place, gives what the digit-by-digit rule gives.
TEST(ParseInteger, ReadsPlainDecimalsOfEveryLengthLikeTheDigitRule) {
  std::mt19937 Random(5);
  // Not the blank, which may lead, nor the hexadecimal prefixes.
  const std::string Strays = "/:;a\x7F\xB0\xB9\x10\x01";
  auto IntegerOutcome = [](const std::string& Text) {
    std::string Value;
    const std::string Message = ErrorText([&] { Value = std::to_string(ParseInteger(Text)); });
    return Message == "<no error>" ? Value : Message;
  };
  for (std::size_t Length = 1; Length <= 10; ++Length) {
    for (int Round = 0; Round < 200; ++Round) {
      std::string Text;
      for (std::size_t I = 0; I < Length; ++I) Text += static_cast<char>('0' + Random() % 10);
      std::int64_t Expected = 0;
      for (char C : Text) Expected = Expected * 10 + (C - '0');
      const std::string Outcome = Expected <= 0x7FFFFFFF ? std::to_string(Expected) : IntegerMessage(Text);
      EXPECT_EQ(IntegerOutcome(Text), Outcome);
      std::string Spoiled = Text;
      Spoiled[Random() % Length] = Strays[Random() % Strays.size()];
      EXPECT_EQ(IntegerOutcome(Spoiled), IntegerMessage(Spoiled)) << ::testing::PrintToString(Spoiled);
    }
  }
}

// Reading digits with bytes of the text after them loaded too gives what
// reading them alone gives, whatever those bytes are: digits, separators,
// strays.
TEST(ReadShortDecimalWithSlack, AgreesWithTheShortReadWhateverFollows) {
  std::mt19937 Random(9);
  const std::string After = "0123456789 \t\r\n/:a\x7F\xB0\xFF";
  for (std::size_t Length = 0; Length <= 10; ++Length) {
    for (int Round = 0; Round < 300; ++Round) {
      std::string Text;
      for (std::size_t I = 0; I < Length; ++I) Text += static_cast<char>('0' + Random() % 10);
      if (Length > 0 && Round % 3 == 0) Text[Random() % Length] = After[10 + Random() % (After.size() - 10)];
      std::string Buffer = Text;
      for (int I = 0; I < 8; ++I) Buffer += After[Random() % After.size()];
      const std::string_view View(Buffer.data(), Text.size());
      std::int32_t Short = -1, WithSlack = -1;
      const bool ShortRead = ReadPlainDecimalInteger(View, Short);
      EXPECT_EQ(ReadShortDecimalWithSlack(View, WithSlack), ShortRead) << ::testing::PrintToString(Buffer);
      EXPECT_EQ(WithSlack, Short) << ::testing::PrintToString(Buffer);
    }
  }
}

TEST(ParseInteger, AcceptsDecimalAndHexadecimal) {
  const struct {
    std::string_view Text;
    std::int32_t Value;
  } Cases[] = {
      {"0", 0},
      {"7", 7},
      {"+7", 7},
      {" -7", -7},
      {"   42", 42},
      {"012", 12},
      {"00000000002147483647", 2147483647},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-0", 0},
      {"$ff", 255},
      {"0X10", 16},
      {"0x10", 16},
      {"x1F", 31},
      {"X1f", 31},
      {"$0", 0},
      {"0x000000001", 1},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", -2147483647 - 1},
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"-$80000000", -2147483647 - 1},
      {"-x10", -16},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(ParseInteger(Case.Text), Case.Value) << Case.Text;
    EXPECT_EQ(TryParseInteger(Case.Text), std::optional<std::int32_t>(Case.Value)) << Case.Text;
  }
}

TEST(ParseInteger, RefusesEverythingElseWithTheWholeText) {
  for (const std::string_view Text :
       {"", " ", "-", "+", "7 ", "2147483648", "-2147483649", "99999999999999999999", "1.0", "1e3", "$", "0x", "x",
        "$100000000", "$G", "0x-1", "- 7", "--7", "+-7", "\t7", "7\t", "0b1", "1,000", "0x1 "}) {
    EXPECT_EQ(ErrorText([&] { ParseInteger(Text); }), IntegerMessage(Text));
    EXPECT_FALSE(TryParseInteger(Text).has_value()) << Text;
  }
}

// ---- EqualsIgnoreCase

TEST(EqualsIgnoreCase, FoldsOnlyAsciiLetters) {
  const struct {
    std::string_view A, B;
    bool Equal;
  } Cases[] = {
      {"*mesh_vertex", "*MESH_VERTEX", true},
      {"*MESH_VERTEX", "*MESH_VERTEX ", false},
      {"", "", true},
      {"a", "B", false},
      {"Az", "aZ", true},
      {"[", "{", false},  // differ by 32 like a letter pair, but are no letters
      {"@", "`", false},
      {"\xe9", "\xc9", false},  // letters beyond a-z are compared exactly
      {"_", "_", true},
  };
  for (const auto& Case : Cases) EXPECT_EQ(EqualsIgnoreCase(Case.A, Case.B), Case.Equal) << Case.A << " / " << Case.B;
}

}  // namespace
}  // namespace meshferry
