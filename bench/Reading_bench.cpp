// Reading ASE files into memory of their own, against mapping them (the
// reference: as fast or faster, but a file cut short while it is read ends
// the process with SIGBUS), and the peak memory of the "ASE to XM" job on a
// table of hostile inputs, each run in a fresh process of its own.
//
//   build-bench/bench/bench_reading [--benchmark_repetitions=5]
//
// The table prints each input's size, the job's peak resident memory, the
// bound it must keep (twice the input's size plus 64 MiB) and the job's
// message; the program exits with 1 when an input went beyond its bound.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "ase/ASE.h"
#include "bench/BenchHost.h"
#include "bench/Processes.h"
#include "convert/AseToXm.h"
#include "convert/XmToAse.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "samples/SampleMeshes.h"
#include "xm/XmWriter.h"

namespace {

using namespace meshferry;

using bench::TAlwaysOverwrite;

std::string& Folder() {
  static std::string Path;
  return Path;
}

// Textured grids written by our own XM to ASE: about 37 MB and 180 MB.
constexpr int kGridSides[] = {360, 800};

std::string GridName(int Side) { return "grid" + std::to_string(Side); }

void WriteGrids() {
  TAlwaysOverwrite Host;
  for (int Side : kGridSides) {
    WriteXmFile(Folder() + "/" + GridName(Side) + ".xm", samples::MakeTexturedGrid(Side));
    ConvertXmToAse(Folder(), GridName(Side) + ".xm", Folder(), Host);
  }
}

std::int64_t SizeOf(const std::string& Path) { return std::int64_t(std::filesystem::file_size(Path)); }

// The reference: the file mapped and its pages loaded at once.
class TMappedFile {
 public:
  explicit TMappedFile(const std::string& Path) {
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat Info;
    ::fstat(Fd, &Info);
    Size_ = std::size_t(Info.st_size);
    Data_ = static_cast<const char*>(::mmap(nullptr, Size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, Fd, 0));
    ::close(Fd);
  }
  ~TMappedFile() { ::munmap(const_cast<char*>(Data_), Size_); }
  std::string_view View() const { return {Data_, Size_}; }

 private:
  const char* Data_;
  std::size_t Size_;
};

// Both look at every byte, as the token stream's search for a NUL does.
void BM_Contents_Read(benchmark::State& State, int Side) {
  const std::string Path = Folder() + "/" + GridName(Side) + ".ase";
  for (auto _ : State) {
    const TFileContents Contents(Path, UINT64_MAX, UINT64_MAX, nullptr, bench::Cores());
    benchmark::DoNotOptimize(std::memchr(Contents.View().data(), 0, Contents.View().size()));
  }
  State.SetBytesProcessed(State.iterations() * SizeOf(Path));
}

void BM_Contents_MappedReference(benchmark::State& State, int Side) {
  const std::string Path = Folder() + "/" + GridName(Side) + ".ase";
  for (auto _ : State) {
    const TMappedFile Mapped(Path);
    benchmark::DoNotOptimize(std::memchr(Mapped.View().data(), 0, Mapped.View().size()));
  }
  State.SetBytesProcessed(State.iterations() * SizeOf(Path));
}

// The whole ASE load, as the job does it, against the same parse over a mapping.
void BM_AseLoad_Read(benchmark::State& State, int Side) {
  const std::string Path = Folder() + "/" + GridName(Side) + ".ase";
  TExecutor AllCores;
  for (auto _ : State) {
    TASEFile Document;
    Document.LoadFromFile(Path, TReadOptions{.Executor = &AllCores});
    benchmark::DoNotOptimize(Document.GeomObjects.data());
  }
  State.SetBytesProcessed(State.iterations() * SizeOf(Path));
}

void BM_AseLoad_MappedReference(benchmark::State& State, int Side) {
  const std::string Path = Folder() + "/" + GridName(Side) + ".ase";
  TExecutor AllCores;
  for (auto _ : State) {
    const TMappedFile Mapped(Path);
    TASEFile Document;
    Document.LoadFromBytes(Mapped.View(), TReadOptions{.Executor = &AllCores});
    benchmark::DoNotOptimize(Document.GeomObjects.data());
  }
  State.SetBytesProcessed(State.iterations() * SizeOf(Path));
}

BENCHMARK_CAPTURE(BM_Contents_Read, 37MB, 360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Contents_MappedReference, 37MB, 360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Contents_Read, 180MB, 800)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Contents_MappedReference, 180MB, 800)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AseLoad_Read, 37MB, 360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AseLoad_MappedReference, 37MB, 360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AseLoad_Read, 180MB, 800)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AseLoad_MappedReference, 180MB, 800)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- hostile inputs ----------------------------------------------------------

constexpr std::size_t kHostileBytes = 200u << 20;

// Writes Head, then Fill repeated until the file is about kHostileBytes
// long, then Tail.
void WriteHostile(const std::string& Name, const std::string& Head, const std::string& Fill, const std::string& Tail) {
  std::ofstream Out(Folder() + "/" + Name, std::ios::binary);
  Out << Head;
  std::string Block;
  while (Block.size() < (1u << 20)) Block += Fill;
  for (std::size_t Written = Head.size(); Written + Block.size() <= kHostileBytes; Written += Block.size()) Out << Block;
  Out << Tail;
}

struct THostile {
  const char* Name;
  void (*Make)(const std::string& Name);
};

