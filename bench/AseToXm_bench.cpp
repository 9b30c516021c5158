// ASE to XM on a textured mesh ASE of about 30 MB (written by our own XM to
// ASE from a generated mesh), against Assimp's ASE importer loading the same
// file with no post-processing: in this process, and as whole processes (the
// command line converting it, against this program started again to do the
// import alone); and the document parse alone (LoadFromFile)
// of a generated ASE of about 500 MB: on all cores (with the block scanner,
// and with the byte-at-a-time scanner), on one thread, and with the
// sequential list reader alone that the chunk reader is checked against;
// beside it the floor the parse is measured against: the same file read
// into fresh memory and scanned once with the AVX2 classifier, on one
// core, and on all cores with every core reading and scanning pieces of
// 8 MiB. "--run floor FOLDER" and "--run parse FOLDER" do the floor and
// the parse on all cores once, for timing as whole processes (held to one
// processor from outside for the one-core figures).
//
//   build-bench/bench/bench_ase2xm [--benchmark_repetitions=5]
//   build-bench/bench/bench_ase2xm --inputs FOLDER [SIDE...]   (writes
//       grid.ase and large.ase there for timing whole commands, or the
//       grids of SIDE x SIDE vertices as grid-SIDE.ase)
//
// Before the benchmarks it measures the peak memory of one conversion and of
// one large parse in a fresh process of its own (this program started again
// with --probe), so nothing the benchmark itself holds is counted; --run
// does the same work without the report.

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "ase/ASE.h"
#include "ase/BlockScanner.h"
#include "bench/BenchHost.h"
#include "bench/Processes.h"
#include "convert/AseToXm.h"
#include "convert/XmToAse.h"
#include "samples/SampleMeshes.h"
#include "xm/XmWriter.h"

