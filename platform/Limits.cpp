#include "platform/Limits.h"

#ifdef _WIN32
#include <cstdio>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>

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

void ReserveOpenFiles(std::size_t Count) {
#ifdef _WIN32
  (void)Count;  // no table that grows by steps
#else
  Count = std::min(Count, OpenFileLimit());
  if (Count <= 1) return;
  // A copy of a descriptor at the highest number wanted grows the table to
  // hold it, and a table never shrinks.
  const int Any = ::open("/", O_PATH | O_CLOEXEC);
  if (Any < 0) return;
  const int Highest = ::fcntl(Any, F_DUPFD_CLOEXEC, static_cast<int>(Count - 1));
  if (Highest >= 0) ::close(Highest);
  ::close(Any);
#endif
}

}  // namespace meshferry
