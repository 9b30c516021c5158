// The most threads a batch has at once, the whole process counted, as a
// user starts it: `meshferry ase2xm -j 8` over eight ASE files of about
// 31 MB (the largest grid an XM indexes, so each file is read in pieces and
// its lists in chunks) and `-j 1` over one of them, and the same for xm2ase
// over their XM files. The budget is N + 1: N workers and the main thread.
// Counters: peak_threads (the most over the iterations), budget, and the
// wall time of a run.
//
//   build-bench/bench/bench_threads [--program=OTHER/meshferry]
//
// --program runs another build's command line instead (an older one, to
// compare). The files live under TMPDIR and are removed at the end.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchHost.h"
#include "bench/Processes.h"
#include "convert/XmToAse.h"
#include "samples/SampleMeshes.h"
#include "xm/XmWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace meshferry;

constexpr int kGridSide = 256;
constexpr int kMostFiles = 8;

struct TBenchFiles {
  fs::path Folder;
  std::string Program = MESHFERRY_PROGRAM;
};

TBenchFiles& Files() {
  static TBenchFiles Instance;
  return Instance;
}

std::string FileName(int Index, const char* Extension) { return "grid" + std::to_string(Index) + Extension; }

void MakeFiles() {
  std::string Template = (fs::temp_directory_path() / "meshferry-threads-bench-XXXXXX").string();
  if (!::mkdtemp(Template.data())) std::abort();
  Files().Folder = Template;
  const std::string Folder = Files().Folder.string();
  bench::TAlwaysOverwrite Host;
  WriteXmFile(Folder + "/" + FileName(0, ".xm"), samples::MakeTexturedGrid(kGridSide));
  ConvertXmToAse(Folder, FileName(0, ".xm"), Folder, Host);
  for (int I = 1; I < kMostFiles; ++I)
    for (const char* Extension : {".xm", ".ase"})
      fs::copy_file(Files().Folder / FileName(0, Extension), Files().Folder / FileName(I, Extension));
}

const char* kSubcommands[] = {"ase2xm", "xm2ase"};
const char* kSourceExtensions[] = {".ase", ".xm"};

// Arguments: the direction (0 ase2xm, 1 xm2ase) and N, the files and -j.
void PeakThreads(benchmark::State& State) {
  const auto Direction = static_cast<std::size_t>(State.range(0));
  const auto Jobs = static_cast<int>(State.range(1));
  const fs::path Out = Files().Folder / "out";
  std::vector<std::string> Command{Files().Program, kSubcommands[Direction], "-q", "-j", std::to_string(Jobs),
                                   "-o", Out.string()};
  for (int I = 0; I < Jobs; ++I) Command.push_back((Files().Folder / FileName(I, kSourceExtensions[Direction])).string());
  unsigned Peak = 0;
  for (auto _ : State) {
    fs::remove_all(Out);
    fs::create_directories(Out);
    const bench::TThreadCount Run = bench::CountThreadsOfRun(Files().Program, Command);
    if (Run.Status != 0) {
      State.SkipWithError("the conversion failed");
      return;
    }
    Peak = std::max(Peak, Run.Peak);
    State.SetIterationTime(Run.Seconds);
  }
  State.counters["peak_threads"] = Peak;
  State.counters["budget"] = Jobs + 1;
  State.SetLabel(std::string(kSubcommands[Direction]) + " -j " + std::to_string(Jobs) + " over " +
                 std::to_string(Jobs) + (Jobs == 1 ? " file" : " files"));
}
BENCHMARK(PeakThreads)
    ->Args({0, 8})
    ->Args({0, 1})
    ->Args({1, 8})
    ->Args({1, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int ArgCount, char** Arguments) {
  // --program=PATH is ours; the rest are the benchmark library's.
  constexpr std::string_view kProgram = "--program=";
  int Kept = 1;
  for (int I = 1; I < ArgCount; ++I) {
    if (std::string_view(Arguments[I]).substr(0, kProgram.size()) == kProgram)
      Files().Program = Arguments[I] + kProgram.size();
    else
      Arguments[Kept++] = Arguments[I];
  }
  ArgCount = Kept;
  MakeFiles();
  benchmark::Initialize(&ArgCount, Arguments);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(Files().Folder);
  return 0;
}