namespace {

using namespace meshferry;

constexpr int kGridSide = 256;       // 65,536 vertices, the most an XM indexes: about 31 MB of ASE
constexpr int kLargeGridSide = 1024;  // 1,048,576 vertices, 2,093,058 triangles: about 500 MB

using bench::TAlwaysOverwrite;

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

std::int64_t LargeAseBytes() { return std::int64_t(std::filesystem::file_size(Folder() + "/large.ase")); }

void WriteBenchAse() {
  TAlwaysOverwrite Host;
  WriteXmFile(Folder() + "/grid.xm", samples::MakeTexturedGrid(kGridSide));
  ConvertXmToAse(Folder(), "grid.xm", Folder(), Host);
  WriteXmFile(Folder() + "/large.xm", samples::MakeTexturedGrid(kLargeGridSide));
  ConvertXmToAse(Folder(), "large.xm", Folder(), Host);
  std::filesystem::remove(Folder() + "/large.xm");
}

// A textured grid of Side x Side vertices as grid-<Side>.ase, for the
// peak memory of whole commands on grids of every size.
void WriteGridAse(int Side) {
  TAlwaysOverwrite Host;
  const std::string Name = "grid-" + std::to_string(Side);
  WriteXmFile(Folder() + "/" + Name + ".xm", samples::MakeTexturedGrid(Side));
  ConvertXmToAse(Folder(), Name + ".xm", Folder(), Host);
  std::filesystem::remove(Folder() + "/" + Name + ".xm");
}

// How the large parse runs. OneThread runs it all on the calling thread;
// OneCore is the same with the whole process held to one processor; the
// Read forms read the file into memory of their own instead of mapping it.
enum class TParse { AllCores, AllCoresRead, AllCoresByteScan, OneThread, OneCore, OneCoreRead, Reference };

void ParseLarge(TParse How, TExecutor& AllCores) {
  TReadOptions Options{.Executor = &AllCores};
  if (How == TParse::OneThread || How == TParse::OneCore || How == TParse::OneCoreRead)
    Options.Executor = &SerialExecutor();
  if (How == TParse::AllCoresRead || How == TParse::OneCoreRead) Options.MapLargeFiles = false;
  if (How == TParse::AllCoresByteScan) Options.Scan = TTokenScan::ByteAtATime;
  if (How == TParse::Reference) Options.ParallelLists = false;
  TASEFile Document;
  Document.LoadFromFile(Folder() + "/large.ase", Options);
  benchmark::DoNotOptimize(Document.GeomObjects.data());
}

// --- the floor: reading into fresh memory and one AVX2 scan ---------------

constexpr std::size_t kFloorPieceBytes = std::size_t{8} << 20;

// Separators in the Count bytes at Data (a multiple of 64 but for the last
// piece, whose tail is left out: it changes nothing measurable).
std::uint64_t CountSeparators(const char* Data, std::size_t Count, TSeparatorMaskFunction Classify) {
  std::uint64_t Separators = 0;
  for (std::size_t At = 0; Count - At >= kScanBlockBytes; At += kScanBlockBytes)
    Separators += static_cast<std::uint64_t>(__builtin_popcountll(Classify(Data + At)));
  return Separators;
}

// The file read into memory just taken from the system (huge pages asked
// for, as the reader does), each piece of 8 MiB scanned by the thread that
// read it, while it is in that core's cache.
std::uint64_t ReadAndScanFloor(const std::string& Path, TExecutor& Executor) {
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) std::abort();
  const auto Size = static_cast<std::size_t>(::lseek(Fd, 0, SEEK_END));
  void* Memory = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Memory == MAP_FAILED) std::abort();
  ::madvise(Memory, Size, MADV_HUGEPAGE);
  char* const Data = static_cast<char*>(Memory);
  const TSeparatorMaskFunction Classify = SeparatorMaskFunction(TBlockClassifier::Avx2);
  if (Classify == nullptr) std::abort();
  const std::size_t Pieces = (Size + kFloorPieceBytes - 1) / kFloorPieceBytes;
  std::vector<std::uint64_t> Counts(Pieces);
  Executor.ParallelFor(Pieces, [&](std::size_t Piece) {
    const std::size_t Offset = Piece * kFloorPieceBytes;
    const std::size_t Count = std::min(kFloorPieceBytes, Size - Offset);
    for (std::size_t Got = 0; Got < Count;) {
      const ssize_t Read = ::pread(Fd, Data + Offset + Got, Count - Got, static_cast<off_t>(Offset + Got));
      if (Read <= 0) std::abort();
      Got += static_cast<std::size_t>(Read);
    }
    Counts[Piece] = CountSeparators(Data + Offset, Count, Classify);
  });
  ::munmap(Memory, Size);
  ::close(Fd);
  std::uint64_t Total = 0;
  for (std::uint64_t Count : Counts) Total += Count;
  return Total;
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

// Whole processes, each as it would be started on its own.
void BM_AseToXm_MeshferryProcess(benchmark::State& State) {
  const std::string Out = Folder() + "/process-out";
  std::filesystem::create_directories(Out);
  const std::vector<std::string> Command{MESHFERRY_PROGRAM, "ase2xm", "-q", "--overwrite", "-o", Out,
                                         Folder() + "/grid.ase"};
  for (auto _ : State) State.SetIterationTime(bench::SecondsOfRun(MESHFERRY_PROGRAM, Command));
  State.SetBytesProcessed(State.iterations() * AseBytes());
}

void BM_AseLoad_AssimpProcess(benchmark::State& State) {
  const std::string Self = bench::ThisProgram();
  const std::vector<std::string> Command{Self, "--run", "assimp", Folder()};
  for (auto _ : State) State.SetIterationTime(bench::SecondsOfRun(Self, Command));
  State.SetBytesProcessed(State.iterations() * AseBytes());
}

// Holds the process to the processor it runs on while it lives.
class TOnOneProcessor {
 public:
  TOnOneProcessor() {
    ::sched_getaffinity(0, sizeof Before_, &Before_);
    cpu_set_t One;
    CPU_ZERO(&One);
    CPU_SET(::sched_getcpu(), &One);
    ::sched_setaffinity(0, sizeof One, &One);
  }
  ~TOnOneProcessor() { ::sched_setaffinity(0, sizeof Before_, &Before_); }
  TOnOneProcessor(const TOnOneProcessor&) = delete;
  TOnOneProcessor& operator=(const TOnOneProcessor&) = delete;

 private:
  cpu_set_t Before_;
};

