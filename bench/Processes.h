#pragma once
// Programs run by the benchmarks as processes of their own: the command line
// as a user starts it, and this benchmark program started again to do one
// piece of work alone (a probe) and report the memory it took.
//
// A probe reports its own peak (VmHWM of /proc/self/status) instead of the
// parent reading the child's ru_maxrss: the kernel starts that figure from
// the peak of the program the child was started from, so a parent that has
// held more than the probe needs would hide the probe's peak behind its own.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace meshferry::bench {

// Runs Program with Arguments (the program's own name first); what it
// writes to standard output goes to Output when given. Its exit status, or
// -1 when it could not be started or did not exit.
inline int RunProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                      std::string* Output = nullptr) {
  std::vector<char*> Argv;
  for (const std::string& Argument : Arguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);
  int Pipe[2] = {-1, -1};
  if (Output && ::pipe(Pipe) != 0) return -1;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  if (Output) posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
  pid_t Child;
  const int Spawned = posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Output) {
    ::close(Pipe[1]);
    char Buffer[4096];
    for (ssize_t Got; Spawned == 0 && (Got = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
      Output->append(Buffer, std::size_t(Got));
    ::close(Pipe[0]);
  }
  if (Spawned != 0) return -1;
  int Status = 0;
  if (::waitpid(Child, &Status, 0) < 0 || !WIFEXITED(Status)) return -1;
  return WEXITSTATUS(Status);
}

// Wall seconds of one run of Program; aborts the benchmark when it fails,
// since a figure for a run that did not do its work would mislead.
inline double SecondsOfRun(const std::string& Program, const std::vector<std::string>& Arguments) {
  const auto Start = std::chrono::steady_clock::now();
  if (RunProgram(Program, Arguments) != 0) {
    std::fprintf(stderr, "%s failed\n", Program.c_str());
    std::abort();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

inline std::string ThisProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// In a probe: the peak resident KiB of this program since it was started.
inline long OwnPeakKiB() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind("VmHWM:", 0) == 0) return std::stol(Line.substr(6));
  return -1;
}

// In a probe, after its work and its report: the last line its parent reads.
inline void PrintOwnPeak() { std::printf("\n%ld\n", OwnPeakKiB()); }

// Runs this program again with Arguments (after its name), as a probe that
// prints a report and then PrintOwnPeak(). Returns the probe's peak KiB and
// puts its report in Report; -1 when it failed.
inline long ChildPeakKiB(const std::vector<std::string>& Arguments, std::string& Report) {
  std::vector<std::string> Argv{ThisProgram()};
  Argv.insert(Argv.end(), Arguments.begin(), Arguments.end());
  std::string Output;
  if (RunProgram(Argv[0], Argv, &Output) != 0) return -1;
  while (!Output.empty() && Output.back() == '\n') Output.pop_back();
  const std::size_t LastLine = Output.rfind('\n');
  if (LastLine == std::string::npos) return -1;
  Report = Output.substr(0, LastLine);
  return std::stol(Output.substr(LastLine + 1));
}

}  // namespace meshferry::bench
