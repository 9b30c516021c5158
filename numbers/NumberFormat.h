#pragma once
// Printing numbers for ASE text in the fixed forms given below, always with
// "." as the decimal separator, whatever the process's locale.

#include <cstdint>
#include <string>

namespace meshferry {

// Longest text AppendFloat / AppendInteger can produce, with room to spare.
inline constexpr std::size_t kMaxNumberText = 32;

// Decimal digits, "-" for negatives, nothing else.
char* AppendInteger(char* Out, std::int64_t Value);
std::string PrintInteger(std::int64_t Value);

// The float widened exactly, rounded to 15 significant digits (a dropped part
// of one half or more rounds up), trailing zeros dropped; fixed notation for
// magnitudes from 0.0001 to below 1e15, else d.dddE[-]x; "0" for both zeros,
// "INF", "-INF", "NAN".
char* AppendFloat(char* Out, float Value);
std::string PrintFloat(float Value);

}  // namespace meshferry
