#pragma once
// Programs run by the benchmarks as processes of their own: the command line
// as a user starts it, and this benchmark program started again to do one
// piece of work alone (a probe) and report the memory it took; and the
// most threads a program had at once while it ran.
//
// A probe reports its own peak (VmHWM of /proc/self/status) instead of the
// parent reading the child's ru_maxrss: the kernel starts that figure from
// the peak of the program the child was started from, so a parent that has
// held more than the probe needs would hide the probe's peak behind its own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace meshferry::bench {

// Starts Program with Arguments (the program's own name first), its
// standard output into Output when that is not -1. The child's pid, or -1.
inline pid_t SpawnProgram(const std::string& Program, const std::vector<std::string>& Arguments, int Output = -1) {
  std::vector<char*> Argv;
  for (const std::string& Argument : Arguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  if (Output >= 0) posix_spawn_file_actions_adddup2(&Actions, Output, STDOUT_FILENO);
  pid_t Child;
  const int Spawned = posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  return Spawned == 0 ? Child : -1;
}

// The exit status of a child that has ended (Status as waitpid gave it),
// or -1 when it did not exit.
inline int ExitStatusOf(int Status) { return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1; }

// Runs Program with Arguments (the program's own name first); what it
// writes to standard output goes to Output when given. Its exit status, or
// -1 when it could not be started or did not exit.
inline int RunProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                      std::string* Output = nullptr) {
  int Pipe[2] = {-1, -1};
  if (Output && ::pipe(Pipe) != 0) return -1;
  const pid_t Child = SpawnProgram(Program, Arguments, Pipe[1]);
  if (Output) {
    ::close(Pipe[1]);
    char Buffer[4096];
    for (ssize_t Got; Child > 0 && (Got = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
      Output->append(Buffer, std::size_t(Got));
    ::close(Pipe[0]);
  }
  if (Child < 0) return -1;
  int Status = 0;
  if (::waitpid(Child, &Status, 0) < 0) return -1;
  return ExitStatusOf(Status);
}

// The threads a running process has now (field 20 of /proc/PID/stat, read
// again from Stat, the file opened once); 0 once it has gone.
inline unsigned ThreadsNow(int Stat) {
  char Text[1024];
  const ssize_t Got = ::pread(Stat, Text, sizeof Text - 1, 0);
  if (Got <= 0) return 0;
  Text[Got] = '\0';
  // The name in parentheses may hold blanks: count fields after its end.
  const char* At = std::strrchr(Text, ')');
  for (int Field = 2; At && Field < 20; ++Field) At = std::strchr(At + 1, ' ');
  return At ? static_cast<unsigned>(std::strtoul(At + 1, nullptr, 10)) : 0;
}

struct TThreadCount {
  int Status = -1;     // the exit status, or -1
  unsigned Peak = 0;   // the most threads it had at once
  double Seconds = 0;  // wall time of the run
};

// Runs Program with Arguments and looks at its thread count every 100
// microseconds until it ends, which a thread that lives a millisecond or
// more cannot slip past.
inline TThreadCount CountThreadsOfRun(const std::string& Program, const std::vector<std::string>& Arguments) {
  TThreadCount Count;
  const auto Start = std::chrono::steady_clock::now();
  const pid_t Child = SpawnProgram(Program, Arguments);
  if (Child < 0) return Count;
  const int Stat = ::open(("/proc/" + std::to_string(Child) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  int Status = 0;
  for (;;) {
    if (Stat >= 0) Count.Peak = std::max(Count.Peak, ThreadsNow(Stat));
    const pid_t Ended = ::waitpid(Child, &Status, WNOHANG);
    if (Ended == Child) break;
    if (Ended < 0) return Count;
    ::usleep(100);
  }
  if (Stat >= 0) ::close(Stat);
  Count.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  Count.Status = ExitStatusOf(Status);
  return Count;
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
