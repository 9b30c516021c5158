// The directions to and from glTF and OBJ, end to end through the command
// line: what each writes, the round trips back to XM, the choice of objects
// and its warning, the pair a separate glTF write makes, and where a failure
// arose.

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <random>
#include <sstream>

#include "cli/CommandLine.h"
#include "support/GltfFixtures.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"
#include "xm/XmWriter.h"

namespace meshferry {
namespace {

using testing::ReadBytes;
using testing::TGltfBuilder;
using testing::TTempDir;
using testing::WriteBytes;
using testing::XmFileBytes;
using TJson = TGltfBuilder::TJson;

struct TRun {
  int Status;
  std::string Out;
  std::string Err;
};

TRun RunCli(std::vector<std::string> Arguments) {
  Arguments.insert(Arguments.begin(), "meshferry");
  std::vector<const char*> Argv;
  for (const std::string& Argument : Arguments) Argv.push_back(Argument.c_str());
  std::ostringstream Out, Err;
  std::istringstream In;
  TConsole Console{Out, Err, In, false, false};
  const int Status = RunCommandLine(static_cast<int>(Argv.size()), Argv.data(), Console);
  return {Status, Out.str(), Err.str()};
}

// A mesh as the XM writer writes one: its header, its Attrib bytes, whole
// triangles, coordinates OBJ carries exactly (no V so small that 1 - V
// rounds to 1).
xmmesh WrittenMesh(std::mt19937& Random, bool Textured) {
  std::uniform_real_distribution<float> Coordinate(-100.0f, 100.0f), Texture(-2.0f, 2.0f);
  const int Vertices = std::uniform_int_distribution<int>(3, 200)(Random);
  const int Triangles = std::uniform_int_distribution<int>(1, 300)(Random);
  xmmesh Mesh;
  for (int I = 0; I < Vertices; ++I) {
    if (Textured)
      Mesh.TexturedVertices.push_back(
          {Coordinate(Random), Coordinate(Random), Coordinate(Random), kWrittenAttrib, Texture(Random), Texture(Random)});
    else
      Mesh.PlainVertices.push_back({Coordinate(Random), Coordinate(Random), Coordinate(Random), kWrittenAttrib});
  }
  std::uniform_int_distribution<int> Corner(0, Vertices - 1);
  for (int K = 0; K < 3 * Triangles; ++K) Mesh.Indices.push_back(static_cast<std::uint16_t>(Corner(Random)));
  Mesh.Header = WrittenHeader(Textured, Vertices, Triangles);
  return Mesh;
}

class DirectionsTest : public ::testing::Test {
 protected:
  TTempDir Source, There, Back;
};

// Out with one format, back with its reader: the XM file comes back byte for
// byte. glTF carries every byte (Attrib, header fields, a partial triangle);
// OBJ carries what the XM writer writes.
TEST_F(DirectionsTest, EveryRoundTripThroughTheCommandLineGivesBackTheSameBytes) {
  struct TTrip {
    const char* Out;
    std::vector<std::string> OutOptions;
    const char* Written;  // the extension written
    const char* In;
    bool AnyBytes;  // the mesh may hold anything glTF keeps
  };
  const std::vector<TTrip> Trips = {
      {"xm2gltf", {}, ".glb", "gltf2xm", true},
      {"xm2gltf", {"--separate"}, ".gltf", "gltf2xm", true},
      {"xm2obj", {}, ".obj", "obj2xm", false},
  };
  std::mt19937 Random(21);
  for (const TTrip& Trip : Trips)
    for (bool Textured : {false, true})
      for (int Round = 0; Round < 4; ++Round) {
        const xmmesh Mesh = Trip.AnyBytes ? testing::RandomMesh(Random, Textured) : WrittenMesh(Random, Textured);
        const std::string Bytes = XmFileBytes(Mesh);
        SCOPED_TRACE(std::string(Trip.Out) + " " + std::to_string(Round) + (Textured ? " textured" : " plain"));
        WriteBytes(Source / "m.xm", Bytes);
        std::vector<std::string> Out = {Trip.Out, "--overwrite", "-o", There.Path()};
        Out.insert(Out.end(), Trip.OutOptions.begin(), Trip.OutOptions.end());
        Out.push_back(Source / "m.xm");
        const TRun Written = RunCli(Out);
        ASSERT_EQ(Written.Status, 0) << Written.Err;
        EXPECT_EQ(Written.Out, "m.xm Loaded\nm" + std::string(Trip.Written) + " Saved\nAll files converted!\n");
        const TRun Read = RunCli({Trip.In, "--overwrite", "-o", Back.Path(), There / ("m" + std::string(Trip.Written))});
        ASSERT_EQ(Read.Status, 0) << Read.Err;
        EXPECT_EQ(Read.Out, "m" + std::string(Trip.Written) + " Loaded\nm.xm Saved\nAll files converted!\n");
        EXPECT_TRUE(ReadBytes(Back / "m.xm") == Bytes) << "the XM file changed on the way";
      }
}

// What each direction writes, checked against bytes made by hand.
TEST_F(DirectionsTest, EachDirectionWritesItsFormat) {
  const std::string Triangle = testing::TXmBytes()
                                   .Header(4, 1, kTexturedVertexFormat, 24, 3, 3)
                                   .Textured(0, 0, 0, 0, 0.25f)
                                   .Textured(1, 0, 0, 1, 0.25f)
                                   .Textured(0, 2, 0, 0, 1)
                                   .Indices({0, 1, 2})
                                   .Bytes();
  WriteBytes(Source / "tri.xm", Triangle);
  const TRun Obj0 = RunCli({"xm2obj", "-o", There.Path(), Source / "tri.xm"});
  ASSERT_EQ(Obj0.Status, 0);
  EXPECT_EQ(Obj0.Err, "") << "the XM writer's Attrib bytes come back as they are";
  EXPECT_EQ(ReadBytes(There / "tri.obj"),
            "o tri\nv 0 0 0\nv 1 0 0\nv 0 2 0\nvt 0 0.75\nvt 1 0.75\nvt 0 0\nf 1/1 2/2 3/3\n");

  // Attrib bytes of the game's own are what OBJ loses: said, without the
  // options of object choice, which change nothing here.
  WriteBytes(Source / "own.xm", testing::TXmBytes()
                                    .Header(4, 1, kPlainVertexFormat, 16, 3, 3)
                                    .Plain(0, 0, 0, 0x01020304)
                                    .Plain(1, 0, 0)
                                    .Plain(0, 1, 0, 0x01020304)
                                    .Indices({0, 1, 2})
                                    .Bytes());
  const TRun Own = RunCli({"xm2obj", "-o", There.Path(), Source / "own.xm"});
  EXPECT_EQ(Own.Status, 0);
  EXPECT_EQ(Own.Err, "meshferry: " + (Source / "own.xm") +
                         ": warning: OBJ cannot hold the Attrib bytes of 2 of the 3 vertices (obj2xm writes "
                         "00 F8 1F 00 for them); xm2gltf keeps them\n");

  // A trailing partial triangle has no "f" line: said, beside the Attrib
  // bytes when both are lost.
  WriteBytes(Source / "tail.xm", testing::TXmBytes()
                                     .Header(4, 1, kPlainVertexFormat, 16, 3, 5)
                                     .Plain(0, 0, 0, 0x01020304)
                                     .Plain(1, 0, 0)
                                     .Plain(0, 1, 0)
                                     .Indices({0, 1, 2, 2, 1})
                                     .Bytes());
  const TRun Tail = RunCli({"xm2obj", "-o", There.Path(), Source / "tail.xm"});
  EXPECT_EQ(Tail.Status, 0);
  EXPECT_EQ(Tail.Err, "meshferry: " + (Source / "tail.xm") +
                          ": warning: OBJ cannot hold the Attrib bytes of 1 of the 3 vertices (obj2xm writes "
                          "00 F8 1F 00 for them); xm2gltf keeps them; OBJ cannot hold the last 2 indices, which "
                          "make no whole triangle; xm2gltf keeps them\n");
  EXPECT_EQ(ReadBytes(There / "tail.obj"), "o tail\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");

  ASSERT_EQ(RunCli({"xm2gltf", "-o", There.Path(), Source / "tri.xm"}).Status, 0);
  const std::string Glb = ReadBytes(There / "tri.glb");
  ASSERT_GE(Glb.size(), 20u);
  EXPECT_EQ(Glb.substr(0, 4), "glTF");
  std::uint32_t JsonLength;
  std::memcpy(&JsonLength, Glb.data() + 12, 4);
  const TJson Json = TJson::parse(Glb.substr(20, JsonLength), nullptr, false);
  ASSERT_FALSE(Json.is_discarded());
  EXPECT_EQ(Json["nodes"][0]["name"], "tri");
  EXPECT_EQ(Json["asset"]["generator"], std::string("meshferry ") + MESHFERRY_VERSION);

  // Our OBJ's vertex order is kept; the first object of a file of two is
  // written, with a warning, as ase2xm warns.
  WriteBytes(Source / "two.obj", "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\no b\nv 0 0 1\nv 1 0 1\nv 0 1 1\nf -3 -2 -1\n");
  const TRun Obj = RunCli({"obj2xm", "-o", Back.Path(), Source / "two.obj"});
  EXPECT_EQ(Obj.Status, 0);
  EXPECT_EQ(Obj.Err, "meshferry: " + (Source / "two.obj") +
                         ": warning: the file has 2 objects; only object 0 \"a\" was written "
                         "(--object NAME|N or --merge chooses what is written)\n");
  EXPECT_EQ(ReadBytes(Back / "two.xm"), testing::TXmBytes()
                                            .Header(4, 1, kPlainVertexFormat, 16, 3, 3)
                                            .Plain(0, 0, 0)
                                            .Plain(1, 0, 0)
                                            .Plain(0, 1, 0)
                                            .Indices({0, 1, 2})
                                            .Bytes());
}

// A glTF scene of two objects: one unnamed node under a named one, as
// Blender nests them.
std::string TwoObjectGlb() {
  TGltfBuilder B;
  const int Position = B.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
  const int Indices = B.Data(std::vector<std::uint16_t>{0, 1, 2}, TGltfBuilder::kUnsignedShort, 1, "SCALAR");
  B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}, {"indices", Indices}}}), "Hull");
  B.Add("nodes", {{"name", "Ship"}, {"mesh", 0}, {"children", {1}}});
  B.Add("nodes", {{"name", "Mast"}, {"mesh", 0}, {"translation", {0, 0, 5}}});
  B.Scene({0});
  return B.Glb();
}

