// Feeds arbitrary bytes to the number forms. Reading any text either gives a
// value or raises meshferry::Error; the first four bytes, taken as a float,
// printed and read back must give the same float (negative zero prints as
// "0" and comes back positive). Anything else is a finding.

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "numbers/NumberFormat.h"
#include "numbers/NumberParse.h"
#include "platform/Error.h"

namespace {

using namespace meshferry;

void Require(bool Condition) {
  if (!Condition) std::abort();
}

void CheckReading(std::string_view Text) {
  for (char Mark : {'.', ','}) {
    try {
      const float Stored = StoreSingle(ParseFloat(Text, Mark));
      (void)Stored;
    } catch (const Error&) {
    }
  }
  try {
    const std::int32_t Value = ParseInteger(Text);
    // Plain decimal digits must read as the C library reads them.
    if (!Text.empty() && Text.find_first_not_of("0123456789") == std::string_view::npos) {
      const std::string Copy(Text);
      errno = 0;
      Require(std::strtoll(Copy.c_str(), nullptr, 10) == Value);
    }
  } catch (const Error&) {
  }
}

void CheckRoundTrip(const std::uint8_t* Data) {
  float Value;
  std::memcpy(&Value, Data, sizeof Value);
  if (std::isfinite(Value)) {
    const float Back = StoreSingle(ParseFloat(PrintFloat(Value), '.'));
    const float Expected = Value == 0 ? 0.0f : Value;
    Require(std::memcmp(&Back, &Expected, sizeof Back) == 0);
  }
  std::int32_t Integer;
  std::memcpy(&Integer, Data, sizeof Integer);
  Require(ParseInteger(PrintInteger(Integer)) == Integer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  CheckReading(std::string_view(reinterpret_cast<const char*>(Data), Size));
  if (Size >= sizeof(float)) CheckRoundTrip(Data);
  return 0;
}
