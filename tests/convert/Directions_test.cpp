// The direction table: the rows in the mode box's order, and the names of
// their outputs.

#include "convert/Directions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "convert/ObjectChoice.h"
#include "platform/Error.h"
#include "support/GltfFixtures.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

TEST(Directions, TheRowsKeepTheFirstTwoAndAddFourEachFromOrToXm) {
  std::vector<std::string> Modes, Commands;
  for (const TDirection& Direction : Directions()) {
    Modes.push_back(Direction.ModeText);
    Commands.push_back(Direction.Subcommand);
  }
  EXPECT_EQ(Modes, (std::vector<std::string>{"XM to ASE", "ASE to XM", "XM to glTF", "glTF to XM", "XM to OBJ",
                                             "OBJ to XM"}));
  EXPECT_EQ(Commands, (std::vector<std::string>{"xm2ase", "ase2xm", "xm2gltf", "gltf2xm", "xm2obj", "obj2xm"}));
  for (const char* Mode : {kModeXmToGltf, kModeGltfToXm, kModeXmToObj, kModeObjToXm})
    EXPECT_NE(DirectionOfMode(Mode), nullptr) << Mode;
  // The readers of files of several objects choose among them.
  EXPECT_TRUE(Directions()[kGltfToXmRow].ChoosesObjects);
  EXPECT_TRUE(Directions()[kObjToXmRow].ChoosesObjects);
  EXPECT_FALSE(Directions()[kXmToGltfRow].ChoosesObjects);
}

// The ASE rows cut a fixed length as they always did (a name shorter than
// it stays whole); the new rows cut the extension their mask matches.
TEST(Directions, OutputNamesCutTheSourceExtension) {
  TJobOptions Separate;
  Separate.SeparateGltf = true;
  struct TCase {
    std::size_t Row;
    const char* Source;
    bool SeparateGltf;
    const char* Output;
  };
  const TCase Cases[] = {
      {kXmToAseRow, "box.xm", false, "box.ase"},
      {kXmToAseRow, "BOX.XM", false, "BOX.ase"},
      {kXmToAseRow, "xm", false, "xm.ase"},
      {kXmToAseRow, "box.txt", false, "box..ase"},
      {kAseToXmRow, "ship.ase", false, "ship.xm"},
      {kXmToGltfRow, "box.xm", false, "box.glb"},
      {kXmToGltfRow, "box.xm", true, "box.gltf"},
      {kXmToAseRow, "box.xm", true, "box.ase"},
      {kGltfToXmRow, "ship.glb", false, "ship.xm"},
      {kGltfToXmRow, "Ship.GLTF", false, "Ship.xm"},
      {kGltfToXmRow, "ship.v2.gltf", false, "ship.v2.xm"},
      {kGltfToXmRow, "ship.bin", false, "ship.bin.xm"},
      {kGltfToXmRow, ".glb", false, ".glb.xm"},
      {kXmToObjRow, "rock.Xm", false, "rock.obj"},
      {kObjToXmRow, "rock.obj", false, "rock.xm"},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TargetNameOf(Directions()[Case.Row], Case.Source, Case.SeparateGltf ? Separate : TJobOptions{}),
              Case.Output)
        << Case.Source;
}

