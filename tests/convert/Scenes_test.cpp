// Scenes of several geometry objects, grouped objects and UTF-16 text, as
// newer 3ds Max versions export them: what is written by default, by a chosen
// object and merged, and what the job says about what it left out.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ase/AseTestSupport.h"
#include "convert/AseToXm.h"
#include "support/RecordingHost.h"
#include "support/SceneFixtures.h"
#include "support/TempDir.h"
#include "support/Utf16.h"
#include "support/XmBytes.h"

namespace meshferry {
namespace {

using testing::AsUtf16;
using testing::ReadBytes;
using testing::SceneOf;
using testing::TRecordingHost;
using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;
using TKind = TObjectChoice::TKind;

TObjectChoice Named(const std::string& Name) { return {TKind::ByName, Name, 0}; }
// Number counts the file's geometry objects from 0 in file order, grouped ones included: in the
// three-object scene 0 is the floor, 1 the crate inside its group and 2 the pole.
TObjectChoice Numbered(std::size_t Number) { return {TKind::ByNumber, "", Number}; }
const TObjectChoice kMerge{TKind::Merge, "", 0};

// The bytes each object gives on its own, worked out by hand.
const std::string kFloorXm = TXmBytes()
                                 .Header(4, 1, 0x20000002, 16, 3, 3)
                                 .Plain(-10, -10, 0)
                                 .Plain(10, -10, 0)
                                 .Plain(10, 10, 0)
                                 .Indices({0, 1, 2})
                                 .Bytes();
// The crate has texture coordinates, so its vertices take 24 bytes instead of 16: the 8 more are U
// and V as two 4-byte floats after the position.
const std::string kCrateXm = TXmBytes()
                                 .Header(4, 1, 0x20000102, 24, 3, 3)
                                 .Textured(1, 2, 3, 0.25f, 0.5f)
                                 .Textured(4, 5, 6, 0.75f, 0.5f)
                                 .Textured(7, 8, 9.5f, 0.5f, 1)
                                 .Indices({0, 1, 2})
                                 .Bytes();
// The corners run 2, 1, 0 here, unlike the other two objects. A merge that rebuilt the indices by
// counting up, instead of shifting the object's own, would show in this object.
const std::string kPoleXm = TXmBytes()
                                .Header(4, 1, 0x20000002, 16, 3, 3)
                                .Plain(0, 0, 0)
                                .Plain(0, 0, 20)
                                .Plain(1, 0, 20)
                                .Indices({2, 1, 0})
                                .Bytes();
// All three in file order: textured because the crate is, U and V 0 for the
// others, each object's indices past the vertices before it.
const std::string kMergedXm = TXmBytes()
                                  .Header(4, 3, 0x20000102, 24, 9, 9)
                                  .Textured(-10, -10, 0, 0, 0)
                                  .Textured(10, -10, 0, 0, 0)
                                  .Textured(10, 10, 0, 0, 0)
                                  .Textured(1, 2, 3, 0.25f, 0.5f)
                                  .Textured(4, 5, 6, 0.75f, 0.5f)
                                  .Textured(7, 8, 9.5f, 0.5f, 1)
                                  .Textured(0, 0, 0, 0, 0)
                                  .Textured(0, 0, 20, 0, 0)
                                  .Textured(1, 0, 20, 0, 0)
                                  .Indices({0, 1, 2, 3, 4, 5, 8, 7, 6})
                                  .Bytes();

class SceneJob : public ::testing::Test {
 protected:
  // Returns the bytes of yard.xm as they stand after the job. The choice is set on Host anew with
  // each call, so a call without one goes back to the default and does not inherit the choice
  // before it. If the host declines to overwrite, what is read back is the file that was there
  // already.
  std::string Convert(const std::string& Text, const TObjectChoice& Choice = {}) {
    Host.Options.Object = Choice;
    WriteBytes(Source / "yard.ase", Text);
    ConvertAseToXm(Source.Path(), "yard.ase", Target.Path(), Host);
    return ReadBytes(Target / "yard.xm");
  }
  // Runs the same job as Convert and gives the message of the error it ends with; the bytes
  // Convert returns are dropped.
  std::string Failure(const std::string& Text, const TObjectChoice& Choice = {}) {
    return testing::ErrorOf([&] { Convert(Text, Choice); });
  }
  TTempDir Source, Target;
  TRecordingHost Host;
};

// The calls follow one another in the same folders, so each result has to replace the yard.xm of
// the case before. Neighbouring cases that expect different bytes would reveal a file left as it
// was.
TEST_F(SceneJob, EachChoiceWritesItsObjects) {
  struct TCase {
    const char* Label;
    TObjectChoice Choice;
    const std::string& Expected;
  };
  // The crate and the pole are each reached by name and by number, and both ways must give the
  // same bytes. Number 0 must match the default, because the floor is the first object and stands
  // outside a group.
  const TCase Cases[] = {
      {"default", {}, kFloorXm},          {"name Crate", Named("Crate"), kCrateXm},
      {"number 1", Numbered(1), kCrateXm}, {"name Pole", Named("Pole"), kPoleXm},
      {"number 2", Numbered(2), kPoleXm}, {"number 0", Numbered(0), kFloorXm},
      {"merge", kMerge, kMergedXm},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(Convert(testing::ThreeObjectScene(), Case.Choice), Case.Expected);
  }
}

TEST_F(SceneJob, EveryUtf16FormWritesWhatItsEightBitTwinWrites) {
  const std::string Text = testing::ThreeObjectScene();
  // Two byte orders, with and without a byte order mark, make four forms. Without the mark the
  // byte order has to be worked out from the text itself. Each form goes through the default, a
  // name and a merge, since the name must also match after decoding.
  for (bool BigEndian : {false, true}) {
    for (bool WithMark : {false, true}) {
      SCOPED_TRACE(std::string(BigEndian ? "big" : "little") + (WithMark ? " endian with mark" : " endian, no mark"));
      const std::string Utf16 = AsUtf16(Text, BigEndian, WithMark);
      EXPECT_EQ(Convert(Utf16), kFloorXm);
      EXPECT_EQ(Convert(Utf16, Named("Crate")), kCrateXm);
      EXPECT_EQ(Convert(Utf16, kMerge), kMergedXm);
    }
  }
}

// Without a textured object in the merge the vertices stay at 16 bytes; U and V are not added as
// zeros. The pole comes after the floor's 3 vertices, so its corners 2, 1, 0 become 5, 4, 3.
TEST_F(SceneJob, MergingPlainObjectsStaysPlain) {
  const std::string Expected = TXmBytes()
                                   .Header(4, 2, 0x20000002, 16, 6, 6)
                                   .Plain(-10, -10, 0)
                                   .Plain(10, -10, 0)
                                   .Plain(10, 10, 0)
                                   .Plain(0, 0, 0)
                                   .Plain(0, 0, 20)
                                   .Plain(1, 0, 20)
                                   .Indices({0, 1, 2, 5, 4, 3})
                                   .Bytes();
  EXPECT_EQ(Convert(SceneOf({testing::kFloorObject, testing::kPoleObject}), kMerge), Expected);
  // One object merged is that object.
  EXPECT_EQ(Convert(SceneOf({testing::kPoleObject}), kMerge), kPoleXm);
}

// Names are compared with case, so "crate" does not find "Crate". Number 3 is the first one past
// the end of three objects numbered 0 to 2. Both messages end in the same list, which also tells
// the group of a grouped object.
TEST_F(SceneJob, ANameOrNumberThatIsNotThereListsWhatIs) {
  const std::string Listed = ": it has 0 \"Floor\", 1 \"Crate\" (in group \"Props\"), 2 \"Pole\"";
  EXPECT_EQ(Failure(testing::ThreeObjectScene(), Named("crate")),
            "The file has no geometry object named \"crate\"" + Listed);
  EXPECT_EQ(Failure(testing::ThreeObjectScene(), Numbered(3)),
            "The file has no geometry object number 3 (counted from 0)" + Listed);
  // It fails as the file loads: nothing is written or reported as loaded.
  EXPECT_TRUE(Host.Calls.empty());
  // Both failed calls above used this target, so a file here would mean that one of them wrote
  // before its choice was settled.
  EXPECT_FALSE(std::filesystem::exists(Target / "yard.xm"));
  // A merge of no objects is an error, not an empty XM file. With nothing to list, the message
  // says that the block is missing.
  EXPECT_EQ(Failure(SceneOf({}), kMerge), "The file has no geometry object to merge: it has no *GEOMOBJECT block");
  EXPECT_EQ(Failure(SceneOf({}), Named("Floor")),
            "The file has no geometry object named \"Floor\": it has no *GEOMOBJECT block");
}

// Ten objects are still listed whole, with no tail. From the eleventh on the rest is a number: 11
// gives "and 1 more", 1000 gives "and 990 more".
TEST_F(SceneJob, TheListOfObjectsIsCutAfterTen) {
  // Objects "o0", "o1", ... without meshes: only their names matter here.
  const auto Scene = [](std::size_t Count) {
    std::string Text(testing::kSceneHead);
    for (std::size_t I = 0; I < Count; ++I) Text += "*GEOMOBJECT {\n*NODE_NAME \"o" + std::to_string(I) + "\"\n}\n";
    return Text;
  };
  const std::string Ten = ": it has 0 \"o0\", 1 \"o1\", 2 \"o2\", 3 \"o3\", 4 \"o4\", 5 \"o5\", 6 \"o6\", 7 \"o7\", "
                          "8 \"o8\", 9 \"o9\"";
  const struct {
    std::size_t Objects;
    std::string Listed;
  } Cases[] = {{10, Ten}, {11, Ten + ", and 1 more"}, {1000, Ten + ", and 990 more"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Objects);
    EXPECT_EQ(Failure(Scene(Case.Objects), Named("none")),
              "The file has no geometry object named \"none\"" + Case.Listed);
    // The count itself is the smallest number that is out of range: with 10 objects the last one
    // is number 9, so 10 must fail.
    EXPECT_EQ(Failure(Scene(Case.Objects), Numbered(Case.Objects)),
              "The file has no geometry object number " + std::to_string(Case.Objects) + " (counted from 0)" +
                  Case.Listed);
  }
}

TEST_F(SceneJob, AnEightBitSceneStillEndsAtItsFirstNul) {
  // The NUL is added as a char on purpose. As a string literal, "\0" would count as empty and add
  // nothing, and the crate and the pole would then be part of the scene.
  const std::string Cut = SceneOf({testing::kFloorObject}) + '\0' + std::string(testing::kCrateGroup) +
                          std::string(testing::kPoleObject);
  EXPECT_EQ(Convert(Cut), kFloorXm);
  // What follows the NUL is never seen: no warning, and no crate to choose.
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"status yard.ase Loaded", "status yard.xm Saved", "refresh"}));
  // The list in the message names the floor alone, which shows that the objects after the NUL were
  // not loaded, not merely left unwritten.
  EXPECT_EQ(Failure(Cut, Named("Crate")), "The file has no geometry object named \"Crate\": it has 0 \"Floor\"");
}

