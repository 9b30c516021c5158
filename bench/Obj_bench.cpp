// OBJ both ways: writing the 65,536-vertex textured grid as OBJ text, the
// texture V's shortest form on its own, and reading a 31 MB editor-style
// export (three objects of 65,536 vertices with normals and quads, numbers
// of six decimals) into its XM meshes, against Assimp's OBJ importer
// loading the same file; our grid and the scene below merged, on one
// thread and on four (the text read in pieces); and as whole processes, the command line as a
// user starts it on our own grid and on a scene of 50 objects merged,
// against this program started again to do Assimp's import alone
// (--run assimp FILE).
//
//   build-bench/bench/bench_obj [--benchmark_repetitions=5]
//   TMPDIR=/dev/shm build-bench/bench/bench_obj   # the same on tmpfs

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "obj/ObjDocument.h"
#include "obj/ObjNumbers.h"
#include "obj/ObjToXm.h"
#include "obj/ObjWriter.h"
#include "platform/Executor.h"
#include "bench/WholeProcesses.h"
#include "samples/SampleMeshes.h"

namespace {

using namespace meshferry;

std::string Folder() {
  static const std::string Made = [] {
    std::string Template = (std::filesystem::temp_directory_path() / "meshferry-objbench-XXXXXX").string();
    if (!::mkdtemp(Template.data())) std::abort();
    return Template;
  }();
  return Made;
}

const xmmesh& Grid() {
  static const xmmesh Mesh = samples::MakeTexturedGrid(256);
  return Mesh;
}

// An editor's export of three grids: "%.6f" numbers, a normal a vertex,
// quads of v/vt/vn corners.
const std::string& ExportPath() {
  static const std::string Path = [] {
    const std::string Made = Folder() + "/export.obj";
    std::FILE* File = std::fopen(Made.c_str(), "wb");
    const int Side = 256;
    for (int Object = 0; Object < 3; ++Object) {
      std::fprintf(File, "o Grid.%03d\nusemtl Ground\ns 1\n", Object);
      const xmmesh& Mesh = Grid();
      for (const XmTexturedVertex& V : Mesh.TexturedVertices)
        std::fprintf(File, "v %.6f %.6f %.6f\n", double(V.X), double(V.Z) + Object * 10.0, double(V.Y));
      for (const XmTexturedVertex& V : Mesh.TexturedVertices)
        std::fprintf(File, "vt %.6f %.6f\n", double(V.U), 1.0 - double(V.V));
      for (const XmTexturedVertex& V : Mesh.TexturedVertices)
        std::fprintf(File, "vn %.4f %.4f %.4f\n", 0.1 * double(V.Z), 0.9950, -0.05 * double(V.Z));
      const int First = Object * Side * Side + 1;
      for (int Row = 0; Row + 1 < Side; ++Row)
        for (int Column = 0; Column + 1 < Side; ++Column) {
          const int A = First + Row * Side + Column, B = A + 1, C = A + Side + 1, D = A + Side;
          std::fprintf(File, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", A, A, A, B, B, B, C, C, C, D, D, D);
        }
    }
    std::fclose(File);
    return Made;
  }();
  return Path;
}

// Fifty grids of 36 x 36 vertices as an editor exports a scene: an object
// each, moved apart, with v/vt/vn triangles; 64,800 vertices merged.
const std::string& ScenePath() {
  static const std::string Path = [] {
    const std::string Made = Folder() + "/scene.obj";
    std::FILE* File = std::fopen(Made.c_str(), "wb");
    const xmmesh Part = samples::MakeTexturedGrid(36);
    const std::size_t Count = Part.TexturedVertices.size();
    for (int Object = 0; Object < 50; ++Object) {
      std::fprintf(File, "o part%d\n", Object);
      for (const XmTexturedVertex& V : Part.TexturedVertices)
        std::fprintf(File, "v %.6f %.6f %.6f\n", double(V.X) + Object, double(V.Y), double(V.Z));
      for (const XmTexturedVertex& V : Part.TexturedVertices)
        std::fprintf(File, "vt %.6f %.6f\n", double(V.U), 1.0 - double(V.V));
      std::fprintf(File, "vn 0.0000 1.0000 0.0000\n");
      const std::size_t First = std::size_t(Object) * Count + 1;
      for (std::size_t I = 0; I + 2 < Part.Indices.size(); I += 3) {
        const std::size_t A = First + Part.Indices[I], B = First + Part.Indices[I + 1], C = First + Part.Indices[I + 2];
        std::fprintf(File, "f %zu/%zu/%d %zu/%zu/%d %zu/%zu/%d\n", A, A, Object + 1, B, B, Object + 1, C, C,
                     Object + 1);
      }
    }
    std::fclose(File);
    return Made;
  }();
  return Path;
}

const std::string& OwnGridPath() {
  static const std::string Path = [] {
    const std::string Made = Folder() + "/own.obj";
    WriteObjFile(Made, Grid(), "grid");
    return Made;
  }();
  return Path;
}

void BM_WriteObj_Grid(benchmark::State& State) {
  const std::string Path = Folder() + "/grid.obj";
  for (auto _ : State) WriteObjFile(Path, Grid(), "grid");
  State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(std::filesystem::file_size(Path)));
}

void BM_TextureV(benchmark::State& State) {
  const xmmesh& Mesh = Grid();
  char Buffer[kMaxObjNumberText];
  std::size_t Bytes = 0;
  for (auto _ : State)
    for (const XmTexturedVertex& V : Mesh.TexturedVertices) {
      Bytes += std::size_t(AppendTextureV(Buffer, V.V) - Buffer);
      benchmark::DoNotOptimize(Buffer);
    }
  State.SetItemsProcessed(std::int64_t(State.iterations()) * std::int64_t(Mesh.TexturedVertices.size()));
  benchmark::DoNotOptimize(Bytes);
}

void BM_ReadObj_Export(benchmark::State& State) {
  const std::string& Path = ExportPath();
  for (auto _ : State) {
    const TObjDocument Document = LoadObjFile(Path);
    for (std::size_t I = 0; I < Document.Objects.size(); ++I) benchmark::DoNotOptimize(BuildObjXmMesh(Document, I));
  }
  State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(std::filesystem::file_size(Path)));
}

