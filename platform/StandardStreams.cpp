#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace meshferry {

namespace {

// Opens /dev/null on Fd when Fd is closed: true when it was.
bool HoldIfClosed(int Fd, int Flags) {
  if (::fcntl(Fd, F_GETFD) != -1 || errno != EBADF) return false;
  // The lowest free number is Fd itself, since the lower ones are open.
  const int Held = ::open("/dev/null", Flags);
  if (Held >= 0 && Held != Fd) {
    ::dup2(Held, Fd);
    ::close(Held);
  }
  return true;
}

}  // namespace

TClosedStandardStreams HoldClosedStandardStreams() {
  TClosedStandardStreams Closed;
  Closed.In = HoldIfClosed(STDIN_FILENO, O_RDONLY);
  Closed.Out = HoldIfClosed(STDOUT_FILENO, O_WRONLY);
  Closed.Err = HoldIfClosed(STDERR_FILENO, O_WRONLY);
  return Closed;
}

}  // namespace meshferry