// --object and --merge choose among the objects of glTF and OBJ files as
// among ASE's; a name or number that is not there lists what is.
TEST_F(DirectionsTest, ObjectChoiceAndItsWarningForTheNewReaders) {
  WriteBytes(Source / "ship.glb", TwoObjectGlb());
  WriteBytes(Source / "rocks.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\no Big\nf 1 2 3\no Small\nf 3 2 1\n");
  struct TCase {
    std::vector<std::string> Arguments;
    const char* File;
    int Status;
    std::string Err;  // after "meshferry: <path>: "
    std::int32_t Vertices;
  };
  const std::vector<TCase> Cases = {
      {{"gltf2xm"}, "ship.glb", 0,
       "warning: the scene has 2 objects; only object 0 \"Ship\" was written "
       "(--object NAME|N or --merge chooses what is written)",
       3},
      {{"gltf2xm", "--object", "Mast"}, "ship.glb", 0, "", 3},
      {{"gltf2xm", "--object", "1"}, "ship.glb", 0, "", 3},
      {{"gltf2xm", "--merge"}, "ship.glb", 0, "", 6},
      {{"gltf2xm", "--object", "Sail"}, "ship.glb", 1,
       "The file has no object named \"Sail\": it has 0 \"Ship\", 1 \"Mast\"", 0},
      {{"gltf2xm", "--object", "2"}, "ship.glb", 1,
       "The file has no object number 2 (counted from 0): it has 0 \"Ship\", 1 \"Mast\"", 0},
      {{"obj2xm"}, "rocks.obj", 0,
       "warning: the file has 2 objects; only object 0 \"Big\" was written "
       "(--object NAME|N or --merge chooses what is written)",
       3},
      {{"obj2xm", "--object", "Small"}, "rocks.obj", 0, "", 3},
      {{"obj2xm", "--merge"}, "rocks.obj", 0, "", 3},
      {{"obj2xm", "--object", "Pebble"}, "rocks.obj", 1,
       "The file has no object named \"Pebble\": it has 0 \"Big\", 1 \"Small\"", 0},
  };
  for (const TCase& Case : Cases) {
    std::vector<std::string> Arguments = Case.Arguments;
    SCOPED_TRACE(::testing::PrintToString(Arguments));
    std::filesystem::remove_all(Back.Path());
    std::filesystem::create_directory(Back.Path());
    Arguments.insert(Arguments.end(), {"-o", Back.Path(), Source / Case.File});
    const TRun R = RunCli(Arguments);
    EXPECT_EQ(R.Status, Case.Status);
    EXPECT_EQ(R.Err, Case.Err.empty() ? "" : "meshferry: " + (Source / Case.File) + ": " + Case.Err + "\n");
    const std::string Stem = std::filesystem::path(Case.File).stem().string();
    if (Case.Status != 0) {
      EXPECT_FALSE(std::filesystem::exists(Back / (Stem + ".xm")));
      continue;
    }
    const std::string Xm = ReadBytes(Back / (Stem + ".xm"));
    ASSERT_GE(Xm.size(), 24u);
    std::int32_t Vertices;
    std::memcpy(&Vertices, Xm.data() + 16, 4);
    EXPECT_EQ(Vertices, Case.Vertices);
  }
}