// The default looks at top-level objects and does not fall back to a grouped one. A number or a
// merge does reach into groups, so the same file converts with either, and its one object is
// number 0.
TEST_F(SceneJob, ObjectsOnlyInGroupsFailByDefaultAndConvertWhenChosen) {
  const std::string Grouped = SceneOf({testing::kCrateGroup});
  EXPECT_EQ(Failure(Grouped),
            "The file has no geometry object at position 0: its 1 geometry object(s) are all inside groups; choose "
            "one with --object NAME or N, or write them all with --merge");
  EXPECT_EQ(Convert(Grouped, Numbered(0)), kCrateXm);
  EXPECT_EQ(Convert(Grouped, kMerge), kCrateXm);
}

TEST_F(SceneJob, AChosenObjectsFailureNamesTheObject) {
  std::string Broken = testing::ThreeObjectScene();
  // Texture vertex 7 lies past the three the crate declares, whose numbers end at 2. Should the
  // fixture's text change so that the line is not found, find gives npos and replace throws, so
  // the test cannot go on with an unbroken scene.
  Broken.replace(Broken.find("*MESH_TFACE 0\t0\t1\t2"), 20, "*MESH_TFACE 0\t0\t1\t7");
  const std::string Message =
      "Geometry object 1 \"Crate\": texture face 0 names texture vertex 7, but *MESH_NUMTVERTEX is 3";
  // The message must be the same whether the crate is chosen or merged: in a merge, too, it gives
  // the object's own number and name and the texture vertex as the file has it.
  EXPECT_EQ(Failure(Broken, Named("Crate")), Message);
  EXPECT_EQ(Failure(Broken, kMerge), Message);
  // The default never reads the crate.
  EXPECT_EQ(Convert(Broken), kFloorXm);
  // An object without a mesh makes the merge fail; it is not passed over.
  EXPECT_EQ(Failure(SceneOf({"*GEOMOBJECT {\n\t*NODE_NAME \"Empty\"\n}\n"}), kMerge),
            "Geometry object 0 \"Empty\" has no *MESH block");
}

