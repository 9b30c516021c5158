/*
 * Checks the helpers that read digits a word at a time: byte reversal, little-endian loads of
 * whole and partial words, and the reading of up to eight digits as one number.
 */
#include "numbers/DecimalDigits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace meshferry {
namespace {

TEST(ReverseBytes, ReversesEveryByteOfTheWord) {
  static_assert(ReverseBytes(std::uint64_t{0x0102030405060708}) == 0x0807060504030201);
  static_assert(ReverseBytes(std::uint32_t{0xA1B2C3D4}) == 0xD4C3B2A1);
  EXPECT_EQ(ReverseBytes(std::uint64_t{0xFF00000000000001}), std::uint64_t{0x01000000000000FF});
}

// The text's first byte lands lowest, whatever the host's byte order: the
// digit reading below relies on it.
TEST(LoadLittleEndian, PutsTheFirstByteLowest) {
  const char Bytes[] = "\x01\x02\x03\x04\x05\x06\x07\x08";
  EXPECT_EQ(LoadLittleEndian<std::uint64_t>(Bytes), std::uint64_t{0x0807060504030201});
  EXPECT_EQ(LoadLittleEndian<std::uint32_t>(Bytes + 4), 0x08070605u);
}

TEST(LoadUpToEight, HoldsExactlyTheFirstCountBytesFirstLowest) {
  const std::string_view Text = "\x81\x82\x83\x84\x85\x86\x87\x88";
  for (std::size_t Count = 0; Count <= 8; ++Count) {
    std::uint64_t Expected = 0;
    // The text's bytes all have the top bit set, so sign extension or a byte taken from beyond
    // Count would show. For Count 2 the word is 0x8281.
    for (std::size_t I = 0; I < Count; ++I) Expected |= std::uint64_t{static_cast<unsigned char>(Text[I])} << (8 * I);
    EXPECT_EQ(LoadUpToEight(Text.data(), Count), Expected) << Count << " bytes";
  }
}

TEST(ReadEightDigits, ReadsTheDigitsFirstMostSignificant) {
  std::uint32_t Value = 0;
  ASSERT_TRUE(ReadEightDigits("12345678", 8, Value));
  EXPECT_EQ(Value, 12345678u);
  ASSERT_TRUE(ReadEightDigits("907", 3, Value));
  // A short text must not be scaled as if zeros filled it up to eight digits, which would give
  // 90700000.
  EXPECT_EQ(Value, 907u);
  EXPECT_FALSE(ReadEightDigits("12a45678", 8, Value));
}

}  // namespace
}  // namespace meshferry
