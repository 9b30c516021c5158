#pragma once
// The numbers of OBJ text, written in their shortest form that reads back to
// the same float, and read back correctly rounded, whatever the process's
// locale. A texture V is held in OBJ as 1 - V (OBJ's texture origin is the
// bottom-left corner, XM's the top-left one); the writer and the reader of
// that form are the pair below, so that what one writes the other reads back.

#include <cstddef>
#include <string_view>

namespace meshferry {

// Longest text AppendShortestFloat and AppendTextureV produce, with room to
// spare.
inline constexpr std::size_t kMaxObjNumberText = 32;

// What reading one number found.
enum class TObjNumber {
  Read,        // the value is set
  NotANumber,  // not a decimal number of the forms ReadObjFloat takes
  NotFinite,   // "inf", "nan" and their kin: XM meshes hold finite numbers
  TooLarge,    // beyond the largest float
};

// The fewest digits that std::from_chars, and so ReadObjFloat, reads back to
// the very same float (std::to_chars' shortest form: "0.1", "-2.5", "1e-07").
// The value must be finite.
char* AppendShortestFloat(char* Out, float Value);

// The texture coordinate 1 - V, computed in double and written with the
// fewest significant digits that ReadTextureV reads back to V. Every finite V
// comes back but for the few that 1 - V in double cannot keep: a V of -0
// comes back as +0, and a nonzero V of magnitude below about 2^-29 comes back
// as the nearest value that it can (docs/formats.md names them exactly).
char* AppendTextureV(char* Out, float V);

// A decimal number: an optional sign ("-" or "+"), digits with an optional
// "." and fraction (".5" and "5." included), an optional exponent
// ("e" or "E", an optional sign, digits). Correctly rounded to the nearest
// float; a value too small for a float becomes a zero of its sign.
TObjNumber ReadObjFloat(std::string_view Text, float& Value);

// The texture V that a "vt" line's second number Text stands for: 1 - Text,
// computed in double and then rounded to a float.
TObjNumber ReadTextureV(std::string_view Text, float& V);

}  // namespace meshferry
