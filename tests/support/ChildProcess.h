#pragma once
// Runs a piece of a test in a forked child: as another user (tests run as
// root in CI, and root may write any file), under a resource limit, or to be
// killed by a signal. The child reports one text back through a pipe.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace meshferry::testing {

// The user nobody, without the rights of root.
inline constexpr uid_t kNobody = 65534;

struct TChildResult {
  std::string Report;  // what Body returned, or "exception: <what>"
  int Status = 0;      // as waitpid gives it
};

// Runs Body in a child; Started (in the parent) gets the child's pid once
// the child has called its Ready argument, and may signal it.
inline TChildResult RunInChild(const std::function<std::string(const std::function<void()>& Ready)>& Body,
                               const std::function<void(pid_t)>& Started = {}) {
  int Report[2], Readiness[2];
  if (::pipe(Report) != 0 || ::pipe(Readiness) != 0) return {"pipe failed", -1};
  const pid_t Child = ::fork();
  if (Child == 0) {
    ::close(Report[0]);
    ::close(Readiness[0]);
    std::string Text;
    try {
      Text = Body([&] {
        const char Byte = 'r';
        (void)!::write(Readiness[1], &Byte, 1);
      });
    } catch (const std::exception& Failure) {
      Text = std::string("exception: ") + Failure.what();
    }
    (void)!::write(Report[1], Text.data(), Text.size());
    ::_exit(0);
  }
  ::close(Report[1]);
  ::close(Readiness[1]);
  char Byte;
  if (::read(Readiness[0], &Byte, 1) == 1 && Started) Started(Child);
  ::close(Readiness[0]);
  TChildResult Result;
  char Buffer[4096];
  for (ssize_t Got; (Got = ::read(Report[0], Buffer, sizeof Buffer)) > 0;) Result.Report.append(Buffer, std::size_t(Got));
  ::close(Report[0]);
  ::waitpid(Child, &Result.Status, 0);
  return Result;
}

// Body's report, run as nobody.
inline std::string RunAsNobody(const std::function<std::string()>& Body) {
  return RunInChild([&](const std::function<void()>&) -> std::string {
           if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
             return "could not become nobody";
           return Body();
         })
      .Report;
}

}  // namespace meshferry::testing