void BM_ReadObj_OurOwn(benchmark::State& State) {
  const std::string& Path = OwnGridPath();
  for (auto _ : State) benchmark::DoNotOptimize(BuildObjXmMesh(LoadObjFile(Path), 0));
  State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(std::filesystem::file_size(Path)));
}

// The same on four threads, as a batch of one file runs it: the text read
// in pieces.
void BM_ReadObj_OurOwn_FourThreads(benchmark::State& State) {
  const std::string& Path = OwnGridPath();
  TExecutor Executor(3);
  for (auto _ : State) benchmark::DoNotOptimize(BuildObjXmMesh(LoadObjFile(Path, Executor), 0));
  State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(std::filesystem::file_size(Path)));
}

// The scene of 50 objects merged, on one thread and on four.
void ReadSceneMerged(benchmark::State& State, TExecutor& Executor) {
  const std::string& Path = ScenePath();
  for (auto _ : State) benchmark::DoNotOptimize(BuildMergedObjXmMesh(LoadObjFile(Path, Executor)));
  State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(std::filesystem::file_size(Path)));
}

void BM_ReadObj_SceneMerged(benchmark::State& State) { ReadSceneMerged(State, SerialExecutor()); }

void BM_ReadObj_SceneMerged_FourThreads(benchmark::State& State) {
  TExecutor Executor(3);
  ReadSceneMerged(State, Executor);
}

void AssimpReads(benchmark::State& State, const std::string& Path) {
  for (auto _ : State) {
    Assimp::Importer Importer;
    const aiScene* Scene = Importer.ReadFile(Path, 0);
    if (!Scene) State.SkipWithError("Assimp could not read the file");
    benchmark::DoNotOptimize(Scene);
  }
  State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(std::filesystem::file_size(Path)));
}

void BM_ReadObj_Export_Assimp(benchmark::State& State) { AssimpReads(State, ExportPath()); }

void BM_ReadObj_OurOwn_Assimp(benchmark::State& State) { AssimpReads(State, OwnGridPath()); }

void BM_ReadObj_Scene_Assimp(benchmark::State& State) { AssimpReads(State, ScenePath()); }

// --- whole processes ---------------------------------------------------------

void MeshferryProcess(benchmark::State& State, const std::vector<std::string>& Command, const std::string& Input) {
  bench::TimeConversionRuns(State, MESHFERRY_PROGRAM, Command, Folder() + "/process-out", Input);
}

void AssimpProcess(benchmark::State& State, const std::string& Input) { bench::TimeSelfRuns(State, "assimp", Input); }

void BM_ObjToXm_GridProcess(benchmark::State& State) { MeshferryProcess(State, {"obj2xm"}, OwnGridPath()); }
void BM_ObjLoad_Grid_AssimpProcess(benchmark::State& State) { AssimpProcess(State, OwnGridPath()); }
void BM_ObjToXm_SceneMergedProcess(benchmark::State& State) {
  MeshferryProcess(State, {"obj2xm", "--merge"}, ScenePath());
}
void BM_ObjLoad_Scene_AssimpProcess(benchmark::State& State) { AssimpProcess(State, ScenePath()); }

}  // namespace

BENCHMARK(BM_WriteObj_Grid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadObj_Export)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadObj_OurOwn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadObj_OurOwn_FourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadObj_SceneMerged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadObj_SceneMerged_FourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadObj_Scene_Assimp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadObj_Export_Assimp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadObj_OurOwn_Assimp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ObjToXm_GridProcess)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ObjLoad_Grid_AssimpProcess)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ObjToXm_SceneMergedProcess)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ObjLoad_Scene_AssimpProcess)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
  // Assimp's import alone, as a process of its own.
  if (argc == 4 && std::string_view(argv[1]) == "--run" && std::string_view(argv[2]) == "assimp") {
    Assimp::Importer Importer;
    return Importer.ReadFile(argv[3], 0) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
