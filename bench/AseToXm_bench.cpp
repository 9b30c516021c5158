// ASE to XM on a textured mesh ASE of over 30 MB (written by our own XM to
// ASE from a generated mesh), against Assimp's ASE importer loading the same
// file with no post-processing.
//
//   build-bench/bench/bench_ase2xm [--benchmark_repetitions=5]
//
// Before the benchmarks it measures the peak memory of one conversion in a
// fresh process of its own (this program started again with --probe), so
// nothing the benchmark itself holds is counted.

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>

#include "convert/AseToXm.h"
#include "convert/XmToAse.h"
#include "samples/SampleMeshes.h"
#include "xm/XmWriter.h"

extern char** environ;

namespace {

using namespace meshferry;

constexpr int kGridSide = 360;  // 129,600 vertices, 257,442 triangles: about 37 MB of ASE

class TAlwaysOverwrite : public TJobHost {
 public:
  void SetStatusText(const std::string&) override {}
  void RefreshTargetList() override {}
  bool ConfirmOverwrite(const std::string&) override { return true; }
};

std::string MakeFolder() {
  std::string Template = (std::filesystem::temp_directory_path() / "meshferry-bench-XXXXXX").string();
  if (!::mkdtemp(Template.data())) std::abort();
  return Template;
}

// The folder of the benchmark's files; a probe process is told the parent's.
std::string& Folder() {
  static std::string Path;
  return Path;
}

std::int64_t AseBytes() { return std::int64_t(std::filesystem::file_size(Folder() + "/grid.ase")); }

void WriteBenchAse() {
  TAlwaysOverwrite Host;
  WriteXmFile(Folder() + "/grid.xm", samples::MakeTexturedGrid(kGridSide));
  ConvertXmToAse(Folder(), "grid.xm", Folder(), Host);
}

void BM_AseToXm_Meshferry(benchmark::State& State) {
  TAlwaysOverwrite Host;
  const std::string Out = Folder() + "/out";
  std::filesystem::create_directories(Out);
  for (auto _ : State) ConvertAseToXm(Folder(), "grid.ase", Out, Host);
  State.SetBytesProcessed(State.iterations() * AseBytes());
}

void BM_AseLoad_Assimp(benchmark::State& State) {
  for (auto _ : State) {
    Assimp::Importer Importer;
    const aiScene* Scene = Importer.ReadFile(Folder() + "/grid.ase", 0);
    if (!Scene) State.SkipWithError(Importer.GetErrorString());
    benchmark::DoNotOptimize(Scene);
  }
  State.SetBytesProcessed(State.iterations() * AseBytes());
}

BENCHMARK(BM_AseToXm_Meshferry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AseLoad_Assimp)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- peak memory, measured in a child process -------------------------------

int Probe(const std::string& What) {
  TAlwaysOverwrite Host;
  if (What == "meshferry") {
    std::filesystem::create_directories(Folder() + "/probe");
    ConvertAseToXm(Folder(), "grid.ase", Folder() + "/probe", Host);
  } else if (What == "assimp") {
    Assimp::Importer Importer;
    if (!Importer.ReadFile(Folder() + "/grid.ase", 0)) return 1;
  }
  return 0;
}

// Peak resident KiB of this program run again with --probe What.
long ChildPeakKiB(const std::string& What) {
  std::string Self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string Flag = "--probe", Where = Folder();
  char* Argv[] = {Self.data(), Flag.data(), const_cast<char*>(What.c_str()), Where.data(), nullptr};
  pid_t Child;
  if (posix_spawn(&Child, Self.c_str(), nullptr, nullptr, Argv, environ) != 0) return -1;
  int Status;
  struct rusage Usage;
  if (::wait4(Child, &Status, 0, &Usage) < 0 || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return -1;
  return Usage.ru_maxrss;
}

void ReportPeakMemory() {
  const double File = double(AseBytes()) / 1024;
  const double Output = double(std::filesystem::file_size(Folder() + "/grid.xm")) / 1024;
  const long Idle = ChildPeakKiB("nothing");
  const long Ours = ChildPeakKiB("meshferry");
  const long Theirs = ChildPeakKiB("assimp");
  std::cout << "ASE file " << long(File) << " KiB, output mesh " << long(Output) << " KiB, idle process " << Idle
            << " KiB\n"
            << "meshferry peak " << Ours << " KiB: " << (Ours - Idle) / (File + Output)
            << " x (file + output mesh), " << (Ours - Idle - Output) / File << " x file beyond the output mesh\n"
            << "assimp peak " << Theirs << " KiB\n";
}

}  // namespace

int main(int ArgCount, char** Arguments) {
  if (ArgCount == 4 && std::strcmp(Arguments[1], "--probe") == 0) {
    Folder() = Arguments[3];
    return Probe(Arguments[2]);
  }
  Folder() = MakeFolder();
  WriteBenchAse();
  ReportPeakMemory();
  benchmark::Initialize(&ArgCount, Arguments);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