// The one chooser every reader shares: its default, names and numbers, a
// merge, and what it says of a choice that is not there.
TEST(ObjectChoice, ChoosesByNameNumberOrAllAndListsWhatIsThere) {
  const TChoiceWords Words{"object", "file", "it has none"};
  std::vector<TChoosable> Objects;
  for (std::size_t N = 0; N < 12; ++N) Objects.push_back({N, "o" + std::to_string(N), N == 1 ? "G" : ""});
  TObjectChoice Choice;
  EXPECT_EQ(ChosenNumbers(Objects, Choice, 3, Words), (std::vector<std::size_t>{3}));
  EXPECT_EQ(LeftOutText(Objects, Choice, 3, Words), "the file has 12 objects; only object 3 \"o3\" was written");
  Choice.Kind = TObjectChoice::TKind::ByName;
  Choice.Name = "o7";
  EXPECT_EQ(ChosenNumbers(Objects, Choice, 0, Words), (std::vector<std::size_t>{7}));
  EXPECT_EQ(LeftOutText(Objects, Choice, 0, Words), "");
  Choice.Name = "nine";
  try {
    ChosenNumbers(Objects, Choice, 0, Words);
    ADD_FAILURE() << "chosen";
  } catch (const Error& Failure) {
    EXPECT_STREQ(Failure.what(),
                 "The file has no object named \"nine\": it has 0 \"o0\", 1 \"o1\" (in group \"G\"), 2 \"o2\", "
                 "3 \"o3\", 4 \"o4\", 5 \"o5\", 6 \"o6\", 7 \"o7\", 8 \"o8\", 9 \"o9\", and 2 more");
  }
  Choice.Kind = TObjectChoice::TKind::Merge;
  EXPECT_EQ(ChosenNumbers(Objects, Choice, 0, Words).size(), 12u);
  for (TObjectChoice::TKind Kind : {TObjectChoice::TKind::FirstTopLevel, TObjectChoice::TKind::Merge}) {
    Choice.Kind = Kind;
    try {
      ChosenNumbers({}, Choice, 0, Words);
      ADD_FAILURE() << "chosen from nothing";
    } catch (const Error& Failure) {
      EXPECT_EQ(std::string(Failure.what()), std::string("The file has no object to ") +
                                                 (Kind == TObjectChoice::TKind::Merge ? "merge" : "write") +
                                                 ": it has none");
    }
  }
}

// A large source tells its host of its bytes while it is read, not only
// once it is loaded: the counts grow, the first comes before the whole file
// is in, and the last is the file's size. Each source is one small mesh
// followed by bytes its reader passes over, more than a read in one go takes.
TEST(JobProgress, ALargeSourceIsToldOfItsBytesAsTheyAreRead) {
  struct TProgressHost : testing::TRecordingHost {
    void ReportProgress(std::uint64_t Bytes) override {
      const std::lock_guard Lock(Guard);
      Reports.push_back(Bytes);
    }
    std::mutex Guard;
    std::vector<std::uint64_t> Reports;
  };
  constexpr std::size_t kPadding = std::size_t{40} << 20;
  testing::TGltfBuilder Glb;
  const int Positions = Glb.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
  Glb.View(std::string(kPadding, '\0'));
  Glb.Mesh({{{"attributes", {{"POSITION", Positions}}}}});
  Glb.Add("nodes", {{"mesh", 0}});
  Glb.Scene({0});
  const std::string Ase = "*3DSMAX_ASCIIEXPORT\t200\n*GEOMOBJECT {\n\t*NODE_NAME \"T\"\n\t*MESH {\n"
                          "\t\t*MESH_NUMVERTEX 3\n\t\t*MESH_NUMFACES 1\n\t\t*MESH_VERTEX_LIST {\n"
                          "\t\t\t*MESH_VERTEX 0 0 0 0\n\t\t\t*MESH_VERTEX 1 1 0 0\n\t\t\t*MESH_VERTEX 2 0 1 0\n"
                          "\t\t}\n\t\t*MESH_FACE_LIST {\n"
                          "\t\t\t*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0\n"
                          "\t\t}\n\t}\n}\n";
  std::string ObjComments;
  while (ObjComments.size() < kPadding) ObjComments += "# a comment line the reader passes over\n";
  struct TCase {
    std::size_t Row;
    const char* Name;
    std::string Bytes;
  };
  const TCase Cases[] = {
      {kAseToXmRow, "big.ase", Ase + std::string(kPadding, '\n')},
      {kObjToXmRow, "big.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n" + ObjComments},
      {kGltfToXmRow, "big.glb", Glb.Glb()},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    testing::TTempDir Folder;
    testing::WriteBytes(Folder / Case.Name, Case.Bytes);
    TProgressHost Host;
    EXPECT_TRUE(
        RunJob(Directions()[Case.Row], Folder.Path(), Case.Name, Folder.Path(), Host, TRecordHome::OwnedByJob));
    ASSERT_GE(Host.Reports.size(), 2u);
    EXPECT_LT(Host.Reports.front(), Case.Bytes.size());
    EXPECT_TRUE(std::is_sorted(Host.Reports.begin(), Host.Reports.end()));
    EXPECT_EQ(Host.Reports.back(), Case.Bytes.size());
  }
}

}  // namespace
}  // namespace meshferry