void BM_LargeAseParse(benchmark::State& State, TParse How) {
  std::optional<TOnOneProcessor> Held;
  if (How == TParse::OneCore || How == TParse::OneCoreRead) Held.emplace();
  TExecutor AllCores;
  for (auto _ : State) ParseLarge(How, AllCores);
  State.SetBytesProcessed(State.iterations() * LargeAseBytes());
}

// The floor of the large parse, on one core or on all.
void BM_LargeAseFloor(benchmark::State& State, TParse How) {
  std::optional<TOnOneProcessor> Held;
  if (How == TParse::OneCore) Held.emplace();
  TExecutor AllCores;
  TExecutor& Executor = How == TParse::OneCore ? SerialExecutor() : AllCores;
  for (auto _ : State) benchmark::DoNotOptimize(ReadAndScanFloor(Folder() + "/large.ase", Executor));
  State.SetBytesProcessed(State.iterations() * LargeAseBytes());
}

BENCHMARK(BM_AseToXm_Meshferry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AseLoad_Assimp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AseToXm_MeshferryProcess)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AseLoad_AssimpProcess)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_LargeAseParse, AllCores, TParse::AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LargeAseParse, AllCoresByteScan, TParse::AllCoresByteScan)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LargeAseParse, OneThread, TParse::OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LargeAseParse, AllCoresRead, TParse::AllCoresRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LargeAseFloor, AllCores, TParse::AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LargeAseParse, OneCore, TParse::OneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LargeAseParse, OneCoreRead, TParse::OneCoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LargeAseFloor, OneCore, TParse::OneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LargeAseParse, SequentialLists, TParse::Reference)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// --- peak memory, measured in a child process -------------------------------

int Probe(const std::string& What) {
  TAlwaysOverwrite Host;
  if (What == "meshferry") {
    std::filesystem::create_directories(Folder() + "/probe");
    ConvertAseToXm(Folder(), "grid.ase", Folder() + "/probe", Host);
  } else if (What == "assimp") {
    Assimp::Importer Importer;
    if (!Importer.ReadFile(Folder() + "/grid.ase", 0)) return 1;
  } else if (What == "large" || What == "parse") {
    TExecutor AllCores;
    ParseLarge(TParse::AllCores, AllCores);
  } else if (What == "floor") {
    TExecutor AllCores;
    benchmark::DoNotOptimize(ReadAndScanFloor(Folder() + "/large.ase", AllCores));
  }
  return 0;
}

// Peak resident KiB of this program run again with --probe What.
long ChildPeakKiB(const std::string& What) {
  std::string Report;
  return bench::ChildPeakKiB({"--probe", What, Folder()}, Report);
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
  // The lists of the large mesh as the document holds them: vertices and
  // texture vertices of 12 bytes, faces of 24 and texture faces of 12.
  const double Large = double(LargeAseBytes()) / 1024;
  const double Vertices = double(kLargeGridSide) * kLargeGridSide;
  const double Faces = 2.0 * (kLargeGridSide - 1) * (kLargeGridSide - 1);
  const double Lists = (Vertices * 24 + Faces * 36) / 1024;
  const long Parse = ChildPeakKiB("large");
  std::cout << "large ASE " << long(Large) << " KiB, its lists " << long(Lists) << " KiB\n"
            << "large parse peak " << Parse << " KiB: " << (Parse - Idle) / (Large + Lists)
            << " x (file + lists)\n";
}

}  // namespace

int main(int ArgCount, char** Arguments) {
  const bool Probing = ArgCount == 4 && std::strcmp(Arguments[1], "--probe") == 0;
  if (Probing || (ArgCount == 4 && std::strcmp(Arguments[1], "--run") == 0)) {
    Folder() = Arguments[3];
    const int Status = Probe(Arguments[2]);
    if (Probing) bench::PrintOwnPeak();
    return Status;
  }
  if (ArgCount >= 3 && std::strcmp(Arguments[1], "--inputs") == 0) {
    Folder() = Arguments[2];
    if (ArgCount == 3) WriteBenchAse();
    for (int Side = 3; Side < ArgCount; ++Side) WriteGridAse(std::atoi(Arguments[Side]));
    return 0;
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
