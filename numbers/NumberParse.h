#pragma once
// Reading numbers and keywords out of text, in exactly the forms given with
// each function below. Nothing here looks at the process's locale.

#include <cstdint>
#include <optional>
#include <string_view>

#include "numbers/DecimalDigits.h"

namespace meshferry {

// The 80-bit extended value that reading produces (long double on x86-64).
using Extended = long double;

// Decimal text with DecimalMark as the separator: blanks (character 32 only),
// one optional sign, digits with an optional fraction (at least one of the
// two, so "." alone is 0), an optional exponent whose digits may be missing
// ("1e" is 1), trailing blanks. The result is correctly rounded to extended
// precision. Failure: "'<Text>' is not a valid floating point value".
Extended ParseFloat(std::string_view Text, char DecimalMark);
// The same conversion with its failure as a result: no value where
// ParseFloat raises. For readers that fall back to another way on failure
// and must not pay for an exception per value.
std::optional<Extended> TryParseFloat(std::string_view Text, char DecimalMark);

// The fast form of StoreSingle(ParseFloat(Text, DecimalMark)) for the plain
// decimals that make up a mesh's text: an optional sign, digits, and an
// optional DecimalMark with digits, nothing else (no blanks, no exponent).
// True with the very float that slower form gives; false, with Value
// untouched, for every other text and for the rare values the fast form
// cannot settle, which the caller then reads the slow way.
bool ReadPlainDecimalSingle(std::string_view Text, char DecimalMark, float& Value);

// One to nine decimal digits and nothing else, the form of a mesh's indices:
// true with their value, false (Value untouched) for any other text.
inline bool ReadPlainDecimalInteger(std::string_view Text, std::int32_t& Value) { return ReadShortDecimal(Text, Value); }

// Blanks, one optional sign, then decimal digits in the 32-bit range or a hex
// prefix ("$", "x", "X", "0x", "0X") with up to eight hex digits taken as a
// 32-bit pattern. Nothing may follow. Failure:
// "'<Text>' is not a valid integer value".
std::int32_t ParseInteger(std::string_view Text);
// The same with its failure as a result: no value where ParseInteger raises.
std::optional<std::int32_t> TryParseInteger(std::string_view Text);

// Same length and equal after mapping a-z to A-Z; every other byte exact.
bool EqualsIgnoreCase(std::string_view A, std::string_view B);

// Stores an extended value into a 32-bit field, rounding to nearest (ties to
// even), as the FPU does. A finite value that rounds beyond the largest float
// (from half a unit past it on) raises "Floating point overflow"; a value too
// small becomes a denormal or zero; infinities and NaNs are stored as they are.
float StoreSingle(Extended Value);
// The same with the overflow as a result: no value where StoreSingle raises.
std::optional<float> TryStoreSingle(Extended Value);

}  // namespace meshferry
