#pragma once
// Decimal text rounded to the 80-bit extended format by integer arithmetic
// alone: the way to the reader's values on machines whose long double is not
// that format (WebAssembly's is a 128-bit one, whose arithmetic rounds
// differently). It is exact for every input, and slow beside the hardware's.

#include <cstdint>
#include <string_view>

namespace meshferry {

// Significand * 2^Exponent, or infinity: an extended value of either sign's
// magnitude. Significand 0 is zero.
struct TExtendedParts {
  std::uint64_t Significand = 0;
  std::int32_t Exponent = 0;
  bool Infinite = false;
};

// The value of the decimal digits IntegerDigits and FractionDigits (either
// may be empty; only '0'..'9') times 10^Exponent, rounded to nearest, ties
// to even, with the extended format's 64-bit significand, its denormals and
// its range: infinite from half a unit beyond the largest value on.
TExtendedParts RoundDecimalToExtended(std::string_view IntegerDigits, std::string_view FractionDigits,
                                      std::int64_t Exponent);

}  // namespace meshferry
