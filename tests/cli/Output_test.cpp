// The command line's own output failing: a status line that cannot be
// written makes the run fail, in the program as started from a shell too.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <streambuf>

#include "cli/CommandLine.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"

extern char** environ;

namespace meshferry {
namespace {

using testing::ReadBytes;
using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;

// Every write fails, as on a full device or a closed descriptor.
class TFailingBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
};

class OutputFailures : public ::testing::Test {
 protected:
  void SetUp() override { WriteBytes(Source / "a.xm", TXmBytes().Header(4, 0, 0, 16, 0, 0).Bytes()); }
  std::vector<std::string> Arguments() const { return {"meshferry", "xm2ase", "-o", Target.Path(), Source / "a.xm"}; }
  TTempDir Source, Target;
};

TEST_F(OutputFailures, AFailedWriteToEitherStreamMakesTheRunFail) {
  const std::vector<std::string> Words = Arguments();
  std::vector<const char*> Argv;
  for (const std::string& Word : Words) Argv.push_back(Word.c_str());
  struct {
    bool OutFails;
    bool TargetExists;  // then the run says on standard error that it kept the file
    const char* Working;
  } Cases[] = {
      {true, false, "meshferry: cannot write to standard output\n"},
      {false, true, "a.xm Loaded\na.ase Skipped\n0 files converted, 1 skipped\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.OutFails ? "standard output fails" : "standard error fails");
    if (Case.TargetExists) WriteBytes(Target / "a.ase", "kept");
    TFailingBuffer Failing;
    std::ostream Broken(&Failing);
    std::ostringstream Working;
    std::istringstream In;
    TConsole Console{Case.OutFails ? Broken : Working, Case.OutFails ? Working : Broken, In, false, false};
    EXPECT_EQ(RunCommandLine(int(Argv.size()), Argv.data(), Console), 1);
    EXPECT_EQ(Working.str(), Case.Working);
    std::filesystem::remove(Target / "a.ase");
  }
}

// An output folder behind one the user may not enter is refused like a
// missing one, not by ending the program.
TEST_F(OutputFailures, AnOutputFolderTheUserCannotReachIsAUsageError) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TTempDir Closed;
  std::filesystem::create_directory(Closed / "inside");
  ::chmod(Closed.Path().c_str(), 0700);
  ::chmod(Source.Path().c_str(), 0755);
  const std::string Report = testing::RunAsNobody([&] {
    const std::string Out = Closed / "inside", File = Source / "a.xm";
    const char* Argv[] = {"meshferry", "xm2ase", "-o", Out.c_str(), File.c_str()};
    std::ostringstream Output, Errors;
    std::istringstream In;
    TConsole Console{Output, Errors, In, false, false};
    const int Status = RunCommandLine(5, Argv, Console);
    return std::to_string(Status) + " " + Errors.str();
  });
  EXPECT_EQ(Report.substr(0, Report.find('\n')), "2 --output: Directory does not exist: " + (Closed / "inside"));
}

// The program itself, its standard output on a full device or closed; its
// standard error goes to a file.
TEST_F(OutputFailures, TheProgramExitsWithOneWhenItsOutputIsLost) {
  for (const bool Closed : {false, true}) {
    SCOPED_TRACE(Closed ? "closed" : "/dev/full");
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    if (Closed)
      posix_spawn_file_actions_addclose(&Actions, STDOUT_FILENO);
    else
      posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
    const std::string ErrPath = Target / "stderr";
    posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> Words = Arguments();
    Words[0] = MESHFERRY_CLI;
    std::vector<char*> Argv;
    for (std::string& Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    pid_t Child;
    ASSERT_EQ(posix_spawn(&Child, MESHFERRY_CLI, &Actions, nullptr, Argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&Actions);
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 1);
    EXPECT_EQ(ReadBytes(ErrPath), "meshferry: cannot write to standard output\n");
    // The converted file holds the scene and no status line.
    EXPECT_EQ(ReadBytes(Target / "a.ase").rfind("*3DSMAX_ASCIIEXPORT", 0), 0u);
    std::filesystem::remove(Target / "a.ase");
  }
}

// A low open-file limit (ulimit -n 20) and many small files: the run keeps
// within the limit whatever -j, so every file is converted, none failing at
// random; a limit too low for any run fails once, before anything is
// written.
TEST_F(OutputFailures, ARunKeepsWithinTheOpenFileLimit) {
  const std::string Many = Source / "many";
  std::filesystem::create_directory(Many);
  const std::string Mesh = TXmBytes().Header(4, 0, 0, 16, 0, 0).Bytes();
  constexpr int kFiles = 600;
  for (int I = 0; I < kFiles; ++I) WriteBytes(Many + "/m" + std::to_string(1000 + I) + ".xm", Mesh);
  struct {
    rlim_t Limit;
    const char* Jobs;
    std::string Report;
  } Cases[] = {
      {20, "1", "0 " + std::to_string(kFiles)},
      {20, "8", "0 " + std::to_string(kFiles)},
      {40, "8", "0 " + std::to_string(kFiles)},
      {12, "1",
       "1 0 meshferry: The open-file limit (12) is too low for a run, which needs 20 files open at once; raise it "
       "(ulimit -n) and run again\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE("ulimit -n " + std::to_string(Case.Limit) + ", -j " + Case.Jobs);
    const std::string Into = Target / ("n" + std::to_string(Case.Limit) + "j" + Case.Jobs);
    std::filesystem::create_directory(Into);
    const std::string Report = testing::RunInChild([&](const std::function<void()>&) -> std::string {
                                 const rlimit Low{Case.Limit, Case.Limit};
                                 if (::setrlimit(RLIMIT_NOFILE, &Low) != 0) return "no limit";
                                 const std::vector<std::string> Words{"meshferry", "xm2ase", "-q", "-r", "-j",
                                                                      Case.Jobs,   "-o",     Into, Many};
                                 std::vector<const char*> Argv;
                                 for (const std::string& Word : Words) Argv.push_back(Word.c_str());
                                 std::ostringstream Output, Errors;
                                 std::istringstream In;
                                 TConsole Console{Output, Errors, In, false, false};
                                 const int Status = RunCommandLine(int(Argv.size()), Argv.data(), Console);
                                 std::size_t Written = 0;
                                 for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Into))
                                   ++Written;
                                 return std::to_string(Status) + " " + std::to_string(Written) +
                                        (Status ? " " + Errors.str() : "");
                               }).Report;
    EXPECT_EQ(Report, Case.Report);
  }
}

}  // namespace
}  // namespace meshferry