// An object of N vertices whose one face names vertices 0, 1 and 2; the
// list's last index makes it N long, the padding lets the text hold that many.
std::string ObjectOfVertices(int N, const std::string& Name) {
  return "*GEOMOBJECT {\n*NODE_NAME \"" + Name + "\"\n*MESH {\n*MESH_NUMVERTEX " + std::to_string(N) +
         "\n*MESH_NUMFACES 1\n*MESH_VERTEX_LIST {\n*MESH_VERTEX " + std::to_string(N - 1) +
         " 0 0 0\n}\n*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1\n}\n}\n}\n" +
         std::string(static_cast<std::size_t>(N), ' ') + "\n";
}

TEST_F(SceneJob, TheMergedMeshKeepsTheSixteenBitIndexLimit) {
  // 65533 + 3 vertices: the last corner is 65535, the largest index.
  const std::string Fits = Convert(ObjectOfVertices(65533, "Big") + ObjectOfVertices(3, "Small"), kMerge);
  // A 24-byte header, 65536 plain vertices of 16 bytes and two faces of three 2-byte indices, so
  // 12 bytes at the end.
  ASSERT_EQ(Fits.size(), 24u + 16u * 65536u + 12u);
  EXPECT_EQ(Fits.substr(Fits.size() - 12), TXmBytes().Indices({0, 1, 2, 65533, 65534, 65535}).Bytes());
  // One vertex more in the first object moves the second one's corners to 65534, 65535 and 65536,
  // and the last no longer fits in 16 bits. The message gives the face by its number within its
  // own object but the corner as it would be in the merged mesh.
  EXPECT_EQ(Failure(ObjectOfVertices(65534, "Big") + ObjectOfVertices(3, "Small"), kMerge),
            "face 0 of geometry object 1 \"Small\" has corner 65536 in the merged mesh, which a 16-bit XM index "
            "cannot hold");
}

