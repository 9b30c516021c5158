// OBJ both ways: writing the 65,536-vertex textured grid as OBJ text, the
// texture V's shortest form on its own, and reading a 31 MB editor-style
// export (three objects of 65,536 vertices with normals and quads, numbers
// of six decimals) into its XM meshes, against Assimp's OBJ importer
// loading the same file.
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

#include "obj/ObjDocument.h"
#include "obj/ObjNumbers.h"
#include "obj/ObjToXm.h"
#include "obj/ObjWriter.h"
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
  const std::string Path = Folder() + "/own.obj";
  WriteObjFile(Path, Grid(), "grid");
  for (auto _ : State) benchmark::DoNotOptimize(BuildObjXmMesh(LoadObjFile(Path), 0));
  State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(std::filesystem::file_size(Path)));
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

void BM_ReadObj_OurOwn_Assimp(benchmark::State& State) {
  const std::string Path = Folder() + "/own.obj";
  WriteObjFile(Path, Grid(), "grid");
  AssimpReads(State, Path);
}

}  // namespace

BENCHMARK(BM_WriteObj_Grid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadObj_Export)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadObj_OurOwn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadObj_Export_Assimp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadObj_OurOwn_Assimp)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
