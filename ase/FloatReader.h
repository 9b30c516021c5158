#pragma once
// Floating-point numbers of one ASE file. The file's first floating-point
// text decides its decimal separator: a comma anywhere in it picks the comma,
// anything else the full stop. The decision belongs to that one file, so a
// file written with commas never makes a later file with full stops fail.

#include <string_view>

#include "numbers/NumberParse.h"

namespace meshferry {

class TFloatReader {
 public:
  // The first call detects the separator (ReadFloatFirst), every later call
  // converts with it. Failure: ParseFloat's message with the whole text.
  Extended ReadFloat(std::string_view Text) {
    if (Detecting_) return ReadFloatFirst(Text);
    return ParseFloat(Text, DecimalMark_);
  }

  // ReadFloat stored into a 32-bit field (StoreSingle), by the fast form
  // wherever it applies, the same float either way.
  float ReadSingle(std::string_view Text) {
    if (float Value; !Detecting_ && ReadPlainDecimalSingle(Text, DecimalMark_, Value)) return Value;
    return StoreSingle(ReadFloat(Text));
  }

  bool Detecting() const { return Detecting_; }
  // The separator in use; "." until the first number has been read.
  char DecimalMark() const { return DecimalMark_; }

 private:
  // Fixes the separator before converting, so it stays fixed even when this
  // very text fails to convert.
  Extended ReadFloatFirst(std::string_view Text);

  char DecimalMark_ = '.';
  bool Detecting_ = true;
};

}  // namespace meshferry
