// Loading an ASE document from 8-bit text and from the same text in UTF-16,
// on a textured mesh ASE of about 37 MB (written by our own XM to ASE from a
// generated mesh). The 8-bit figure is the one to hold steady: recognising
// the encoding must cost an 8-bit file nothing it can measure.
//
//   build-bench/bench/bench_ase_encoding [--benchmark_repetitions=5]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ase/ASE.h"
#include "ase/AseWriter.h"
#include "bench/BenchHost.h"
#include "samples/SampleMeshes.h"

namespace {

using namespace meshferry;

constexpr int kGridSide = 360;

std::string& Folder() {
  static std::string Path;
  return Path;
}

std::string ReadWhole(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// grid.ase, and grid16.ase: the same text as UTF-16 LE with its mark.
void WriteBenchFiles() {
  std::string Template = (std::filesystem::temp_directory_path() / "meshferry-bench-XXXXXX").string();
  if (!::mkdtemp(Template.data())) std::abort();
  Folder() = Template;
  WriteAseFile(Folder() + "/grid.ase", samples::MakeTexturedGrid(kGridSide));
  const std::string Text = ReadWhole(Folder() + "/grid.ase");
  std::string Wide = "\xFF\xFE";
  for (char Byte : Text) {
    Wide += Byte;
    Wide += '\0';
  }
  std::ofstream(Folder() + "/grid16.ase", std::ios::binary) << Wide;
}

void LoadBench(benchmark::State& State, const char* Name) {
  const std::string Path = Folder() + "/" + Name;
  for (auto _ : State) {
    TASEFile Document;
    Document.LoadFromFile(Path, TReadOptions{.Executor = &bench::Cores()});
    benchmark::DoNotOptimize(Document.GeomObjects.data());
  }
  // Throughput of the text the reader reads, whatever form it came in.
  State.SetBytesProcessed(State.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(Folder() + "/grid.ase")));
}

void BM_AseLoad_EightBit(benchmark::State& State) { LoadBench(State, "grid.ase"); }
void BM_AseLoad_Utf16(benchmark::State& State) { LoadBench(State, "grid16.ase"); }

BENCHMARK(BM_AseLoad_EightBit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AseLoad_Utf16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int ArgCount, char** Arguments) {
  WriteBenchFiles();
  benchmark::Initialize(&ArgCount, Arguments);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
