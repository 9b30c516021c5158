#pragma once
// The float and double forms of std::to_chars and std::from_chars, made of
// the C library's printf and strtod, for standard libraries that lack them
// (that of Debian's emscripten). Over a C library whose conversions are
// correctly rounded (musl's, glibc's; not the Windows run-time's) they give
// exactly what the standard asks of those functions and what libstdc++
// gives, which the tests check on Linux; StandardPolyfill.h offers them
// under the standard names where the library has none.

#include <charconv>

namespace meshferry {

// std::to_chars(First, Last, Value): the shortest text that reads back as
// Value, in fixed or scientific form, whichever is shorter (fixed when
// equal). Form scientific or fixed: the shortest digits in that form (the
// general form without a precision, which nothing here needs, raises
// std::logic_error).
std::to_chars_result FloatToChars(char* First, char* Last, float Value);
std::to_chars_result FloatToChars(char* First, char* Last, double Value);
std::to_chars_result FloatToChars(char* First, char* Last, float Value, std::chars_format Form);
std::to_chars_result FloatToChars(char* First, char* Last, double Value, std::chars_format Form);
// With Precision: as printf's %.*g, %.*e or %.*f.
std::to_chars_result FloatToChars(char* First, char* Last, double Value, std::chars_format Form, int Precision);

// std::from_chars in the general form: an optional '-', digits with an
// optional point and exponent, or "inf", "infinity", "nan", "nan(...)";
// result_out_of_range, Value untouched, where a nonzero number becomes
// zero or a finite one infinite.
std::from_chars_result FloatFromChars(const char* First, const char* Last, float& Value);
std::from_chars_result FloatFromChars(const char* First, const char* Last, double& Value);

}  // namespace meshferry
