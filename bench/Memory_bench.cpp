// Peak memory of every command on the hostile table: a million *MATERIAL
// blocks, a million tiny geometry objects, 50 MB of "{" (alone, and after
// *GEOMOBJECT), and a large
// ordinary textured grid (as ASE, and as XM for xm2ase). Each command runs
// in a fresh process of its own (this program started again with --probe,
// running the command line in itself), which reports its own peak, so
// nothing the benchmark holds is counted. The figures are counters against
// the promise: at most twice the input plus 64 MiB.
//
//   build-bench/bench/bench_memory [--benchmark_filter=objects]
//
// The inputs are generated into a temporary folder and removed at the end.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchHost.h"
#include "bench/InputFiles.h"
#include "bench/Processes.h"
#include "cli/CommandLine.h"
#include "convert/XmToAse.h"
#include "samples/SampleMeshes.h"
#include "xm/XmWriter.h"

namespace {

using namespace meshferry;
using namespace meshferry::bench;

constexpr int kHostileCount = 1000000;
constexpr std::size_t kBraceBytes = 50u * 1000 * 1000;
constexpr int kGridSide = 256;  // 65,536 vertices, the most an XM indexes: about 31 MB of ASE

// A geometry object with one triangle, so ase2xm has something to write.
constexpr const char* kTriangleObject =
    "*GEOMOBJECT {\n\t*NODE_NAME \"box\"\n\t*MESH {\n\t\t*MESH_NUMVERTEX 3\n\t\t*MESH_NUMFACES 1\n"
    "\t\t*MESH_VERTEX_LIST {\n\t\t\t*MESH_VERTEX 0 0 0 0\n\t\t\t*MESH_VERTEX 1 1 0 0\n\t\t\t*MESH_VERTEX 2 0 1 0\n"
    "\t\t}\n\t\t*MESH_FACE_LIST {\n\t\t\t*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 "
    "*MESH_MTLID 0\n\t\t}\n\t}\n}\n";

void WriteInputs() {
  WritePieces(
      "materials.ase", "*3DSMAX_ASCIIEXPORT 200\n*MATERIAL_LIST {\n\t*MATERIAL_COUNT 1000000\n", kHostileCount,
      [](std::string& Text, int I) {
        const std::string N = std::to_string(I);
        Text += "\t*MATERIAL " + N + " {\n\t\t*MATERIAL_NAME \"Material #" + N +
                "\"\n\t\t*MATERIAL_CLASS \"Standard\"\n\t\t*MATERIAL_SHINE 0.1\n\t}\n";
      },
      std::string("}\n") + kTriangleObject);
  WritePieces(
      "objects.ase", "*3DSMAX_ASCIIEXPORT 200\n", kHostileCount,
      [](std::string& Text, int I) {
        const std::string N = std::to_string(I);
        Text += "*GEOMOBJECT {\n\t*NODE_NAME \"object " + N +
                "\"\n\t*MESH {\n\t\t*MESH_NUMVERTEX 1\n\t\t*MESH_NUMFACES 0\n\t\t*MESH_VERTEX_LIST {\n"
                "\t\t\t*MESH_VERTEX 0 " + N + " 0 0\n\t\t}\n\t}\n}\n";
      },
      "");
  std::ofstream(InputPath("braces.ase"), std::ios::binary) << std::string(kBraceBytes, '{');
  // The same after a keyword that expects a block: one token of 50 MB that
  // the reader refuses, and that its message quotes.
  std::ofstream(InputPath("object-braces.ase"), std::ios::binary) << "*GEOMOBJECT " << std::string(kBraceBytes, '{');
  bench::TAlwaysOverwrite Host;
  WriteXmFile(InputPath("grid.xm"), samples::MakeTexturedGrid(kGridSide));
  ConvertXmToAse(InputFolder(), "grid.xm", InputFolder(), Host);
}

// In the probe: the command line on Arguments, its output thrown away.
int RunCommand(std::vector<std::string> Arguments) {
  Arguments.insert(Arguments.begin(), "meshferry");
  std::vector<const char*> Argv;
  for (const std::string& Argument : Arguments) Argv.push_back(Argument.c_str());
  std::ofstream Nowhere("/dev/null");
  std::istringstream In;
  TConsole Console{Nowhere, Nowhere, In, false, false};
  return RunCommandLine(static_cast<int>(Argv.size()), Argv.data(), Console);
}

struct TCommand {
  const char* Label;
  std::vector<std::string> Arguments;  // before the input
};

const std::vector<TCommand>& AseCommands() {
  static const std::vector<TCommand> Commands{
      {"ase2xm", {"ase2xm", "--overwrite", "-o", "@out"}}, {"info", {"info"}}, {"info_json", {"info", "--json"}}};
  return Commands;
}

// One command on one input, in a probe: its peak and its wall time against
// the bound.
void PeakOfCommand(benchmark::State& State, const std::string& Input, const TCommand& Command) {
  std::vector<std::string> Arguments{"--probe", InputFolder()};
  for (const std::string& Argument : Command.Arguments)
    Arguments.push_back(Argument == "@out" ? InputFolder() + "/out" : Argument);
  Arguments.push_back(InputPath(Input));
  // Status 0: converted or read whole, 1 refused.
  bench::ProbePeakAgainstBound(State, Arguments, Input);
}

void RegisterAll() {
  for (const char* Input : {"materials.ase", "objects.ase", "braces.ase", "object-braces.ase", "grid.ase"})
    for (const TCommand& Command : AseCommands())
      benchmark::RegisterBenchmark((std::string("Peak/") + Input + "/" + Command.Label).c_str(),
                                   [Input, &Command](benchmark::State& State) { PeakOfCommand(State, Input, Command); })
          ->Iterations(1)
          ->Unit(benchmark::kSecond);
  static const TCommand XmToAse{"xm2ase", {"xm2ase", "--overwrite", "-o", "@out"}};
  for (const TCommand* Command : {&XmToAse, &AseCommands()[1], &AseCommands()[2]})
    benchmark::RegisterBenchmark((std::string("Peak/grid.xm/") + Command->Label).c_str(),
                                 [Command](benchmark::State& State) { PeakOfCommand(State, "grid.xm", *Command); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
}

}  // namespace

int main(int ArgCount, char** Arguments) {
  // A probe: --probe FOLDER ARGUMENTS..., the command line's own arguments.
  if (ArgCount >= 3 && std::strcmp(Arguments[1], "--probe") == 0) {
    InputFolder() = Arguments[2];
    std::filesystem::create_directories(InputFolder() + "/out");
    // A command that fails on a hostile input has still done its work: its
    // status is the report, and only a usage error fails the probe.
    const int Status = RunCommand(std::vector<std::string>(Arguments + 3, Arguments + ArgCount));
    std::printf("%d", Status);
    bench::PrintOwnPeak();
    return Status == 2 ? 1 : 0;
  }
  InputFolder() = MakeInputFolder("meshferry-memory");
  WriteInputs();
  RegisterAll();
  benchmark::Initialize(&ArgCount, Arguments);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(InputFolder());
  return 0;
}
