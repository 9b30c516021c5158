// Signals at the exact moments that matter, on POSIX: during the copy over a
// file rewritten in place, and between the making of a named temporary and
// its registration. The moments are reached through system calls that this
// program provides itself, ahead of the C library's (the platform library is
// linked into it), so each signal comes at a known point of a forked child,
// on the thread that writes or on another one.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/File.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TemporaryKinds.h"

namespace {

// Runs its action once, at the Nth call from its arming on.
struct THook {
  int CallsLeft = 0;
  std::function<void()> Action;

  void Arm(int Nth, std::function<void()> Then) {
    CallsLeft = Nth;
    Action = std::move(Then);
  }
  void Called() {
    if (CallsLeft > 0 && --CallsLeft == 0) Action();
  }
};

THook BeforePwrite;  // the copy over a file rewritten in place
THook BeforeFchmod;  // a named temporary made, held, not registered yet
THook AfterLinkat;   // an unnamed file just named for its rename

}  // namespace

extern "C" ssize_t pwrite(int Fd, const void* Data, size_t Count, off_t At) {
  BeforePwrite.Called();
  return static_cast<ssize_t>(::syscall(SYS_pwrite64, Fd, Data, Count, At));
}

extern "C" int fchmod(int Fd, mode_t Mode) {
  BeforeFchmod.Called();
  return static_cast<int>(::syscall(SYS_fchmod, Fd, Mode));
}

extern "C" int linkat(int FromFolder, const char* From, int ToFolder, const char* To, int Flags) {
  const int Result = static_cast<int>(::syscall(SYS_linkat, FromFolder, From, ToFolder, To, Flags));
  const int Failure = errno;
  if (Result == 0) AfterLinkat.Called();
  errno = Failure;
  return Result;
}

namespace meshferry {
namespace {

using testing::EntryNames;
using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;
using testing::Temporary;

// A thread that does nothing but take signals, so that a signal is handled
// on a thread other than the one that writes; Send returns once the handler
// has run there. It blocks them all but while it waits for one, so no
// signal meant for it is lost before it waits.
class TSignalTaker {
 public:
  TSignalTaker() {
    std::thread Taker([this] { Take(); });
    Handle_ = Taker.native_handle();
    Taker.detach();  // the child process ends with it
    while (!Ready_.load()) std::this_thread::yield();
  }
  void Send(int Signal) {
    const int Before = Handled_.load();
    ::pthread_kill(Handle_, Signal);
    while (Handled_.load() == Before) std::this_thread::yield();
  }

 private:
  void Take() {
    sigset_t Terminating, Nothing;
    sigemptyset(&Terminating);
    for (int Signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&Terminating, Signal);
    sigemptyset(&Nothing);
    ::pthread_sigmask(SIG_BLOCK, &Terminating, nullptr);
    Ready_.store(true);
    for (;;) {
      ::sigsuspend(&Nothing);
      ++Handled_;
    }
  }