// An OBJ failure names its line as an ASE failure does, once.
TEST_F(DirectionsTest, AnObjFailureSaysItsLine) {
  WriteBytes(Source / "bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 x\nf 1 2 3\n");
  const TRun R = RunCli({"obj2xm", "-o", Back.Path(), Source / "bad.obj"});
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Err, "meshferry: " + (Source / "bad.obj") + ":3: \"x\" is not a number\n");
  EXPECT_FALSE(std::filesystem::exists(Back / "bad.xm"));
}

// --separate writes NAME.gltf and NAME.bin as one output: a NAME.bin already
// there is asked about as NAME.gltf is, and keeping either keeps both.
TEST_F(DirectionsTest, ASeparateGltfAndItsBinObeyTheOverwriteRulesTogether) {
  WriteBytes(Source / "m.xm", testing::TXmBytes()
                                  .Header(4, 1, kPlainVertexFormat, 16, 3, 3)
                                  .Plain(0, 0, 0)
                                  .Plain(1, 0, 0)
                                  .Plain(0, 1, 0)
                                  .Indices({0, 1, 2})
                                  .Bytes());
  WriteBytes(There / "m.bin", "someone else's buffer");
  const TRun Kept = RunCli({"xm2gltf", "--separate", "-o", There.Path(), Source / "m.xm"});
  EXPECT_EQ(Kept.Status, 0);
  EXPECT_EQ(Kept.Out, "m.xm Loaded\nm.gltf Skipped\n0 files converted, 1 skipped\n");
  EXPECT_NE(Kept.Err.find((There / "m.bin") + " already exists; kept it"), std::string::npos) << Kept.Err;
  EXPECT_EQ(ReadBytes(There / "m.bin"), "someone else's buffer");
  EXPECT_FALSE(std::filesystem::exists(There / "m.gltf")) << "a .gltf beside a buffer not its own";

  const TRun Replaced = RunCli({"xm2gltf", "--separate", "--overwrite", "-o", There.Path(), Source / "m.xm"});
  EXPECT_EQ(Replaced.Status, 0) << Replaced.Err;
  EXPECT_EQ(Replaced.Out, "m.xm Loaded\nm.gltf Saved\nAll files converted!\n");
  EXPECT_NE(ReadBytes(There / "m.gltf").find("\"uri\": \"m.bin\""), std::string::npos);
  EXPECT_EQ(ReadBytes(There / "m.bin").size(), 3u * 16u + 8u);
  EXPECT_FALSE(std::filesystem::exists(There / "m.glb"));
}

