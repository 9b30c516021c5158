// The program interrupted from outside, as started from a shell: a reader of
// its output that goes away, and signals at every moment of a parallel batch
// that replaces files. Whatever the moment, every file is wholly old or
// wholly new, and no temporary is left behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "support/XmBytes.h"

extern char** environ;

namespace meshferry {
namespace {

using testing::EntryNames;
using testing::ReadBytes;
using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;

// A mesh with Count vertices and as many triangles, about 180 bytes of ASE
// text for each, different for each Seed.
std::string MeshOf(int Count, int Seed) {
  TXmBytes Mesh;
  Mesh.Header(4, Count, 0, 16, Count, 3 * Count);
  for (int I = 0; I < Count; ++I) Mesh.Plain(float(I), float(Seed), float(I % 97) / 7);
  for (int I = 0; I < Count; ++I)
    Mesh.Index(std::uint16_t(I)).Index(std::uint16_t((I + 1) % Count)).Index(std::uint16_t((I + 2) % Count));
  return Mesh.Bytes();
}

// Where the program's standard streams go.
struct TStreams {
  std::string ErrPath = "/dev/null";
  int Out = -1;  // a descriptor for standard output; /dev/null when -1
};

pid_t Start(const std::vector<std::string>& Words, const TStreams& Streams) {
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  if (Streams.Out >= 0)
    posix_spawn_file_actions_adddup2(&Actions, Streams.Out, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, Streams.ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> Copy = Words;
  std::vector<char*> Argv;
  for (std::string& Word : Copy) Argv.push_back(Word.data());
  Argv.push_back(nullptr);
  // As from an interactive shell, whatever this test was started from
  // (a background job has SIGINT ignored).
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  sigset_t Default;
  sigemptyset(&Default);
  for (int Signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&Default, Signal);
  posix_spawnattr_setsigdefault(&Attributes, &Default);
  sigset_t Nothing;
  sigemptyset(&Nothing);
  posix_spawnattr_setsigmask(&Attributes, &Nothing);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t Child = -1;
  if (posix_spawn(&Child, MESHFERRY_CLI, &Actions, &Attributes, Argv.data(), environ) != 0) Child = -1;
  posix_spawnattr_destroy(&Attributes);
  posix_spawn_file_actions_destroy(&Actions);
  return Child;
}

int Wait(pid_t Child) {
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  return Status;
}

std::vector<std::string> OurTemporaries(const std::string& Folder) {
  std::vector<std::string> Found;
  for (const std::string& Name : EntryNames(Folder))
    if (Name.rfind(".meshferry-", 0) == 0) Found.push_back(Name);
  return Found;
}

// Those that a process held, or will: one killed in the moment between its
// making and its holding still has no permissions, and only the hour rule
// may remove it (a file system without unnamed files makes such ones).
std::vector<std::string> OurHeldTemporaries(const std::string& Folder) {
  std::vector<std::string> Found;
  for (const std::string& Name : OurTemporaries(Folder)) {
    struct stat Info;
    if (::stat((Folder + "/" + Name).c_str(), &Info) == 0 && (Info.st_mode & 07777) != 0) Found.push_back(Name);
  }
  return Found;
}

// A folder of sources and an output folder in which every target exists
// already, so that each file of the batch replaces one: by a rename through
// a short temporary name, or, for those with a second hard link, by a copy
// in place.
class InterruptedBatch : public ::testing::Test {
 protected:
  static constexpr int kFiles = 24;
  static constexpr int kVertices = 6000;

  void SetUp() override {
    for (int I = 0; I < kFiles; ++I) WriteBytes(Source / Name(I, ".xm"), MeshOf(kVertices, I));
    // The new contents, from a run that nothing interrupts.
    ASSERT_EQ(Wait(Start(Command(Fresh.Path()), {})), 0);
    for (int I = 0; I < kFiles; ++I) New.push_back(ReadBytes(Fresh / Name(I, ".ase")));
  }

  static std::string Name(int I, const char* Extension) { return "m" + std::to_string(I) + Extension; }
  bool HardLinked(int I) const { return I % 3 == 0; }

  std::vector<std::string> Command(const std::string& Into) const {
    std::vector<std::string> Words{"meshferry", "xm2ase", "--overwrite", "-q", "-j", "8", "-o", Into};
    for (int I = 0; I < kFiles; ++I) Words.push_back(Source / Name(I, ".xm"));
    return Words;
  }

  // A fresh output folder of old targets, every third with a second name.
  void MakeOldTargets(const TTempDir& Out) const {
    for (int I = 0; I < kFiles; ++I) {
      WriteBytes(Out / Name(I, ".ase"), "old " + std::to_string(I));
      if (HardLinked(I)) ::link((Out / Name(I, ".ase")).c_str(), (Out / Name(I, ".twin")).c_str());
    }
  }

  // Every target, under every name, wholly old or wholly new.
  void ExpectEachFileOldOrNew(const TTempDir& Out, bool InPlaceCopiesToo) const {
    for (int I = 0; I < kFiles; ++I) {
      if (HardLinked(I) && !InPlaceCopiesToo) continue;
      for (const char* Extension : {".ase", ".twin"}) {
        if (!HardLinked(I) && std::string(Extension) == ".twin") continue;
        const std::string Bytes = ReadBytes(Out / Name(I, Extension));
        EXPECT_TRUE(Bytes == "old " + std::to_string(I) || Bytes == New[std::size_t(I)])
            << Name(I, Extension) << " is neither old nor new: " << Bytes.size() << " bytes";
      }
    }
  }

  // How long a whole run takes, to spread the signals over it.
  std::chrono::microseconds RunTime() const {
    TTempDir Out;
    MakeOldTargets(Out);
    const auto Begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Wait(Start(Command(Out.Path()), {})), 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - Begin);
  }

  TTempDir Source, Fresh;
  std::vector<std::string> New;
};

// SIGINT, SIGTERM and SIGHUP at moments spread over the whole run (from
// before the first output to after the last), each to a fresh batch: the
// program ends with the signal, or finishes, and leaves every file old or
// new and no temporary, whatever it was doing.
TEST_F(InterruptedBatch, SignalsAtAnyMomentLeaveNoTemporaryAndNoHalfFile) {
  constexpr int kMoments = 16;
  const auto Whole = RunTime();
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (int Moment = 0; Moment <= kMoments; ++Moment) {
      const auto Delay = Whole * Moment / kMoments;
      SCOPED_TRACE(std::string(strsignal(Signal)) + " after " + std::to_string(Delay.count()) + " µs");
      TTempDir Out;
      MakeOldTargets(Out);
      const pid_t Child = Start(Command(Out.Path()), {});
      ASSERT_GT(Child, 0);
      std::this_thread::sleep_for(Delay);
      ::kill(Child, Signal);
      const int Status = Wait(Child);
      EXPECT_TRUE((WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) || (WIFEXITED(Status) && WEXITSTATUS(Status) == 0))
          << "status " << Status;
      EXPECT_EQ(OurTemporaries(Out.Path()), std::vector<std::string>{});
      ExpectEachFileOldOrNew(Out, true);
    }
  }
}

// SIGKILL leaves the temporaries of that moment; the next run into the
// folder removes them at once, since their process is gone. (A copy in
// place that SIGKILL cuts short is the one thing no program can finish: the
// files with a second name are not judged here.)
TEST_F(InterruptedBatch, TheNextRunRemovesWhatAKilledRunLeftAtOnce) {
  constexpr int kMoments = 16;
  const auto Whole = RunTime();
  int LeftSomething = 0;
  for (int Moment = 0; Moment <= kMoments; ++Moment) {
    const auto Delay = Whole * Moment / kMoments;
    SCOPED_TRACE("SIGKILL after " + std::to_string(Delay.count()) + " µs");
    TTempDir Out;
    MakeOldTargets(Out);
    const pid_t Child = Start(Command(Out.Path()), {});
    ASSERT_GT(Child, 0);
    std::this_thread::sleep_for(Delay);
    ::kill(Child, SIGKILL);
    Wait(Child);
    ExpectEachFileOldOrNew(Out, false);
    if (!OurTemporaries(Out.Path()).empty()) ++LeftSomething;
    const std::vector<std::string> Again{"meshferry", "xm2ase", "--overwrite", "-q", "-o", Out.Path(),
                                         Source / Name(1, ".xm")};
    EXPECT_EQ(Wait(Start(Again, {})), 0);
    EXPECT_EQ(OurHeldTemporaries(Out.Path()), std::vector<std::string>{});
  }
  RecordProperty("KilledRunsThatLeftATemporary", LeftSomething);
}

// A reader that goes away before the run writes its first status line
// (`| head -1` done): the run goes on and replaces the file with a second
// name wholly, then fails as for any lost output, with status 1.
TEST_F(InterruptedBatch, AClosedOutputFailsTheRunAfterTheCopy) {
  TTempDir Out;
  MakeOldTargets(Out);
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  ::close(Pipe[0]);
  TStreams Streams;
  Streams.ErrPath = Out / "stderr";
  Streams.Out = Pipe[1];
  const std::vector<std::string> Words{"meshferry", "xm2ase", "--overwrite", "-j", "1", "-o", Out.Path(),
                                       Source / Name(0, ".xm"), Source / Name(1, ".xm")};
  const int Status = Wait(Start(Words, Streams));
  ::close(Pipe[1]);
  ASSERT_TRUE(WIFEXITED(Status)) << "ended by signal " << (WIFSIGNALED(Status) ? WTERMSIG(Status) : 0);
  EXPECT_EQ(WEXITSTATUS(Status), 1);
  // After the batch's summary, which standard error still takes.
  const std::string Errors = ReadBytes(Out / "stderr");
  const std::string Lost = "meshferry: cannot write to standard output\n";
  EXPECT_TRUE(Errors.size() >= Lost.size() && Errors.compare(Errors.size() - Lost.size(), Lost.size(), Lost) == 0)
      << Errors;
  EXPECT_TRUE(ReadBytes(Out / Name(0, ".ase")) == New[0]);
  EXPECT_TRUE(ReadBytes(Out / Name(0, ".twin")) == New[0]);
  EXPECT_TRUE(ReadBytes(Out / Name(1, ".ase")) == New[1]);
}

}  // namespace
}  // namespace meshferry
