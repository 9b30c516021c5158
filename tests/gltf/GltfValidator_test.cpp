// Every kind of file the "XM to glTF" writer makes, checked by the Khronos
// glTF validator (tests/gltf/validator, installed there by `npm ci`): no
// errors and no warnings. Skipped only where the validator is not installed.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "gltf/GltfWriter.h"
#include "samples/SampleMeshes.h"
#include "support/GltfFixtures.h"
#include "support/TempDir.h"
#include "xm/XmReader.h"

namespace meshferry {
namespace {

using testing::TTempDir;

struct TValidation {
  int Status = -1;
  std::string Output;
};

TValidation Validate(const std::string& Script, const std::vector<std::string>& Files) {
  std::string Command = "node '" + Script + "'";
  for (const std::string& File : Files) Command += " '" + File + "'";
  TValidation Result;
  FILE* Pipe = ::popen((Command + " 2>&1").c_str(), "r");
  if (!Pipe) return Result;
  char Block[4096];
  for (std::size_t Got; (Got = std::fread(Block, 1, sizeof Block, Pipe)) > 0;) Result.Output.append(Block, Got);
  const int Status = ::pclose(Pipe);
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}

void WriteBoth(const TTempDir& Folder, const std::string& Name, const xmmesh& Mesh, std::vector<std::string>& Files) {
  testing::WriteBytes(Folder / (Name + ".glb"), GlbBytes(Mesh, Name));
  testing::WriteBytes(Folder / (Name + ".gltf"), GltfJsonText(Mesh, Name, Name + " data.bin"));
  testing::WriteBytes(Folder / (Name + " data.bin"), GltfBinBytes(Mesh));
  Files.push_back(Folder / (Name + ".glb"));
  Files.push_back(Folder / (Name + ".gltf"));
}

TEST(GltfValidator, EverythingWrittenIsCleanOfErrorsAndWarnings) {
  const std::string Source = std::getenv("MESHFERRY_SOURCE_DIR");
  const std::string Validator = Source + "/tests/gltf/validator";
  if (!std::filesystem::exists(Validator + "/node_modules/gltf-validator"))
    GTEST_SKIP() << "the glTF validator is not installed (npm ci in " << Validator << ")";
  const TTempDir Folder;
  std::vector<std::string> Files;
  for (const auto& Entry : std::filesystem::directory_iterator(Source + "/samples")) {
    if (Entry.path().extension() != ".xm") continue;
    xmmesh Mesh;
    openxm(Entry.path().string(), Mesh);
    WriteBoth(Folder, Entry.path().stem().string(), Mesh, Files);
  }
  WriteBoth(Folder, "grid", samples::MakeTexturedGrid(256), Files);  // 32-bit indices
  std::mt19937 Random(7);
  for (int Round = 0; Round < 40; ++Round)
    WriteBoth(Folder, "random" + std::to_string(Round), testing::RandomMesh(Random, Round % 2 == 0), Files);
  const TValidation Result = Validate(Validator + "/validate.js", Files);
  EXPECT_EQ(Result.Status, 0) << Result.Output;
  std::size_t Clean = 0;
  for (std::size_t At = 0; (At = Result.Output.find("OK ", At)) != std::string::npos; ++At) ++Clean;
  EXPECT_EQ(Clean, Files.size()) << Result.Output;
}

// The validator is not one that passes everything: a file it must fault.
TEST(GltfValidator, FaultsAFileWithAWrongBound) {
  const std::string Validator = std::string(std::getenv("MESHFERRY_SOURCE_DIR")) + "/tests/gltf/validator";
  if (!std::filesystem::exists(Validator + "/node_modules/gltf-validator"))
    GTEST_SKIP() << "the glTF validator is not installed (npm ci in " << Validator << ")";
  const TTempDir Folder;
  const xmmesh Cube = samples::MakeCube();
  std::string Json = GltfJsonText(Cube, "cube", "cube.bin");
  const std::string Bound = "\"max\": [\n        0.5";
  ASSERT_NE(Json.find(Bound), std::string::npos) << Json;
  Json.replace(Json.find(Bound), Bound.size(), "\"max\": [\n        0.7");
  testing::WriteBytes(Folder / "cube.gltf", Json);
  testing::WriteBytes(Folder / "cube.bin", GltfBinBytes(Cube));
  const TValidation Result = Validate(Validator + "/validate.js", {Folder / "cube.gltf"});
  EXPECT_EQ(Result.Status, 1) << Result.Output;
  EXPECT_NE(Result.Output.find("ACCESSOR_MAX_MISMATCH"), std::string::npos) << Result.Output;
}

}  // namespace
}  // namespace meshferry