// A recursive run takes both glTF extensions, in any letter case, and cuts
// each off whole; a run that finds none names the format.
TEST_F(DirectionsTest, RecursiveRunsFindEveryExtensionOfTheirMask) {
  std::filesystem::create_directory(Source / "in");
  WriteBytes(Source / "in/A.GLB", TwoObjectGlb());
  TGltfBuilder B;
  const int Position = B.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
  B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}}}));
  B.Add("nodes", {{"mesh", 0}});
  B.Scene({0});
  WriteBytes(Source / "in/b.v2.gltf", B.GltfWithDataUri());
  WriteBytes(Source / "in/c.bin", "not a source");
  const TRun R = RunCli({"gltf2xm", "-q", "-r", "-j", "2", "-o", Back / "out", Source / "in"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_TRUE(std::filesystem::exists(Back / "out/A.xm"));
  EXPECT_TRUE(std::filesystem::exists(Back / "out/b.v2.xm"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Back / "out"), {}), 2);

  std::filesystem::create_directory(Source / "none");
  for (const char* Command : {"gltf2xm", "obj2xm"}) {
    const TRun None = RunCli({Command, "-r", "-o", Back.Path(), Source / "none"});
    EXPECT_EQ(None.Status, 1);
    EXPECT_EQ(None.Err, std::string("meshferry: No ") + (Command[0] == 'g' ? "glTF" : "OBJ") + " files found\n");
  }
}

}  // namespace
}  // namespace meshferry
