#pragma once
// The C library's decimal conversion, held to the classic "C" locale: the
// program's number forms must not follow whatever locale the process sets.

#include <string>

namespace meshferry {

// Text of decimal digits, "e" and a signed exponent ("12345e-7"), correctly
// rounded to the 64-bit significand of long double; infinite beyond its
// range.
long double ReadClassicDecimal(const std::string& Text);

}  // namespace meshferry
