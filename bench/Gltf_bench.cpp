// glTF and XM, both ways, on the 65,536-vertex textured grid and on a scene
// of 50 objects merged, against Assimp's glTF importer loading the same file
// with no post-processing (ReadFile(path, 0)); and XM to .glb against writing
// the same bytes with write and fdatasync. Each both in this process and as
// whole processes: the command line as a user starts it, against this
// program started again to do Assimp's import alone (--run assimp FILE), and
// against `dd conv=fdatasync` of the same bytes.
//
//   build-bench/bench/bench_gltf [--benchmark_repetitions=5]

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <string_view>

#include "bench/Processes.h"
#include "bench/WholeProcesses.h"
#include "gltf/GltfDocument.h"
#include "gltf/GltfWriter.h"
#include "samples/SampleMeshes.h"
#include "support/GltfFixtures.h"
#include "xm/XmWriter.h"

namespace {

using namespace meshferry;
using testing::TGltfBuilder;

constexpr int kGridSide = 256;   // 65,536 vertices, the most an XM indexes
constexpr int kObjects = 50;     // of 36 x 36 vertices each: 64,800 merged
constexpr int kObjectSide = 36;

std::string& Folder() {
  static std::string Path;
  return Path;
}

std::string GridGlb() { return Folder() + "/grid.glb"; }
std::string GridXm() { return Folder() + "/grid.xm"; }
std::string SceneGlb() { return Folder() + "/scene.glb"; }

std::int64_t SizeOf(const std::string& Path) { return std::int64_t(std::filesystem::file_size(Path)); }

// Fifty grids, each its own node and mesh with a transform, as an editor
// exports a scene: no XM extras, no Attrib attribute.
std::string SceneOfObjects() {
  TGltfBuilder B;
  const xmmesh Grid = samples::MakeTexturedGrid(kObjectSide);
  std::vector<float> Positions, TexCoords;
  for (const XmTexturedVertex& V : Grid.TexturedVertices) {
    Positions.insert(Positions.end(), {V.X, V.Y, V.Z});
    TexCoords.insert(TexCoords.end(), {V.U, V.V});
  }
  for (int Object = 0; Object < kObjects; ++Object) {
    const int Position = B.Floats(Positions, 3), Uv = B.Floats(TexCoords, 2);
    const int Indices = B.Data(Grid.Indices, TGltfBuilder::kUnsignedShort, 1, "SCALAR");
    B.Mesh(TGltfBuilder::TJson::array(
        {{{"attributes", {{"POSITION", Position}, {"TEXCOORD_0", Uv}}}, {"indices", Indices}}}));
    B.Add("nodes", {{"name", "part" + std::to_string(Object)}, {"mesh", Object}, {"translation", {Object, 0, 0}}});
  }
  std::vector<int> Roots(kObjects);
  std::iota(Roots.begin(), Roots.end(), 0);
  B.Scene(Roots);
  return B.Glb();
}

void WriteBenchFiles() {
  WriteXmFile(GridXm(), samples::MakeTexturedGrid(kGridSide));
  testing::WriteBytes(GridGlb(), GlbBytes(samples::MakeTexturedGrid(kGridSide), "grid"));
  testing::WriteBytes(SceneGlb(), SceneOfObjects());
}

void ConvertToXm(const std::string& Path, bool Merge) {
  const TGltfDocument Document = TGltfDocument::Load(Path);
  std::vector<std::size_t> Chosen(Merge ? Document.Objects().size() : 1);
  std::iota(Chosen.begin(), Chosen.end(), std::size_t{0});
  WriteXmFile(Folder() + "/out.xm", Document.BuildXmMesh(Chosen));
}

void AssimpLoad(benchmark::State& State, const std::string& Path) {
  Assimp::Importer Importer;
  const aiScene* Scene = Importer.ReadFile(Path, 0);
  if (!Scene) State.SkipWithError(Importer.GetErrorString());
  benchmark::DoNotOptimize(Scene);
}

void BM_GltfToXm_Grid(benchmark::State& State) {
  for (auto _ : State) ConvertToXm(GridGlb(), false);
  State.SetBytesProcessed(State.iterations() * SizeOf(GridGlb()));
}

// The document read and the mesh built, nothing written: what Assimp's
// import does.
void BM_GltfLoad_Grid(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(TGltfDocument::Load(GridGlb()).BuildXmMesh(0));
  State.SetBytesProcessed(State.iterations() * SizeOf(GridGlb()));
}

void BM_GltfLoad_Grid_Assimp(benchmark::State& State) {
  for (auto _ : State) AssimpLoad(State, GridGlb());
  State.SetBytesProcessed(State.iterations() * SizeOf(GridGlb()));
}

void BM_GltfToXm_SceneMerged(benchmark::State& State) {
  for (auto _ : State) ConvertToXm(SceneGlb(), true);
  State.SetBytesProcessed(State.iterations() * SizeOf(SceneGlb()));
}

// The document read and the 50 objects merged, nothing written.
void BM_GltfLoad_SceneMerged(benchmark::State& State) {
  for (auto _ : State) {
    const TGltfDocument Document = TGltfDocument::Load(SceneGlb());
    std::vector<std::size_t> Chosen(Document.Objects().size());
    std::iota(Chosen.begin(), Chosen.end(), std::size_t{0});
    benchmark::DoNotOptimize(Document.BuildXmMesh(Chosen));
  }
  State.SetBytesProcessed(State.iterations() * SizeOf(SceneGlb()));
}

void BM_GltfLoad_Scene_Assimp(benchmark::State& State) {
  for (auto _ : State) AssimpLoad(State, SceneGlb());
  State.SetBytesProcessed(State.iterations() * SizeOf(SceneGlb()));
}

// The writer as a direction runs it: made in a temporary, flushed and put
// in place.
void BM_XmToGlb_Grid(benchmark::State& State) {
  const xmmesh Grid = samples::MakeTexturedGrid(kGridSide);
  for (auto _ : State) CommitFile(*MakeGlbFile(Folder() + "/written.glb", Grid), {});
  State.SetBytesProcessed(State.iterations() * SizeOf(GridGlb()));
}

// The same bytes written and flushed, as dd conv=fdatasync does.
void BM_SameBytesFdatasync(benchmark::State& State) {
  const std::string Bytes = GlbBytes(samples::MakeTexturedGrid(kGridSide), "grid");
  for (auto _ : State) {
    const int File = ::open((Folder() + "/copy.glb").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (File < 0 || ::write(File, Bytes.data(), Bytes.size()) != ssize_t(Bytes.size()) || ::fdatasync(File) != 0)
      State.SkipWithError("cannot write the copy");
    ::close(File);
  }
  State.SetBytesProcessed(State.iterations() * std::int64_t(Bytes.size()));
}

void BM_DdFdatasyncProcess(benchmark::State& State) {
  const std::vector<std::string> Command{"dd", "if=" + GridGlb(), "of=" + Folder() + "/dd.glb", "bs=1M",
                                         "conv=fdatasync", "status=none"};
  for (auto _ : State) State.SetIterationTime(bench::SecondsOfRun("/usr/bin/dd", Command));
  State.SetBytesProcessed(State.iterations() * SizeOf(GridGlb()));
}

// --- whole processes ---------------------------------------------------------

void MeshferryProcess(benchmark::State& State, const std::vector<std::string>& Command, const std::string& Input) {
  bench::TimeConversionRuns(State, MESHFERRY_PROGRAM, Command, Folder() + "/process-out", Input);
}

void AssimpProcess(benchmark::State& State, const std::string& Input) { bench::TimeSelfRuns(State, "assimp", Input); }

void BM_GltfToXm_GridProcess(benchmark::State& State) { MeshferryProcess(State, {"gltf2xm"}, GridGlb()); }
void BM_GltfLoad_Grid_AssimpProcess(benchmark::State& State) { AssimpProcess(State, GridGlb()); }
void BM_GltfToXm_SceneMergedProcess(benchmark::State& State) {
  MeshferryProcess(State, {"gltf2xm", "--merge"}, SceneGlb());
}
void BM_GltfLoad_Scene_AssimpProcess(benchmark::State& State) { AssimpProcess(State, SceneGlb()); }
void BM_XmToGlb_GridProcess(benchmark::State& State) { MeshferryProcess(State, {"xm2gltf"}, GridXm()); }

BENCHMARK(BM_GltfToXm_Grid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GltfLoad_Grid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GltfLoad_Grid_Assimp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GltfToXm_SceneMerged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GltfLoad_SceneMerged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GltfLoad_Scene_Assimp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmToGlb_Grid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SameBytesFdatasync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DdFdatasyncProcess)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_GltfToXm_GridProcess)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_GltfLoad_Grid_AssimpProcess)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_GltfToXm_SceneMergedProcess)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_GltfLoad_Scene_AssimpProcess)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_XmToGlb_GridProcess)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  // Assimp's import alone, as a process of its own.
  if (argc == 4 && std::string_view(argv[1]) == "--run" && std::string_view(argv[2]) == "assimp") {
    Assimp::Importer Importer;
    return Importer.ReadFile(argv[3], 0) ? 0 : 1;
  }
  std::string Template = (std::filesystem::temp_directory_path() / "meshferry-bench-XXXXXX").string();
  if (!::mkdtemp(Template.data())) return 1;
  Folder() = Template;
  WriteBenchFiles();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