// The default writes one object of three without having been asked to leave the others out, so a
// second status follows the one for the saved file. It is a warning and not a failure: the job
// still ends with its refresh.
TEST_F(SceneJob, TheDefaultSaysWhichObjectItWroteOfHowMany) {
  Convert(testing::ThreeObjectScene());
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{
                            "status yard.ase Loaded", "status yard.xm Saved",
                            "status yard.xm Saved - yard.ase: the scene has 3 geometry objects; only geometry "
                            "object 0 \"Floor\" was written",
                            "refresh"}));
}

// The warning is for objects dropped without the user's say. None are dropped with a single object
// or a merge, and a choice by name is the user's own.
TEST_F(SceneJob, NoWarningWhenNothingIsLeftOutInSilence) {
  struct TCase {
    const char* Label;
    std::string Text;
    TObjectChoice Choice;
  };
  const TCase Cases[] = {
      {"one object", SceneOf({testing::kPoleObject}), {}},
      {"chosen by name", testing::ThreeObjectScene(), Named("Pole")},
      {"merged", testing::ThreeObjectScene(), kMerge},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    // With yard.xm still there from the case before, the host would be asked about overwriting and
    // a "confirm" call would join the list. The calls are cleared for the same reason: they are
    // compared whole.
    std::filesystem::remove(Target / "yard.xm");
    Host.Calls.clear();
    Convert(Case.Text, Case.Choice);
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{"status yard.ase Loaded", "status yard.xm Saved", "refresh"}));
  }
  // Nothing written, nothing to warn of.
  Host.Calls.clear();
  // The last case left a yard.xm behind, so this run has to ask, and the answer is no. The scene
  // and choice are those that bring the warning when the file is saved.
  Host.OverwriteAnswer = false;
  Convert(testing::ThreeObjectScene());
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"status yard.ase Loaded", "confirm " + (Target / "yard.xm"),
                                                  "status yard.xm Skipped", "refresh"}));
}

}  // namespace
}  // namespace meshferry
