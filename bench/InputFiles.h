#pragma once
// The generated inputs of the memory benchmarks: one temporary folder per
// run (a probe process is told the parent's), files written in large
// pieces however many small pieces make them, and the bound every command
// is held to, measured in a probe process.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/Processes.h"

namespace meshferry::bench {

// What a command may take beyond twice its input.
inline constexpr double kAllowanceKiB = 64 * 1024;

// A new folder under the system's temporary one, named Prefix and a few
// random letters.
inline std::string MakeInputFolder(const std::string& Prefix) {
  std::string Template = (std::filesystem::temp_directory_path() / (Prefix + "-XXXXXX")).string();
  if (!::mkdtemp(Template.data())) std::abort();
  return Template;
}

// The folder of the inputs.
inline std::string& InputFolder() {
  static std::string Path;
  return Path;
}

inline std::string InputPath(const std::string& Name) { return InputFolder() + "/" + Name; }

// A file of Head, Count pieces and Tail, in large writes. Piece either
// appends the I-th piece to the text (Piece(Text, I)) or returns it.
template <class MakePiece>
void WritePieces(const std::string& Name, const std::string& Head, long Count, MakePiece&& Piece,
                 const std::string& Tail) {
  std::ofstream Out(InputPath(Name), std::ios::binary);
  std::string Text = Head;
  for (long I = 0; I < Count; ++I) {
    if constexpr (std::is_invocable_v<MakePiece&, std::string&, long>)
      Piece(Text, I);
    else
      Text += Piece(I);
    if (Text.size() > (1u << 20)) {
      Out << Text;
      Text.clear();
    }
  }
  Out << Text << Tail;
}

// Runs this program again with Arguments as a probe of Input once an
// iteration and sets the counters of its peak against the bound: the
// input, the peak, the bound and their ratio, the probe's seconds and the
// status its report starts with (-1 without a report). Returns the report.
inline std::string ProbePeakAgainstBound(benchmark::State& State, const std::vector<std::string>& Arguments,
                                         const std::string& Input) {
  long PeakKiB = 0;
  double Seconds = 0;
  std::string Report;
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    PeakKiB = ChildPeakKiB(Arguments, Report);
    Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    if (PeakKiB < 0) State.SkipWithError("the probe failed");
  }
  const double InputKiB = double(std::filesystem::file_size(InputPath(Input))) / 1024;
  const double BoundKiB = 2 * InputKiB + kAllowanceKiB;
  State.counters["input_MiB"] = InputKiB / 1024;
  State.counters["peak_MiB"] = double(PeakKiB) / 1024;
  State.counters["bound_MiB"] = BoundKiB / 1024;
  State.counters["peak_per_bound"] = double(PeakKiB) / BoundKiB;
  State.counters["seconds"] = Seconds;
  State.counters["status"] = Report.empty() ? -1 : std::stoi(Report);
  return Report;
}

}  // namespace meshferry::bench
