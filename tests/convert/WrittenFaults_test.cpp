/*
 * Checks what the jobs say about input that has faults but is converted all the same. Small
 * helpers build ASE text whose vertex and face lines can be left out, repeated or put out of
 * order, apart from the counts the text declares. The conversion tests run a job between two
 * temporary folders and mostly compare the host's recorded calls as a whole, so a warning that is
 * missing, extra or out of place fails them. The last test asks for the same warnings from the
 * description of a file, without converting it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "convert/AseToXm.h"
#include "convert/FileInfo.h"
#include "convert/XmToAse.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"

namespace meshferry {
namespace {

using testing::ReadBytes;
using testing::TRecordingHost;
using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;
using Strings = std::vector<std::string>;

// MeshLines go in unchanged and the closing brace follows at once, so they must end in a line
// break. Objects can be joined by appending one result to another.
std::string Object(const std::string& Name, const std::string& MeshLines) {
  return "*GEOMOBJECT {\n\t*NODE_NAME \"" + Name + "\"\n\t*MESH {\n" + MeshLines + "\t}\n}\n";
}

// The slots are written in the order given and may skip or repeat. All vertices share the
// coordinates 1 2 3, because these tests turn on which slots are named, not on the positions.
std::string VertexLines(std::initializer_list<int> Slots) {
  std::string Lines = "*MESH_VERTEX_LIST {\n";
  for (int Slot : Slots) Lines += "*MESH_VERTEX " + std::to_string(Slot) + " 1 2 3\n";
  return Lines + "}\n";
}

// Slot and corners are independent, so a face can name vertices the mesh does not have.
std::string FaceLine(int Slot, int A, int B, int C) {
  return "*MESH_FACE " + std::to_string(Slot) + ": A: " + std::to_string(A) + " B: " + std::to_string(B) +
         " C: " + std::to_string(C) + " AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n";
}

std::string FaceLines(std::initializer_list<int> Slots) {
  std::string Lines = "*MESH_FACE_LIST {\n";
  for (int Slot : Slots) Lines += FaceLine(Slot, 0, 1, 2);
  return Lines + "}\n";
}

// The declared counts are not tied to the lines that follow. The difference between the two is
// what makes most of the faults here.
std::string Counts(int Vertices, int Faces) {
  return "*MESH_NUMVERTEX " + std::to_string(Vertices) + "\n*MESH_NUMFACES " + std::to_string(Faces) + "\n";
}

// Declares three texture vertices but lists 0 and 2, so texture vertex 1 is the gap. The texture
// face uses all three.
const std::string kTextured =
    "*MESH_NUMTVERTEX 3\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0 0 0\n*MESH_TVERT 2 0 1 0\n}\n"
    "*MESH_TFACELIST {\n*MESH_TFACE 0 0 1 2\n}\n";

// Faults holds the warnings in the order they are expected, without the status text before them;
// an empty list means that the job must not warn.
struct TFaultCase {
  const char* Name;
  std::string Text;
  Strings Faults;
  TObjectChoice Choice = {};
};

class WrittenFaultsTest : public ::testing::Test {
 protected:
  // The ASE to XM job's calls for Text, stored as tri.ase.
  Strings Calls(const std::string& Text, const TObjectChoice& Choice) {
    WriteBytes(Source / "tri.ase", Text);
    // A tri.xm left by the case before would make the job ask about overwriting and add a
    // "confirm" call. The host is new with each call, so its list holds this run alone.
    std::filesystem::remove(Target / "tri.xm");
    TRecordingHost Host;
    Host.Options.Object = Choice;
    ConvertAseToXm(Source.Path(), "tri.ase", Target.Path(), Host);
    return Host.Calls;
  }
  TTempDir Source, Target;
};

// Written by the slot rule and the 16-bit index as before, each with a
// warning after the status that says the file was saved.
TEST_F(WrittenFaultsTest, AseToXmWarnsOfWhatItWritesOfTheFilesFaults) {
  const std::vector<TFaultCase> Cases{
      {"every line there, in any order, some twice",
       Object("Tri", Counts(3, 2) + VertexLines({2, 0, 1, 1}) + FaceLines({1, 0})),
       {}},
      {"a face line missing",
       Object("Tri", Counts(3, 4) + VertexLines({0, 1, 2}) + FaceLines({0, 1, 3})),
       {"1 of the 4 faces written has no *MESH_FACE line (the first: face 2) and was written as zeros"}},
      {"vertex lines missing",
       Object("Tri", Counts(5, 1) + VertexLines({0, 3, 4}) + FaceLines({0})),
       {"2 of the 5 vertices written have no *MESH_VERTEX line (the first: vertex 1) and were written as zeros"}},
      // Slots beyond the count are not written: nothing to say of them.
      {"a gap beyond the count", Object("Tri", Counts(3, 1) + VertexLines({0, 1, 2, 9}) + FaceLines({0})), {}},
      {"corners beyond the vertices",
       Object("Tri", Counts(3, 3) + VertexLines({0, 1, 2}) + "*MESH_FACE_LIST {\n" + FaceLine(0, 0, 1, 2) +
                         FaceLine(1, 0, 500, 2) + FaceLine(2, 3, 1, 4) + "}\n"),
       {"2 of the 3 faces written name a vertex beyond the 3 vertices written (the first: face 1 names vertex "
        "500)"}},
      {"a texture vertex line missing",
       Object("Tri", Counts(3, 1) + VertexLines({0, 1, 2}) + FaceLines({0}) + kTextured),
       {"1 of the 3 texture vertices written has no *MESH_TVERT line (the first: texture vertex 1) and was "
        "written as zeros"}},
      {"a vertex a textured face names missing",
       Object("Tri", Counts(3, 1) + VertexLines({0, 2, 7}) + FaceLines({0}) + kTextured),
       {"1 of the 3 vertices the faces name has no *MESH_VERTEX line (the first: vertex 1) and was written as "
        "zeros",
        "1 of the 3 texture vertices written has no *MESH_TVERT line (the first: texture vertex 1) and was written "
        "as zeros"}},
      {"a chosen object's fault names the object",
       Object("Pole", Counts(3, 1) + VertexLines({0, 1, 2}) + FaceLines({0})) +
           Object("Tri", Counts(3, 2) + VertexLines({0, 1, 2}) + FaceLines({1})),
       {"Geometry object 1 \"Tri\": 1 of the 2 faces written has no *MESH_FACE line (the first: face 0) and was "
        "written as zeros"},
       {TObjectChoice::TKind::Merge, {}, 0}},
  };
  for (const TFaultCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Strings Expected{"status tri.ase Loaded", "status tri.xm Saved"};
    // Warnings come after the saved status and before the refresh, one status for each fault.
    for (const std::string& Fault : Case.Faults) Expected.push_back("status tri.xm Saved - tri.ase: " + Fault);
    Expected.push_back("refresh");
    EXPECT_EQ(Calls(Case.Text, Case.Choice), Expected);
  }
}

// The slot rule stays: the missing face is written as (0, 0, 0).
TEST_F(WrittenFaultsTest, AMissingFaceIsStillWrittenAsZeros) {
  Calls(Object("Tri", Counts(3, 3) + VertexLines({0, 1, 2}) + "*MESH_FACE_LIST {\n" + FaceLine(0, 0, 1, 2) +
                          FaceLine(2, 2, 1, 0) + "}\n"),
        {});
  const std::string Written = ReadBytes(Target / "tri.xm");
  // Three faces of three 2-byte indices are the last 18 bytes of the file. The zeros in the middle
  // show that face 2 keeps its place and does not move up into the gap.
  EXPECT_EQ(Written.substr(Written.size() - 18), TXmBytes().Indices({0, 1, 2, 0, 0, 0, 2, 1, 0}).Bytes());
}

// A file kept after all holds nothing of the source: nothing to warn of.
TEST_F(WrittenFaultsTest, NoWarningWhenTheFileIsKept) {
  WriteBytes(Target / "tri.xm", "kept");
  // Face 0 has no line, so this source would bring a warning if it were written. The tri.xm
  // already in the target makes the job ask first, and the host refuses.
  WriteBytes(Source / "tri.ase", Object("Tri", Counts(3, 2) + VertexLines({0, 1, 2}) + FaceLines({1})));
  TRecordingHost Host;
  Host.OverwriteAnswer = false;
  ConvertAseToXm(Source.Path(), "tri.ase", Target.Path(), Host);
  EXPECT_EQ(Host.Calls,
            (Strings{"status tri.ase Loaded", "confirm " + (Target / "tri.xm"), "status tri.xm Skipped", "refresh"}));
}

// NAN and INF are what the ASE text must hold, but no reader takes them back.
TEST_F(WrittenFaultsTest, XmToAseWarnsOfValuesThatAreNotFinite) {
  const float NaN = std::numeric_limits<float>::quiet_NaN(), Inf = std::numeric_limits<float>::infinity();
  struct TCase {
    const char* Name;
    std::string Bytes;
    Strings Faults;
  };
  // Vertices are counted, not values: the NaN in vertex 1 and the infinity in vertex 2 make 2 of
  // 3. A large value such as 1e30 is still finite and brings no warning. A texture coordinate
  // counts as a coordinate of its vertex, and negative infinity counts like positive.
  const std::vector<TCase> Cases{
      {"finite", TXmBytes().Header(4, 0, 0, 16, 2, 0).Plain(1, 2, 3).Plain(-1, 0, 1e30f).Bytes(), {}},
      {"a NaN position",
       TXmBytes().Header(4, 0, 0, 16, 3, 0).Plain(1, 2, 3).Plain(0, NaN, 0).Plain(Inf, 0, 0).Bytes(),
       {"2 of the 3 vertices have a coordinate that is not a finite number (the first: vertex 1), written as NAN or "
        "INF; the ASE file will not convert back to XM"}},
      {"an infinite texture coordinate",
       TXmBytes().Header(4, 0, 0, 24, 2, 0).Textured(0, 0, 0, 0, 0).Textured(0, 0, 0, -Inf, 0).Bytes(),
       {"1 of the 2 vertices has a coordinate that is not a finite number (the first: vertex 1), written as NAN or "
        "INF; the ASE file will not convert back to XM"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteBytes(Source / "m.xm", Case.Bytes);
    std::filesystem::remove(Target / "m.ase");
    TRecordingHost Host;
    ConvertXmToAse(Source.Path(), "m.xm", Target.Path(), Host);
    Strings Expected{"status m.xm Loaded", "status m.ase Saved"};
    for (const std::string& Fault : Case.Faults) Expected.push_back("status m.ase Saved - m.xm: " + Fault);
    Expected.push_back("refresh");
    EXPECT_EQ(Host.Calls, Expected);
  }
}

// info counts the entries lines name, not the slots between them, and
// says what ase2xm would warn of.
TEST_F(WrittenFaultsTest, InfoCountsTheListedEntriesTruthfully) {
  WriteBytes(Source / "gaps.ase", Object("Tri", Counts(5, 4) + VertexLines({0, 3, 4, 4}) + FaceLines({3, 0, 1}) +
                                                    "*MESH_TVERTLIST {\n*MESH_TVERT 3 0 0 0\n}\n"));
  const TFileInfo Info = DescribeFile(Source / "gaps.ase");
  // The checks below read through Ase and its first object, so the test has to stop here if either
  // is not there.
  ASSERT_TRUE(Info.Ase);
  ASSERT_EQ(Info.Ase->Objects.size(), 1u);
  const TAseObjectFacts& Facts = Info.Ase->Objects[0];
  EXPECT_EQ(Facts.ListedVertices, 3);
  EXPECT_EQ(Facts.ListedFaces, 3);
  EXPECT_EQ(Facts.ListedTextureVertices, 1);
  EXPECT_NE(FileInfoText(Info).find(", vertices 5 declared / 3 listed, faces 4 / 3, texture vertices 0 / 1\n"),
            std::string::npos)
      << FileInfoText(Info);
  // Vertices 1 and 2 and face 2 are the gaps within the declared 5 and 4. The gaps before texture
  // vertex 3 bring no warning, as the file declares no texture vertices.
  EXPECT_EQ(Info.Warnings, (Strings{"2 of the 5 vertices written have no *MESH_VERTEX line (the first: vertex 1) "
                                    "and were written as zeros",
                                    "1 of the 4 faces written has no *MESH_FACE line (the first: face 2) and was "
                                    "written as zeros"}));
}

}  // namespace
}  // namespace meshferry