const std::string kMeshHead = "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*NODE_NAME \"Hostile\"\n*MESH {\n";

const THostile kHostiles[] = {
    {"sparse-face-index",
     [](const std::string& Name) {
       WriteHostile(Name, kMeshHead + "*MESH_NUMFACES 1\n*MESH_FACE_LIST {\n*MESH_FACE 200000000: A: 0 B: 1 C: 2 AB: 1 "
                                      "BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0\n}\n",
                    "                ", "}\n}\n");
     }},
    {"huge-declared-counts",
     [](const std::string& Name) {
       WriteHostile(Name, kMeshHead + "*MESH_NUMVERTEX 2147483647\n*MESH_NUMFACES 2147483647\n*MESH_VERTEX_LIST {\n",
                    "*MESH_VERTEX 0 1 2 3\n", "}\n}\n}\n");
     }},
    {"negative-counts",
     [](const std::string& Name) {
       WriteHostile(Name, kMeshHead + "*MESH_NUMVERTEX -2147483648\n*MESH_NUMFACES -1\n", "        ", "}\n}\n");
     }},
    {"deep-nesting",
     [](const std::string& Name) {
       WriteHostile(Name, "*MATERIAL_LIST {\n*MATERIAL_COUNT 1\n*MATERIAL 0 {\n", "*SUBMATERIAL 0 {\n", "\n");
     }},
    {"deep-unknown-blocks", [](const std::string& Name) { WriteHostile(Name, "*GEOMOBJECT {\n", "{ ", "\n"); }},
    {"long-token", [](const std::string& Name) { WriteHostile(Name, "*GEOMOBJECT {\n*NODE_NAME ", "aaaaaaaa", "\n"); }},
    {"long-quoted-name",
     [](const std::string& Name) {
       WriteHostile(Name, "*GEOMOBJECT {\n*NODE_NAME \"", "ab ", "\"\n*MESH {\n*MESH_NUMVERTEX 0\n}\n}\n");
     }},
    {"dense-texture-vertices",
     [](const std::string& Name) {
       // The densest real list: 12 bytes of memory for every 19 of text.
       std::ofstream Out(Folder() + "/" + Name, std::ios::binary);
       Out << kMeshHead << "*MESH_TVERTLIST {\n";
       for (std::size_t I = 0, Written = 0; Written < kHostileBytes; ++I) {
         const std::string Line = "*MESH_TVERT " + std::to_string(I) + " 0 0 0\n";
         Out << Line;
         Written += Line.size();
       }
       Out << "}\n}\n}\n";
     }},
};

int Probe(const std::string& Path) {
  TAlwaysOverwrite Host;
  const std::string Out = Folder() + "/out";
  std::filesystem::create_directories(Out);
  const std::filesystem::path Source(Path);
  try {
    ConvertAseToXm(Source.parent_path().string(), Source.filename().string(), Out, Host);
    std::cout << "converted";
  } catch (const std::exception& Failure) {
    std::cout << std::string(Failure.what()).substr(0, 100);
  }
  return 0;
}

// Peak resident KiB of this program run again with --probe Path; the probe's
// report goes to Report.
long ChildPeakKiB(const std::string& Path, std::string& Report) {
  return bench::ChildPeakKiB({"--probe", Path, Folder()}, Report);
}

// False when an input went beyond its bound.
bool ReportHostilePeaks() {
  std::cout << "Peak memory of the ASE to XM job, each input in a fresh process (MiB):\n";
  std::string Ignored;
  const double Idle = double(ChildPeakKiB("/nonexistent/idle.ase", Ignored)) / 1024;
  std::cout << "  idle process " << Idle << "\n";
  bool Within = true;
  auto Row = [&](const std::string& Name, const std::string& Path, double InputMiB) {
    std::string Report;
    const double Peak = double(ChildPeakKiB(Path, Report)) / 1024;
    const double Bound = 2 * InputMiB + 64;
    std::cout << "  " << Name << ": input " << InputMiB << ", peak " << Peak << ", bound " << Bound
              << (Peak <= Bound ? " (within)" : " (BEYOND)") << ": " << Report << "\n";
    Within = Within && Peak > 0 && Peak <= Bound;
  };
  for (const THostile& Hostile : kHostiles) {
    const std::string Name = std::string(Hostile.Name) + ".ase";
    Hostile.Make(Name);
    Row(Hostile.Name, Folder() + "/" + Name, double(SizeOf(Folder() + "/" + Name)) / (1 << 20));
    std::filesystem::remove(Folder() + "/" + Name);
  }
  // A stream has no size: it is read up to the text limit and refused.
  Row("/dev/zero (a stream, read to the 2 GiB text limit)", "/dev/zero", 2048);
  return Within;
}

}  // namespace

int main(int ArgCount, char** Arguments) {
  if (ArgCount == 4 && std::strcmp(Arguments[1], "--probe") == 0) {
    Folder() = Arguments[3];
    const int Status = Probe(Arguments[2]);
    bench::PrintOwnPeak();
    return Status;
  }
  std::string Template = (std::filesystem::temp_directory_path() / "meshferry-bench-XXXXXX").string();
  if (!::mkdtemp(Template.data())) return 1;
  Folder() = Template;
  const bool Within = ReportHostilePeaks();
  WriteGrids();
  benchmark::Initialize(&ArgCount, Arguments);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return Within ? 0 : 1;
}
