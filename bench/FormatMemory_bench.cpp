// Peak memory and time of the OBJ and glTF readers on hostile inputs, made
// of lines or JSON values of a few bytes that each ask for tens of bytes of
// records (tiny faces, a polygon of millions of corners, one-character
// positions, empty objects, made-up statements, concave faces of a thousand
// corners; huge JSON arrays, many tiny nodes and accessors, long chains of
// children, a large data URI), and on an ordinary textured grid. Each input
// is read and converted (every object merged into one XM mesh) in a fresh
// process of its own (this program started again with --probe), which
// reports its own peak, so nothing the benchmark holds is counted. The
// figures are counters against the promise: at most twice the input plus
// 64 MiB, in time roughly in proportion to the input.
//
//   build-bench/bench/bench_format_memory [--benchmark_filter=obj]
//
// The inputs are generated into a temporary folder and removed at the end.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "bench/InputFiles.h"
#include "bench/Processes.h"
#include "gltf/GltfDocument.h"
#include "gltf/GltfWriter.h"
#include "obj/ObjDocument.h"
#include "obj/ObjToXm.h"
#include "obj/ObjWriter.h"
#include "platform/Error.h"
#include "platform/Executor.h"
#include "samples/SampleMeshes.h"
#include "xm/XmWriter.h"

