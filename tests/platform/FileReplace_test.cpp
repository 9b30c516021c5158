// The replacement policy where the jobs cannot reach it, on POSIX: the named
// temporaries of file systems without unnamed files and the sweep of stale
// temporaries. A file made by another program while the contents are written
// is in AppearingFile_test, for every system.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "platform/File.h"
#include "platform/SignalCleanup.h"
#include "platform/TemporaryLocks.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TemporaryKinds.h"

namespace meshferry {
namespace {

using testing::EntryNames;
using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

using testing::KindName;
using testing::Temporary;
constexpr auto& kKinds = testing::kTemporaryKinds;

TEST(FileReplace, NamedTemporaryReplacesLikeAnUnnamedOne) {
  TTempDir Dir;
  const std::string Path = Dir / "out.ase";
  WriteBytes(Path, "old");
  ::chmod(Path.c_str(), 0604);
  {
    TAtomicOutputFile File(Path, TAtomicOutputFile::CreateErrors::InOut, Temporary::Named);
    File.Write("new");
    // The contents are where the signal handler and the sweep can find them.
    std::set<std::string> During = EntryNames(Dir.Path());
    ASSERT_EQ(During.size(), 2u);
    EXPECT_EQ(During.begin()->size(), std::string(".meshferry-XXXXXX").size());
    EXPECT_TRUE(File.Commit());
  }
  EXPECT_EQ(ReadBytes(Path), "new");
  struct stat Info;
  ASSERT_EQ(::stat(Path.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 07777, 0604u);
  EXPECT_EQ(EntryNames(Dir.Path()), std::set<std::string>{"out.ase"});
}

// Extended attributes (access control lists are kept as such) stay with
// the file, as they would when it is rewritten.
TEST(FileReplace, ReplacedFileKeepsItsExtendedAttributes) {
  TTempDir Dir;
  const std::string Path = Dir / "out.ase";
  WriteBytes(Path, "old");
  if (::setxattr(Path.c_str(), "user.origin", "modder", 6, 0) != 0)
    GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
  TAtomicOutputFile File(Path, TAtomicOutputFile::CreateErrors::InOut);
  File.Write("new");
  ASSERT_TRUE(File.Commit());
  EXPECT_EQ(ReadBytes(Path), "new");
  char Value[16] = {};
  EXPECT_EQ(::getxattr(Path.c_str(), "user.origin", Value, sizeof Value), 6);
  EXPECT_STREQ(Value, "modder");
  EXPECT_EQ(EntryNames(Dir.Path()), std::set<std::string>{"out.ase"});
}

TEST(FileReplace, AbandonedOutputLeavesNothing) {
  for (const Temporary Kind : kKinds) {
    SCOPED_TRACE(KindName(Kind));
    TTempDir Dir;
    {
      TAtomicOutputFile File(Dir / "out.ase", TAtomicOutputFile::CreateErrors::InOut, Kind);
      File.Write("never committed");
    }
    EXPECT_TRUE(EntryNames(Dir.Path()).empty());
  }
}

// Outputs made side by side (a parallel batch) each get the mode a plain
// creation would give, and leave the process's umask as it was.
TEST(FileReplace, NewFilesMadeOnManyThreadsGetTheUmasksMode) {
  TTempDir Dir;
  const mode_t Old = ::umask(022);
  std::vector<std::thread> Threads;
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([&Dir, T] {
      for (int I = 0; I < 100; ++I) {
        TAtomicOutputFile File(Dir / (std::to_string(T) + "-" + std::to_string(I)), TAtomicOutputFile::CreateErrors::InOut);
        File.Write("x");
        File.Commit();
      }
    });
  for (std::thread& Thread : Threads) Thread.join();
  EXPECT_EQ(::umask(Old), 022u);
  std::set<mode_t> Modes;
  for (const std::string& Name : EntryNames(Dir.Path())) {
    struct stat Info;
    ASSERT_EQ(::stat((Dir / Name).c_str(), &Info), 0);
    Modes.insert(Info.st_mode & 07777);
  }
  EXPECT_EQ(Modes, std::set<mode_t>{0644});
}

// A signal that comes while a file is copied over in place waits for the
// copy, then ends the process as it would have.
TEST(FileReplace, TerminatingSignalsWaitForAnInPlaceCopy) {
  TTempDir Dir;
  const auto Result = testing::RunInChild([&](const std::function<void()>&) -> std::string {
    {
      const TDeferTerminatingSignals Uninterrupted;
      ::raise(SIGTERM);
      WriteBytes(Dir / "copy-finished", "");  // the copy, going on
    }
    return "survived the signal";
  });
  ASSERT_TRUE(WIFSIGNALED(Result.Status)) << Result.Report;
  EXPECT_EQ(WTERMSIG(Result.Status), SIGTERM);
  EXPECT_TRUE(std::filesystem::exists(Dir / "copy-finished"));
}

// Only what is surely ours and surely dead goes: our prefix and length, a
// regular file of the running user, that no process holds; where that cannot
// be told (not held yet: no permissions while it is made), once untouched
// for over an hour. One that a process holds stays, however old.
TEST(FileReplace, NextOutputRemovesStaleTemporariesOfOursOnly) {
  TTempDir Dir;
  const std::time_t TwoHoursAgo = std::time(nullptr) - 2 * 60 * 60;
  std::vector<int> Holders;
  auto Make = [&](const std::string& Name, bool Old, mode_t Mode = 0600, bool Held = false) {
    WriteBytes(Dir / Name, "left behind");
    ::chmod((Dir / Name).c_str(), Mode);
    if (Held) {
      // On an open file description of its own, as another process's would be.
      Holders.push_back(::open((Dir / Name).c_str(), O_RDWR | O_CLOEXEC));
      ASSERT_TRUE(HoldTemporary(Holders.back())) << std::strerror(errno);
    }
    if (Old) {
      const struct utimbuf Times {TwoHoursAgo, TwoHoursAgo};
      ::utime((Dir / Name).c_str(), &Times);
    }
  };
  Make(".meshferry-AbC123", true);               // nobody holds it: removed
  Make(".meshferry-Fresh1", false);              // nobody holds it: removed at once
  Make(".meshferry-Held01", false, 0600, true);  // a live output of another run
  Make(".meshferry-Held02", true, 0600, true);   // a live one that is slow
  Make(".meshferry-Makin1", false, 0);           // being made, not held yet
  Make(".meshferry-Makin2", true, 0);            // never held: the hour rule
  Make(".meshferry-longer-name", true);          // not a name we make
  Make(".out.ase.AbC123", true);                 // someone's hidden file
  std::filesystem::create_directory(Dir / ".meshferry-Folder");
  bool OtherUsers = false;
  if (::geteuid() == 0) {
    Make(".meshferry-Nobody", true);
    OtherUsers = ::chown((Dir / ".meshferry-Nobody").c_str(), testing::kNobody, testing::kNobody) == 0;
  }
  TAtomicOutputFile File(Dir / "out.ase", TAtomicOutputFile::CreateErrors::InOut);
  File.Write("new");
  File.Commit();
  for (const int Fd : Holders) ::close(Fd);
  std::set<std::string> Expected{".meshferry-Held01",      ".meshferry-Held02", ".meshferry-Makin1",
                                 ".meshferry-longer-name", ".out.ase.AbC123",   ".meshferry-Folder",
                                 "out.ase"};
  if (OtherUsers) Expected.insert(".meshferry-Nobody");
  EXPECT_EQ(EntryNames(Dir.Path()), Expected);
}

// A named temporary of a process that lives stays through another's sweep;
// once that process is killed (SIGKILL: nothing of it runs), the next output
// into the folder removes it at once.
TEST(FileReplace, SweepRemovesTheTemporaryOfAKilledProcessAtOnce) {
  TTempDir Dir;
  std::set<std::string> WhileItLived;
  const auto Result = testing::RunInChild(
      [&](const std::function<void()>& Ready) -> std::string {
        TAtomicOutputFile File(Dir / "slow.ase", TAtomicOutputFile::CreateErrors::InOut, Temporary::Named);
        File.Write("half of it");
        Ready();
        ::pause();
        return "woke up";
      },
      [&](pid_t Child) {
        // Each run in a process of its own: the sweep is once a folder and run.
        testing::RunInChild([&](const std::function<void()>&) -> std::string {
          TAtomicOutputFile Other(Dir / "other.ase", TAtomicOutputFile::CreateErrors::InOut, Temporary::Named);
          Other.Write("new");
          Other.Commit();
          return "";
        });
        WhileItLived = EntryNames(Dir.Path());
        ::kill(Child, SIGKILL);
      });
  ASSERT_TRUE(WIFSIGNALED(Result.Status)) << Result.Report;
  ASSERT_EQ(WhileItLived.size(), 2u);
  const std::string Left = *WhileItLived.begin();
  EXPECT_EQ(Left.size(), std::string(".meshferry-XXXXXX").size());
  EXPECT_EQ(EntryNames(Dir.Path()), WhileItLived);  // killed: its temporary stays behind
  const auto Later = testing::RunInChild([&](const std::function<void()>&) -> std::string {
    TAtomicOutputFile File(Dir / "later.ase", TAtomicOutputFile::CreateErrors::InOut);
    File.Write("new");
    File.Commit();
    return "";
  });
  EXPECT_EQ(EntryNames(Dir.Path()), (std::set<std::string>{"later.ase", "other.ase"})) << Later.Report;
}

}  // namespace
}  // namespace meshferry
