#include "platform/Limits.h"

#ifdef _WIN32
#include <cstdio>
#else
#include <sys/resource.h>
#endif

namespace meshferry {

std::size_t OpenFileLimit() {
#ifdef _WIN32
  // Handles have no small limit there; the C run-time's streams have.
  return static_cast<std::size_t>(_getmaxstdio());
#else
  struct rlimit Limit {};
  if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return 1024;
  return static_cast<std::size_t>(Limit.rlim_cur);
#endif
}

}  // namespace meshferry