  pthread_t Handle_{};
  std::atomic<bool> Ready_{false};
  std::atomic<int> Handled_{0};
};

enum class TWhere { WritingThread, OtherThread };

struct TSignalCase {
  int Signal;
  TWhere Where;
};

constexpr TSignalCase kSignalCases[] = {
    {SIGINT, TWhere::WritingThread}, {SIGTERM, TWhere::WritingThread}, {SIGHUP, TWhere::WritingThread},
    {SIGINT, TWhere::OtherThread},   {SIGTERM, TWhere::OtherThread},   {SIGHUP, TWhere::OtherThread},
};

std::string CaseName(const TSignalCase& Case) {
  return std::string(strsignal(Case.Signal)) + (Case.Where == TWhere::OtherThread ? ", another thread" : ", same thread");
}

// In the child: sends the case's signal Times times, from where the case says.
std::function<void()> SignalsOf(const TSignalCase& Case, int Times) {
  auto Taker = Case.Where == TWhere::OtherThread ? std::make_shared<TSignalTaker>() : nullptr;
  return [Case, Times, Taker] {
    for (int I = 0; I < Times; ++I) {
      if (Taker)
        Taker->Send(Case.Signal);
      else
        ::raise(Case.Signal);
    }
  };
}

constexpr std::size_t kMiB = 1 << 20;

// The signal, sent again and again while a file with another hard link is
// copied over (a third of it new), waits for the whole copy: the file is
// wholly new under both names, the process then ends with that signal, and
// no temporary is left.
TEST(SignalCleanup, RepeatedSignalsWaitForTheWholeInPlaceCopy) {
  for (const TSignalCase& Case : kSignalCases) {
    SCOPED_TRACE(CaseName(Case));
    TTempDir Dir;
    const std::string Old(3 * kMiB, 'o'), New(3 * kMiB, 'n');
    WriteBytes(Dir / "out.ase", Old);
    ASSERT_EQ(::link((Dir / "out.ase").c_str(), (Dir / "twin.ase").c_str()), 0);
    const auto Result = testing::RunInChild([&](const std::function<void()>&) -> std::string {
      TAtomicOutputFile File(Dir / "out.ase", TAtomicOutputFile::CreateErrors::InOut);
      File.Write(New.data(), New.size());
      // The copy goes a buffer of a MiB at a time: the second write is
      // where the file is a third new, two thirds old.
      BeforePwrite.Arm(2, SignalsOf(Case, 3));
      File.Commit();
      return "the copy ended, the process lived on";
    });
    ASSERT_TRUE(WIFSIGNALED(Result.Status)) << Result.Report;
    EXPECT_EQ(WTERMSIG(Result.Status), Case.Signal);
    EXPECT_TRUE(ReadBytes(Dir / "out.ase") == New);
    EXPECT_TRUE(ReadBytes(Dir / "twin.ase") == New);
    EXPECT_EQ(EntryNames(Dir.Path()), (std::set<std::string>{"out.ase", "twin.ase"}));
  }
}

bool FolderHasUnnamedFiles(const std::string& Folder) {
  const int Fd = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (Fd < 0) return false;
  ::close(Fd);
  return true;
}

// A named temporary that a signal meets just after it is made, before it is
// registered, is still removed: the signal waits for the registration. Both
// kinds: the named file of a file system without unnamed ones, as it is
// made, and an unnamed one as it takes a name for the rename over the file
// there.
TEST(SignalCleanup, ASignalBetweenMakingAndRegistrationLeavesNoTemporary) {
  for (const TSignalCase& Case : kSignalCases) {
    for (const Temporary Kind : testing::kTemporaryKinds) {
      SCOPED_TRACE(CaseName(Case) + ", " + testing::KindName(Kind));
      TTempDir Dir;
      if (Kind == Temporary::UnnamedWhereSupported && !FolderHasUnnamedFiles(Dir.Path()))
        GTEST_SKIP() << "no unnamed files here";
      WriteBytes(Dir / "out.ase", "old");
      const auto Result = testing::RunInChild([&](const std::function<void()>&) -> std::string {
        if (Kind == Temporary::Named) {
          // Its permissions come once it is held, still before it is registered.
          BeforeFchmod.Arm(1, SignalsOf(Case, 1));
          TAtomicOutputFile File(Dir / "new.ase", TAtomicOutputFile::CreateErrors::InOut, Kind);
          return "made, the process lived on";
        }
        TAtomicOutputFile File(Dir / "out.ase", TAtomicOutputFile::CreateErrors::InOut, Kind);
        File.Write("new");
        AfterLinkat.Arm(1, SignalsOf(Case, 1));
        File.Commit();
        return "replaced, the process lived on";
      });
      ASSERT_TRUE(WIFSIGNALED(Result.Status)) << Result.Report;
      EXPECT_EQ(WTERMSIG(Result.Status), Case.Signal);
      EXPECT_EQ(EntryNames(Dir.Path()), std::set<std::string>{"out.ase"});
      EXPECT_EQ(ReadBytes(Dir / "out.ase"), "old");
    }
  }
}

}  // namespace
}  // namespace meshferry