namespace {

using namespace meshferry;
using namespace meshferry::bench;

constexpr int kGridSide = 256;  // 65,536 vertices, the most an XM indexes

const char* const kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// A star of Corners corners in the plane: concave at every other corner.
std::string StarPositions(int Corners) {
  std::string Text;
  for (int I = 0; I < Corners; ++I) {
    const double Radius = I % 2 ? 0.5 : 1, Angle = 6.283185307179586 * I / Corners;
    Text += "v " + std::to_string(Radius * std::cos(Angle)) + " " + std::to_string(Radius * std::sin(Angle)) + " 0\n";
  }
  return Text;
}

void WriteObjInputs() {
  WritePieces("tiny-faces.obj", kTriangle, 4000000, [](long) { return "f 1 2 3\n"; }, "");
  WritePieces("polygon.obj", std::string(kTriangle) + "f", 16000000, [](long I) { return I % 3 == 0 ? " 1" : I % 3 == 1 ? " 2" : " 3"; }, "\n");
  WritePieces("points.obj", "", 4000000, [](long) { return "v 0 0 0\n"; }, "f 1 2 3\n");
  WritePieces("objects.obj", kTriangle, 16000000, [](long) { return "o\n"; }, "f 1 2 3\n");
  WritePieces("statements.obj", kTriangle, 300000, [](long I) { return "k" + std::to_string(1000000 + I) + "\n"; },
              "f 1 2 3\n");
  // Corner numbers of nine digits, as long as the corners' records: what
  // is refused is the work, not the memory.
  std::string Face = "f";
  for (int I = 1; I <= 1024; ++I) {
    const std::string Digits = std::to_string(I);
    Face += " " + std::string(9 - Digits.size(), '0') + Digits;
  }
  Face += "\n";
  WritePieces("concave.obj", StarPositions(1024), 2000, [&Face](long) { return Face; }, "");
  WriteObjFile(InputPath("grid.obj"), samples::MakeTexturedGrid(kGridSide), "grid");
}

const char* const kGltfHead = "{\"asset\":{\"version\":\"2.0\"},";

// One triangle's buffer, accessors and mesh, for the inputs to name.
const char* const kTriangleParts =
    "\"buffers\":[{\"byteLength\":36,\"uri\":\"data:application/octet-stream;base64,"
    "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA\"}],"
    "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],"
    "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
    "\"min\":[0,0,0],\"max\":[1,1,0]}],"
    "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}]";

std::string Base64(const std::string& Bytes) {
  static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Text;
  for (std::size_t I = 0; I < Bytes.size(); I += 3) {
    const unsigned A = static_cast<unsigned char>(Bytes[I]);
    const unsigned B = I + 1 < Bytes.size() ? static_cast<unsigned char>(Bytes[I + 1]) : 0;
    const unsigned C = I + 2 < Bytes.size() ? static_cast<unsigned char>(Bytes[I + 2]) : 0;
    const unsigned Word = (A << 16) | (B << 8) | C;
    Text += kDigits[(Word >> 18) & 63];
    Text += kDigits[(Word >> 12) & 63];
    Text += I + 1 < Bytes.size() ? kDigits[(Word >> 6) & 63] : '=';
    Text += I + 2 < Bytes.size() ? kDigits[Word & 63] : '=';
  }
  return Text;
}

void WriteGltfInputs() {
  const auto Comma = [](long I) { return I == 0 ? "" : ","; };
  WritePieces("array.gltf", std::string(kGltfHead) + "\"extras\":[", 16000000,
              [&](long I) { return std::string(Comma(I)) + "0"; }, "]}");
  // Many tiny nodes, each an object of the one triangle mesh.
  constexpr long kNodes = 1000000;
  WritePieces("nodes.gltf", std::string(kGltfHead) + kTriangleParts + ",\"nodes\":[", kNodes,
              [&](long I) { return std::string(Comma(I)) + "{\"mesh\":0}"; }, "],\"scenes\":[{\"nodes\":[");
  {
    std::ofstream Out(InputPath("nodes.gltf"), std::ios::binary | std::ios::app);
    for (long I = 0; I < kNodes; ++I) Out << Comma(I) << I;
    Out << "]}]}";
  }
  WritePieces("accessors.gltf", std::string(kGltfHead) + "\"accessors\":[", 1000000,
              [&](long I) { return std::string(Comma(I)) + "{\"componentType\":5126,\"count\":1,\"type\":\"SCALAR\"}"; },
              "]}");
  // A chain of nodes, each the child of the one before.
  constexpr long kChain = 1000000;
  WritePieces("chain.gltf", std::string(kGltfHead) + kTriangleParts + ",\"nodes\":[", kChain,
              [&](long I) {
                return std::string(Comma(I)) + (I + 1 < kChain ? "{\"children\":[" + std::to_string(I + 1) + "]}"
                                                               : std::string("{\"mesh\":0}"));
              },
              "],\"scenes\":[{\"nodes\":[0]}]}");
  // One node with a million children.
  WritePieces("children.gltf", std::string(kGltfHead) + kTriangleParts + ",\"nodes\":[{\"children\":[", kChain,
              [&](long I) { return std::string(Comma(I)) + std::to_string(I + 1); }, "]}");
  {
    std::ofstream Out(InputPath("children.gltf"), std::ios::binary | std::ios::app);
    for (long I = 0; I < kChain; ++I) Out << ",{\"mesh\":0}";
    Out << "],\"scenes\":[{\"nodes\":[0]}]}";
  }
  // A sparse accessor that counts far more elements than any file has.
  std::ofstream(InputPath("sparse.gltf"), std::ios::binary)
      << kGltfHead
      << "\"buffers\":[{\"byteLength\":4,\"uri\":\"data:application/octet-stream;base64,AAAAAA==\"}],"
         "\"bufferViews\":[{\"buffer\":0,\"byteLength\":4}],"
         "\"accessors\":[{\"componentType\":5126,\"count\":2000000000,\"type\":\"VEC3\",\"sparse\":{\"count\":1,"
         "\"indices\":{\"bufferView\":0,\"componentType\":5125},\"values\":{\"bufferView\":0}}}],"
         "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],\"nodes\":[{\"mesh\":0}],"
         "\"scenes\":[{\"nodes\":[0]}]}";
  // The grid's buffer as a data URI of some 32 MB, padded past its end.
  const xmmesh Grid = samples::MakeTexturedGrid(kGridSide);
  std::ofstream(InputPath("grid.glb"), std::ios::binary) << GlbBytes(Grid, "grid");
  std::string Payload(24u << 20, '\0');
  std::ofstream(InputPath("datauri.gltf"), std::ios::binary)
      << kGltfHead << "\"buffers\":[{\"byteLength\":" << Payload.size()
      << ",\"uri\":\"data:application/octet-stream;base64," << Base64(Payload)
      << "\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],"
         "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
         "\"min\":[0,0,0],\"max\":[0,0,0]}],"
         "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],\"nodes\":[{\"mesh\":0}],"
         "\"scenes\":[{\"nodes\":[0]}]}";
}

// In the probe: the file read and every object merged into one XM mesh,
// written out. The report: 0 and "converted", or 1 and the failure.
std::string Convert(const std::string& Format, const std::string& Path) {
  try {
    xmmesh Mesh;
    if (Format == "obj") {
      // On threads, as the command line reads: a text of plain lines is read
      // in pieces, any other line by line.
      TExecutor Threads(3);
      const TObjDocument Document = LoadObjFile(Path, Threads);
      Mesh = BuildMergedObjXmMesh(Document);
    } else {
      const TGltfDocument Document = TGltfDocument::Load(Path);
      std::vector<std::size_t> All(Document.Objects().size());
      std::iota(All.begin(), All.end(), std::size_t{0});
      Mesh = Document.BuildXmMesh(All);
    }
    WriteXmFile(InputFolder() + "/out.xm", Mesh);
    return "0\tconverted";
  } catch (const Error& Failure) {
    const TErrorPlace Place = Failure.Place();
    return "1\t" + (Place.Known() ? PlaceText(Place) + ": " : std::string()) + Failure.what();
  }
}

void PeakOfRead(benchmark::State& State, const std::string& Format, const std::string& Input) {
  const std::vector<std::string> Arguments{"--probe", InputFolder(), Format, InputPath(Input)};
  const std::string Report = bench::ProbePeakAgainstBound(State, Arguments, Input);
  // What the read said, cut to a line's width.
  State.SetLabel(Report.substr(Report.find('\t') + 1, 100));
}

void RegisterAll() {
  const std::pair<const char*, std::vector<const char*>> Inputs[] = {
      {"obj", {"tiny-faces.obj", "polygon.obj", "points.obj", "objects.obj", "statements.obj", "concave.obj", "grid.obj"}},
      {"gltf",
       {"array.gltf", "nodes.gltf", "accessors.gltf", "chain.gltf", "children.gltf", "sparse.gltf", "datauri.gltf",
        "grid.glb"}},
  };
  for (const auto& [Format, Names] : Inputs)
    for (const char* Name : Names) {
      const std::string FormatName = Format, InputName = Name;
      benchmark::RegisterBenchmark(("Peak/" + InputName).c_str(),
                                   [FormatName, InputName](benchmark::State& State) {
                                     PeakOfRead(State, FormatName, InputName);
                                   })
          ->Iterations(1)
          ->Unit(benchmark::kSecond);
    }
}

}  // namespace

int main(int ArgCount, char** Arguments) {
  // A probe: --probe FOLDER FORMAT FILE.
  if (ArgCount == 5 && std::strcmp(Arguments[1], "--probe") == 0) {
    InputFolder() = Arguments[2];
    std::printf("%s", Convert(Arguments[3], Arguments[4]).c_str());
    bench::PrintOwnPeak();
    return 0;
  }
  InputFolder() = MakeInputFolder("meshferry-format-memory");
  WriteObjInputs();
  WriteGltfInputs();
  RegisterAll();
  benchmark::Initialize(&ArgCount, Arguments);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(InputFolder());
  return 0;
}
