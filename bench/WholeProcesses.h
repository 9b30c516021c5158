#pragma once
// Whole processes timed by a benchmark, a run an iteration: the command line
// converting one file as a user starts it, and this benchmark program
// started again to do one piece of work alone (another tool's import, say).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/Processes.h"

namespace meshferry::bench {

// Program Command... -q --overwrite -o Out Input.
inline void TimeConversionRuns(benchmark::State& State, const std::string& Program,
                               const std::vector<std::string>& Command, const std::string& Out,
                               const std::string& Input) {
  std::filesystem::create_directories(Out);
  std::vector<std::string> Argv{Program};
  Argv.insert(Argv.end(), Command.begin(), Command.end());
  Argv.insert(Argv.end(), {"-q", "--overwrite", "-o", Out, Input});
  for (auto _ : State) State.SetIterationTime(SecondsOfRun(Program, Argv));
  State.SetBytesProcessed(State.iterations() * std::int64_t(std::filesystem::file_size(Input)));
}

// This program again, with --run What Input.
inline void TimeSelfRuns(benchmark::State& State, const std::string& What, const std::string& Input) {
  const std::string Self = ThisProgram();
  const std::vector<std::string> Command{Self, "--run", What, Input};
  for (auto _ : State) State.SetIterationTime(SecondsOfRun(Self, Command));
  State.SetBytesProcessed(State.iterations() * std::int64_t(std::filesystem::file_size(Input)));
}

}  // namespace meshferry::bench
