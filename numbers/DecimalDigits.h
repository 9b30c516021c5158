#pragma once
// Plain decimal digits read eight at a time (SWAR): the indices and counts
// that make up most of a mesh's text. Inline, since the list readers call
// them tens of millions of times a large file.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace meshferry {

// The words below hold a text's bytes with the first byte lowest, which is
// what a load gives on a little-endian host; a big-endian host reverses the
// bytes of each load.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "the byte order of the host is neither little- nor big-endian");

// Word with its bytes in the reverse order.
template <class TWord>
constexpr TWord ReverseBytes(TWord Word) {
  TWord Reversed = 0;
  for (std::size_t I = 0; I < sizeof(TWord); ++I) {
    Reversed = static_cast<TWord>((Reversed << 8) | (Word & 0xFF));
    Word = static_cast<TWord>(Word >> 8);
  }
  return Reversed;
}

// The sizeof(TWord) bytes at Bytes as one word, the first byte lowest.
template <class TWord>
inline TWord LoadLittleEndian(const char* Bytes) {
  TWord Word;
  std::memcpy(&Word, Bytes, sizeof Word);
  if constexpr (std::endian::native == std::endian::big) Word = ReverseBytes(Word);
  return Word;
}

// Up to eight bytes of Text as one word, the first byte lowest, without
// reading a byte outside Text: the loads of 4 bytes overlap where Text is
// shorter than 8, and OR-ing a byte into its own place twice changes nothing.
inline std::uint64_t LoadUpToEight(const char* Bytes, std::size_t Count) {
  if (Count >= 4) {
    const auto Low = LoadLittleEndian<std::uint32_t>(Bytes);
    const auto High = LoadLittleEndian<std::uint32_t>(Bytes + Count - 4);
    return Low | (std::uint64_t{High} << (8 * (Count - 4)));
  }
  if (Count == 0) return 0;
  const auto Byte = [Bytes](std::size_t At) { return std::uint64_t{static_cast<unsigned char>(Bytes[At])}; };
  return Byte(0) | (Byte(Count / 2) << (8 * (Count / 2))) | (Byte(Count - 1) << (8 * (Count - 1)));
}

// The value of eight digit bytes, the first byte lowest and the most
// significant: pairs, then fours, then all eight.
inline std::uint32_t ValueOfEightDigits(std::uint64_t Word) {
  Word -= 0x3030303030303030ULL;
  Word = Word * 10 + (Word >> 8);
  Word = (((Word & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
          (((Word >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
         32;
  return static_cast<std::uint32_t>(Word);
}

// The first Count (1 to 8) bytes of Word moved to its top, '0's filling
// the bottom as leading zeros.
inline std::uint64_t DigitsAtTop(std::uint64_t Word, std::size_t Count) {
  const auto Shift = static_cast<unsigned>(8 * (8 - Count));
  return (Word << Shift) | (Shift != 0 ? 0x3030303030303030ULL >> (64 - Shift) : 0);
}

// The value of the first Count (1 to 8) bytes of Word, the first byte
// lowest, as decimal digits, all worked on at once (SWAR). False when a
// byte is not a digit.
inline bool ReadDigitsOfWord(std::uint64_t Word, std::size_t Count, std::uint32_t& Value) {
  Word = DigitsAtTop(Word, Count);
  // A byte is a digit when its high half is 3 and adding 6 leaves it 3.
  const std::uint64_t High = Word & 0xF0F0F0F0F0F0F0F0ULL;
  const std::uint64_t Carried = (Word + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL;
  if ((High | (Carried >> 4)) != 0x3333333333333333ULL) return false;
  Value = ValueOfEightDigits(Word);
  return true;
}

// How many of Word's bytes, from the lowest on, are decimal digits before
// the first that is none: 0 to 8. A byte's test can only be spoiled by a
// carry or borrow from the byte below it, and a digit below makes neither,
// so the lowest byte that is no digit is found exactly.
inline int LeadingDigitBytes(std::uint64_t Word) {
  const std::uint64_t NotDigits =
      ((Word + 0x4646464646464646ULL) | (Word - 0x3030303030303030ULL)) & 0x8080808080808080ULL;
  return NotDigits == 0 ? 8 : std::countr_zero(NotDigits) / 8;
}

// The value of the first Count (1 to 8) bytes of Word, all digits.
inline std::uint32_t ValueOfLeadingDigits(std::uint64_t Word, int Count) {
  return ValueOfEightDigits(DigitsAtTop(Word, static_cast<std::size_t>(Count)));
}

// The value of 1 to 8 decimal digits at Bytes; false when a byte is not one.
inline bool ReadEightDigits(const char* Bytes, std::size_t Count, std::uint32_t& Value) {
  return ReadDigitsOfWord(LoadUpToEight(Bytes, Count), Count, Value);
}

// Up to nine plain decimal digits: the indices and counts that make up most
// of a mesh's text. Their value always fits. False for anything else.
// LoadFirst gives the word of a text's first (up to) eight bytes.
template <class TLoadFirst>
inline bool ReadShortDecimalLoading(std::string_view Text, std::int32_t& Value, TLoadFirst LoadFirst) {
  if (Text.empty() || Text.size() > 9) return false;
  const std::size_t First = std::min<std::size_t>(Text.size(), 8);
  std::uint32_t Sum;
  if (!ReadDigitsOfWord(LoadFirst(Text.data(), First), First, Sum)) return false;
  if (Text.size() == 9) {
    const auto Last = static_cast<std::uint32_t>(Text[8] - '0');
    if (Last > 9) return false;
    Sum = Sum * 10 + Last;
  }
  Value = static_cast<std::int32_t>(Sum);
  return true;
}

inline bool ReadShortDecimal(std::string_view Text, std::int32_t& Value) {
  return ReadShortDecimalLoading(Text, Value, &LoadUpToEight);
}

// The same for a text with at least eight readable bytes from its start on
// (those after it are not looked at): one load, and no branch on its length.
inline bool ReadShortDecimalWithSlack(std::string_view Text, std::int32_t& Value) {
  return ReadShortDecimalLoading(Text, Value,
                                 [](const char* Bytes, std::size_t) { return LoadLittleEndian<std::uint64_t>(Bytes); });
}

}  // namespace meshferry
