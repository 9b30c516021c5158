#include "platform/ClassicDecimal.h"

#include <cstdlib>
#include <locale.h>

namespace meshferry {

#ifdef _WIN32
// MinGW-w64's own strtold (not the Microsoft run-time's, whose long double is
// a double): correctly rounded to 64 mantissa bits. The text it is given has
// digits, "e" and a sign only, so no locale can change how it reads.
long double ReadClassicDecimal(const std::string& Text) { return std::strtold(Text.c_str(), nullptr); }
#else
namespace {

locale_t ClassicLocale() {
  // Created once and kept for the process: the conversion must not follow
  // whatever locale the process has set.
  static const locale_t Classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return Classic;
}

}  // namespace

long double ReadClassicDecimal(const std::string& Text) {
  return strtold_l(Text.c_str(), nullptr, ClassicLocale());
}
#endif

}  // namespace meshferry
