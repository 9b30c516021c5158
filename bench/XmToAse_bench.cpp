// XM to ASE on a textured mesh of over a million vertices: our writer (lists
// formatted on its share of one worker per core, on shares of 2, 3, 4 and
// all of them, and on one thread) against a plain stdio writer of the same
// lines and against copying the same bytes with dd conv=fdatasync; and the
// whole job (load + write).
//
//   build-bench/bench/bench_xm2ase [--benchmark_repetitions=5]
//   TMPDIR=/dev/shm build-bench/bench/bench_xm2ase   # the same on tmpfs
//
// Before the benchmarks it prints the writer's peak memory beyond the loaded
// mesh (the text is streamed out, so this stays small however big the mesh).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "ase/AseWriter.h"
#include "bench/BenchHost.h"
#include "convert/XmToAse.h"
#include "samples/SampleMeshes.h"
#include "xm/XmReader.h"
#include "xm/XmWriter.h"

namespace {

using namespace meshferry;

constexpr int kGridSide = 1024;  // 1,048,576 vertices, 2,093,058 triangles

using bench::TAlwaysOverwrite;

const xmmesh& BenchMesh() {
  static const xmmesh Mesh = samples::MakeTexturedGrid(kGridSide);
  return Mesh;
}

std::string BenchFolder() {
  static const std::string Folder = [] {
    std::string Template = (std::filesystem::temp_directory_path() / "meshferry-bench-XXXXXX").string();
    if (!::mkdtemp(Template.data())) std::abort();
    return Template;
  }();
  return Folder;
}

// The baseline: the same lines, written the obvious way with fprintf.
void WriteWithFprintf(const std::string& Path, const xmmesh& Mesh) {
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  const XmHeader& H = Mesh.Header;
  const int Faces = H.IndexCount / 3;
  std::fputs("*3DSMAX_ASCIIEXPORT\t200\r\n", File);  // the fixed head, abridged: same cost class
  std::fprintf(File, "\t\t*MESH_NUMVERTEX %d\r\n\t\t*MESH_NUMFACES  %d\r\n\t\t*MESH_VERTEX_LIST {\r\n", H.VertexCount, Faces);
  for (int I = 0; I < H.VertexCount; ++I) {
    const XmTexturedVertex& V = Mesh.TexturedVertices[std::size_t(I)];
    std::fprintf(File, "\t\t\t*MESH_VERTEX    %d %.15g %.15g %.15g\r\n", I, double(V.X), double(V.Y), double(V.Z));
  }
  std::fputs("\t\t}\r\n\t\t*MESH_FACE_LIST {\r\n", File);
  for (int I = 0; I < Faces; ++I)
    std::fprintf(File,
                 "\t\t\t*MESH_FACE    %d:    A:    %d B:    %d c:    %d AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 "
                 "\t*MESH_MTLID 1\r\n",
                 I, Mesh.Indices[3 * std::size_t(I)], Mesh.Indices[3 * std::size_t(I) + 1],
                 Mesh.Indices[3 * std::size_t(I) + 2]);
  std::fprintf(File, "\t\t}\r\n\t\t*MESH_NUMTVERTEX %d\r\n*MESH_TVERTLIST {\r\n", H.VertexCount);
  for (int I = 0; I < H.VertexCount; ++I) {
    const XmTexturedVertex& V = Mesh.TexturedVertices[std::size_t(I)];
    std::fprintf(File, "\t\t\t*MESH_TVERT %d %.15g %.15g 0\r\n", I, double(V.U), double(V.V));
  }
  std::fprintf(File, "\t\t}\r\n\t\t*MESH_NUMTVFACES %d\r\n\t\t*MESH_TFACELIST {\r\n", Faces);
  for (int I = 0; I < Faces; ++I)
    std::fprintf(File, "\t\t\t*MESH_TFACE    %d  %d  %d  %d\r\n", I, Mesh.Indices[3 * std::size_t(I)],
                 Mesh.Indices[3 * std::size_t(I) + 1], Mesh.Indices[3 * std::size_t(I) + 2]);
  std::fputs("\t\t}\r\n\t}\r\n}\r\n", File);
  std::fclose(File);
}

std::int64_t FileBytes(const std::string& Path) { return std::int64_t(std::filesystem::file_size(Path)); }

void BM_WriteAse_Meshferry(benchmark::State& State) {
  const std::string Path = BenchFolder() + "/ours.ase";
  TAlwaysOverwrite Host;
  for (auto _ : State) benchmark::DoNotOptimize(SaveasASEfile(Path, BenchMesh(), Host));
  State.SetBytesProcessed(State.iterations() * FileBytes(Path));
}

void BM_WriteAse_MeshferryOneThread(benchmark::State& State) {
  const std::string Path = BenchFolder() + "/ours-one-thread.ase";
  for (auto _ : State) WriteAseFile(Path, BenchMesh(), {}, {&SerialExecutor(), 1, 1 << 14});
  State.SetBytesProcessed(State.iterations() * FileBytes(Path));
}

// The writer's share of the workers (the argument; 0: all of them), which
// its default was chosen by.
void BM_WriteAse_MeshferryShare(benchmark::State& State) {
  const std::string Path = BenchFolder() + "/ours-share.ase";
  const auto Share = static_cast<unsigned>(State.range(0));
  TAseWriterOptions Options;
  Options.Executor = &bench::Cores();
  Options.Threads = Share == 0 ? bench::Cores().Workers() : Share;
  for (auto _ : State) WriteAseFile(Path, BenchMesh(), {}, Options);
  State.SetBytesProcessed(State.iterations() * FileBytes(Path));
}

// The floor: the bytes of our file, already in memory (the page cache),
// copied to a new file and flushed to disk.
void BM_CopySameBytes_DdFdatasync(benchmark::State& State) {
  const std::string Source = BenchFolder() + "/ours.ase";
  if (!std::filesystem::exists(Source)) WriteAseFile(Source, BenchMesh());
  const std::string Command =
      "dd if=" + Source + " of=" + BenchFolder() + "/dd-copy.ase bs=4M conv=fdatasync status=none";
  for (auto _ : State)
    if (std::system(Command.c_str()) != 0) State.SkipWithError("dd failed");
  State.SetBytesProcessed(State.iterations() * FileBytes(Source));
}

void BM_WriteAse_FprintfBaseline(benchmark::State& State) {
  const std::string Path = BenchFolder() + "/baseline.ase";
  for (auto _ : State) WriteWithFprintf(Path, BenchMesh());
  State.SetBytesProcessed(State.iterations() * FileBytes(Path));
}

void BM_ConvertXmToAse_WholeJob(benchmark::State& State) {
  WriteXmFile(BenchFolder() + "/grid.xm", BenchMesh());
  TAlwaysOverwrite Host;
  for (auto _ : State) ConvertXmToAse(BenchFolder(), "grid.xm", BenchFolder(), Host);
  State.SetBytesProcessed(State.iterations() * FileBytes(BenchFolder() + "/grid.ase"));
}

BENCHMARK(BM_WriteAse_Meshferry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteAse_MeshferryOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteAse_MeshferryShare)->Arg(2)->Arg(3)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteAse_FprintfBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopySameBytes_DdFdatasync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertXmToAse_WholeJob)->Unit(benchmark::kMillisecond)->UseRealTime();

long PeakResidentKiB() {
  struct rusage Usage;
  ::getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss;
}

// Peak memory of one write beyond what the process held with the mesh loaded.
void ReportWriterMemory() {
  const xmmesh& Mesh = BenchMesh();
  const long Before = PeakResidentKiB();
  TAlwaysOverwrite Host;
  SaveasASEfile(BenchFolder() + "/memory.ase", Mesh, Host);
  const long After = PeakResidentKiB();
  std::cout << "vertices " << Mesh.Header.VertexCount << ", faces " << Mesh.Header.IndexCount / 3 << ", ASE "
            << FileBytes(BenchFolder() + "/memory.ase") / (1 << 20) << " MiB\n"
            << "writer peak memory beyond the loaded mesh: " << (After - Before) << " KiB\n";
}

}  // namespace

int main(int ArgCount, char** Arguments) {
  ReportWriterMemory();
  benchmark::Initialize(&ArgCount, Arguments);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(BenchFolder());
  return 0;
}
