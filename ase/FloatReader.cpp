/*
 * Settles the decimal mark from the first number's text, then converts that text.
 */
#include "ase/FloatReader.h"

namespace meshferry {

Extended TFloatReader::ReadFloatFirst(std::string_view Text) {
  DecimalMark_ = Text.find(',') != std::string_view::npos ? ',' : '.';
  Detecting_ = false;
  return ParseFloat(Text, DecimalMark_);
}

}  // namespace meshferry
