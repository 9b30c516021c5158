/*
 * Checks the conversion of ASE text to XM bytes, both through whole jobs on temporary folders and
 * through BuildXmMesh on documents built in memory. The job tests write a source text, convert it
 * into a second folder and compare the output with bytes assembled by TXmBytes, while a recording
 * host keeps the calls the job made, in order. The round-trip tests chain the opposite conversion
 * in front, so an XM mesh passes through ASE text and is compared field by field. CurrentDocument
 * is state shared by all jobs, so several tests check that it is null again after success and
 * after failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "convert/AseToXm.h"
#include "convert/XmToAse.h"
#include "platform/Error.h"
#include "samples/SampleMeshes.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"
#include "ase/AseTestSupport.h"
#include "xm/XmReader.h"
#include "xm/XmWriter.h"

namespace meshferry {
namespace {

using testing::ReadBytes;
using testing::TRecordingHost;
using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;

// An ASE document whose only geometry object has a mesh of these lines.
std::string MeshDocument(const std::string& MeshLines) {
  // The closing brackets follow MeshLines directly, so MeshLines has to end with a newline or its
  // last line would run into them.
  return "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n\t*NODE_NAME \"Tri\"\n\t*MESH {\n" + MeshLines + "\t}\n}\n";
}

// Vertex 2 has a height of 0.5 and the other two lie at 0, so a lost or swapped axis changes the
// expected bytes. The edge flags, smoothing group and material number have no counterpart in the
// XM output.
const std::string kTriangle =
    "*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n"
    "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 0 1 0.5\n}\n"
    "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n}\n";

// Meant to be appended to kTriangle inside the same mesh block. The texture corners 0 1 2 equal
// the position corners, so here both numberings agree; tests that need them to differ write their
// own lists.
const std::string kTextures =
    "*MESH_NUMTVERTEX 3\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0 0 0\n*MESH_TVERT 1 1 0 0\n*MESH_TVERT 2 0 1 0\n}\n"
    "*MESH_NUMTVFACES 1\n*MESH_TFACELIST {\n*MESH_TFACE 0 0 1 2\n}\n";

// Gives each test its own source folder, target folder and host, since googletest builds a new
// fixture object per test. Nothing written or recorded by one test can therefore be seen by the
// next.
class AseToXmTest : public ::testing::Test {
 protected:
  // Converts Text stored as Name; returns the XM bytes written.
  std::string Convert(const std::string& Text, const std::string& Name = "tri.ase") {
    WriteBytes(Source / Name, Text);
    ConvertAseToXm(Source.Path(), Name, Target.Path(), Host);
    // The last four characters of Name are cut as its extension, so Name has to end in something
    // like ".ase" or ".ASE": "SHIP.ASE" leads to "SHIP.xm". The file is read back whether or not
    // this job wrote it, which lets a declined overwrite return quietly.
    return ReadBytes(Target / (Name.substr(0, Name.size() - 4) + ".xm"));
  }
  // Turns the message of an Error into a return value; an empty string means that the conversion
  // went through. Exceptions of types not derived from Error pass on and fail the test.
  std::string Failure(const std::string& Text) {
    try {
      Convert(Text);
    } catch (const Error& E) {
      return E.what();
    }
    return "";
  }
  TTempDir Source, Target;
  TRecordingHost Host;
};

TEST_F(AseToXmTest, PlainTriangleIsSeventyEightBytes) {
  // The size follows from the layout: a 24-byte header, three plain records of 16 bytes and three
  // 2-byte indices make 24 + 48 + 6 = 78. The header arguments are mesh type, face count, vertex
  // format, stride, vertex count and index count.
  const std::string Expected = TXmBytes()
                                   .Header(4, 1, 0x20000002, 16, 3, 3)
                                   .Plain(0, 0, 0)
                                   .Plain(1, 0, 0)
                                   .Plain(0, 1, 0.5f)
                                   .Indices({0, 1, 2})
                                   .Bytes();
  EXPECT_EQ(Convert(MeshDocument(kTriangle)), Expected);
  // Texture vertices that no *MESH_NUMTVERTEX declares change nothing.
  EXPECT_EQ(Convert(MeshDocument(kTriangle + "*MESH_TVERTLIST {\n*MESH_TVERT 0 5 5 0\n}\n")), Expected);
}

TEST_F(AseToXmTest, TexturedTriangleIsOneHundredTwoBytes) {
  // A textured record adds two floats to the plain one, so the stride grows from 16 to 24 and the
  // file to 24 + 3 * 24 + 6 = 102 bytes. The vertex format changes along with the stride.
  const std::string Expected = TXmBytes()
                                   .Header(4, 1, 0x20000102, 24, 3, 3)
                                   .Textured(0, 0, 0, 0, 0)
                                   .Textured(1, 0, 0, 1, 0)
                                   .Textured(0, 1, 0.5f, 0, 1)
                                   .Indices({0, 1, 2})
                                   .Bytes();
  EXPECT_EQ(Convert(MeshDocument(kTriangle + kTextures)), Expected);
}

TEST_F(AseToXmTest, TextureFaceCornersNameTheOutputSlots) {
  // Position corners stay 0 1 2 while the texture corners are 3 4 5. The output has one slot per
  // declared texture vertex, six here, and a face corner puts its position into the slot its
  // texture corner names.
  const std::string Mesh = kTriangle +
                           "*MESH_NUMTVERTEX 6\n*MESH_TVERTLIST {\n*MESH_TVERT 3 0.25 0.5 0\n*MESH_TVERT 4 0.75 0.5 0\n"
                           "*MESH_TVERT 5 0.5 1 0\n}\n*MESH_TFACELIST {\n*MESH_TFACE 0 3 4 5\n}\n";
  // One textured record of zero bytes. Slots 0 to 2 are named by no texture corner, so they stay
  // zero throughout, the attribute bytes included.
  const std::string Zero(24, '\0');
  const std::string Expected = TXmBytes()
                                   .Header(4, 1, 0x20000102, 24, 6, 3)
                                   .Raw(Zero + Zero + Zero)
                                   .Textured(0, 0, 0, 0.25f, 0.5f)
                                   .Textured(1, 0, 0, 0.75f, 0.5f)
                                   .Textured(0, 1, 0.5f, 0.5f, 1)
                                   .Indices({3, 4, 5})
                                   .Bytes();
  EXPECT_EQ(Convert(MeshDocument(Mesh)), Expected);
}

TEST_F(AseToXmTest, ASharedVertexWithTwoTextureVerticesIsWrittenTwice) {
  // Vertex 1 is corner B of face 0 with texture vertex 1 and corner A of face 1 with texture
  // vertex 3, so it needs two records. Vertex 2 goes with texture vertex 2 in both faces and needs
  // one. Four positions thus become five records, and the indices are the texture corners, not the
  // position corners.
  const std::string Mesh =
      "*MESH_NUMVERTEX 4\n*MESH_NUMFACES 2\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n"
      "*MESH_VERTEX 2 0 1 0\n*MESH_VERTEX 3 1 1 0\n}\n*MESH_FACE_LIST {\n"
      "*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n"
      "*MESH_FACE 1: A: 1 B: 3 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n}\n"
      "*MESH_NUMTVERTEX 5\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0 0 0\n*MESH_TVERT 1 1 0 0\n*MESH_TVERT 2 0 1 0\n"
      "*MESH_TVERT 3 0.5 0.5 0\n*MESH_TVERT 4 1 1 0\n}\n*MESH_TFACELIST {\n*MESH_TFACE 0 0 1 2\n*MESH_TFACE 1 3 4 2\n}\n";
  const std::string Expected = TXmBytes()
                                   .Header(4, 2, 0x20000102, 24, 5, 6)
                                   .Textured(0, 0, 0, 0, 0)
                                   .Textured(1, 0, 0, 1, 0)
                                   .Textured(0, 1, 0, 0, 1)
                                   .Textured(1, 0, 0, 0.5f, 0.5f)  // vertex 1 again, other texture vertex
                                   .Textured(1, 1, 0, 1, 1)
                                   .Indices({0, 1, 2, 3, 4, 2})
                                   .Bytes();
  EXPECT_EQ(Convert(MeshDocument(Mesh)), Expected);
}

TEST_F(AseToXmTest, NoFacesGivesZeroRecordsForTheTextureSlots) {
  // With both counts at zero the mesh may lack its vertex, face and texture face lists. The two
  // declared texture vertices still make the mesh textured and give 2 * 24 = 48 bytes of records,
  // but their coordinates (1, 1) are not written because no face names them.
  const std::string Mesh = "*MESH_NUMVERTEX 0\n*MESH_NUMFACES 0\n*MESH_NUMTVERTEX 2\n"
                           "*MESH_TVERTLIST {\n*MESH_TVERT 0 1 1 0\n*MESH_TVERT 1 1 1 0\n}\n";
  EXPECT_EQ(Convert(MeshDocument(Mesh)),
            TXmBytes().Header(4, 0, 0x20000102, 24, 2, 0).Raw(std::string(48, '\0')).Bytes());
}

TEST_F(AseToXmTest, NamesAndStatusFollowTheSourceName) {
  Convert(MeshDocument(kTriangle), "SHIP.ASE");
  EXPECT_TRUE(std::filesystem::exists(Target / "SHIP.xm"));
  // There is no "confirm" entry because the target folder was empty. The order matters too: the
  // loaded status comes before the saved one, and the list is refreshed last.
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"status SHIP.ASE Loaded", "status SHIP.xm Saved", "refresh"}));
  EXPECT_EQ(CurrentDocument, nullptr);
}

TEST_F(AseToXmTest, DeclinedOverwriteKeepsTheFileAndSaysSkipped) {
  // The old content is deliberately not an XM file, so a partial or complete overwrite would show
  // in the comparison below.
  WriteBytes(Target / "tri.xm", "keep");
  Host.OverwriteAnswer = false;
  Convert(MeshDocument(kTriangle));
  EXPECT_EQ(ReadBytes(Target / "tri.xm"), "keep");
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"status tri.ase Loaded", "confirm " + (Target / "tri.xm"),
                                                  "status tri.xm Skipped", "refresh"}));
}

TEST_F(AseToXmTest, OnlyTheFirstTopLevelObjectIsWritten) {
  // The vertex at (9, 9, 9) marks the objects that must not be written. One copy sits in a group
  // ahead of the triangle, the other at top level behind it, so neither being first in the text
  // nor being at top level is enough alone.
  const std::string Second = "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 1\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 9 9 9\n}\n}\n}\n";
  const std::string Grouped = "*GROUP \"g\" {\n" + Second + "}\n";
  const std::string Bytes = Convert(Grouped + MeshDocument(kTriangle) + Second);
  EXPECT_EQ(Bytes.size(), 78u);
  // Searches the whole output for the four bytes of the float 9, so a stray vertex is noticed
  // wherever it lands.
  EXPECT_EQ(Bytes.find(TXmBytes().Float(9).Bytes()), std::string::npos);
}

// A scene as 3ds Max exports it: materials, a group, normals, colour
// vertices; the first top-level object is written, with its textures.
TEST_F(AseToXmTest, MaxSceneWritesItsFirstTopLevelObject) {
  // Two triangles over a square share the corners 0 and 3. Each corner has a single texture
  // vertex, so four records serve six indices and nothing is doubled.
  const std::string Expected = TXmBytes()
                                   .Header(4, 2, 0x20000102, 24, 4, 6)
                                   .Textured(-10, -10, 0, 0, 0)
                                   .Textured(10, -10, 0, 1, 0)
                                   .Textured(-10, 10, 0, 0, 1)
                                   .Textured(10, 10, 0, 1, 1)
                                   .Indices({0, 1, 3, 3, 2, 0})
                                   .Bytes();
  EXPECT_EQ(Convert(std::string(testing::MaxSceneText()), "crate yard.ase"), Expected);
}

TEST_F(AseToXmTest, NegativeCornersFromOlderConvertersAreTheirBitPattern) {
  std::string Mesh = kTriangle;
  // The 14 is the length of the searched text, "A: 0 B: 1 C: 2".
  Mesh.replace(Mesh.find("A: 0 B: 1 C: 2"), 14, "A: 0 B: -1 C: -32768");
  const std::string Bytes = Convert(MeshDocument(Mesh));
  // Byte 72 is where the indices start: 24 of header plus 3 * 16 of vertices. As 16-bit patterns
  // -1 is 65535 and -32768 is 32768. The mesh has just three vertices, so this also shows that a
  // plain mesh's corners are not checked against its vertex list.
  EXPECT_EQ(Bytes.substr(72), TXmBytes().Indices({0, 65535, 32768}).Bytes());
}

// A document whose one textured mesh of 65,536 texture vertices and 70,000
// positions is made in memory: face F has texture corners F, F + 1, F + 2 and position corners
// 2F, 2F + 1, 2F + 2 until a test changes some.
struct TTexturedDocument {
  static constexpr std::int32_t kFaces = 1000;
  TTexturedDocument() {
    auto Object = std::make_unique<TASEGeomObject>();
    Object->Mesh = std::make_unique<TASEMesh>();
    // Taken before Object is moved into the document. Moving a unique_ptr leaves the mesh at its
    // address, so the pointer stays valid while Document owns it.
    Mesh = Object->Mesh.get();
    Document.GeomObjects.push_back(std::move(Object));
    // The counts have to match the lengths of the lists filled below, or BuildXmMesh fails on the
    // mismatch. 65,536 slots are as many as a 16-bit index can name; 70,000 positions go beyond
    // that, so some positions exist that no corner can reach.
    Mesh->NumTVertex = 65536;
    Mesh->NumVertex = 70000;
    Mesh->NumFaces = kFaces;
    Mesh->VertexList = std::make_unique<TASEMeshVertexList>();
    Mesh->TVertexList = std::make_unique<TASEMeshTVertexList>();
    Mesh->FaceList = std::make_unique<TASEMeshFaceList>();
    Mesh->TFaceList = std::make_unique<TASEMeshTFaceList>();
    for (std::int32_t I = 0; I < 70000; ++I) Mesh->VertexList->Vertices.push_back({float(I), 0.5f, -float(I)});
    // Dividing by a power of two is exact for these values, so the tests can compare texture
    // coordinates with plain equality.
    for (std::int32_t I = 0; I < 65536; ++I) Mesh->TVertexList->TVertices.push_back({float(I) / 65536, 0.25f, 0});
    for (std::int32_t F = 0; F < kFaces; ++F) {
      // The highest corners come from face 999: position 2000 and texture vertex 1001. Later slots
      // are therefore unnamed unless a test points a corner at them.
      Mesh->FaceList->Faces.push_back({2 * F, 2 * F + 1, 2 * F + 2});
      Mesh->TFaceList->TFaces.push_back({F, F + 1, F + 2});
    }
  }
  std::string Failure() {
    try {
      BuildXmMesh(Document);
    } catch (const Error& E) {
      return E.what();
    }
    return "";
  }
  TASEFile Document;
  // Borrowed from Document, which owns the mesh; it lets tests change the lists directly.
  TASEMesh* Mesh = nullptr;
};

// Negative corners of older converters are their bit pattern in both lists,
// later corners win, and slots no corner names stay zero.
TEST(TexturedBuild, EveryFaceIsStoredAsItsCornersSay) {
  TTexturedDocument Made;
  TASEMesh* Mesh = Made.Mesh;
  constexpr std::int32_t kFaces = TTexturedDocument::kFaces;
  // Names slots 65535 and 32768, far above what the regular faces reach, and slot 7, which faces
  // 5, 6 and 7 have already filled with positions 12, 13 and 14.
  Mesh->TFaceList->TFaces[500] = {-1, -32768, 7};
  Mesh->FaceList->Faces[500] = {-5536, 65535, 3};  // -5536 is 60000
  // Texture corner B of face 999 is slot 1000. Face 998 puts position 1998 there first, so finding
  // position 1 shows that the later face won.
  Mesh->FaceList->Faces[999] = {1, 1, 1};
  const xmmesh Xm = BuildXmMesh(Made.Document);
  ASSERT_EQ(Xm.TexturedVertices.size(), 65536u);
  ASSERT_EQ(Xm.Indices.size(), 3u * kFaces);
  auto Expect = [&](std::size_t Slot, float Position, float U) {
    SCOPED_TRACE(Slot);
    const XmTexturedVertex& V = Xm.TexturedVertices[Slot];
    EXPECT_EQ(V.X, Position);
    EXPECT_EQ(V.Y, 0.5f);
    EXPECT_EQ(V.Z, -Position);
    EXPECT_EQ(V.U, U);
    EXPECT_EQ(V.V, 0.25f);
    EXPECT_EQ(V.Attrib, kWrittenAttrib);
  };
  Expect(0, 0, 0);
  Expect(65535, 60000, 65535.0f / 65536);
  Expect(32768, 65535, 0.5f);
  Expect(7, 3, 7.0f / 65536);        // face 500's last corner, after faces 5, 6 and 7
  Expect(1000, 1, 1000.0f / 65536);  // face 999's, after face 998's
  EXPECT_EQ(Xm.TexturedVertices[5000].X, 0);  // named by no corner
  EXPECT_EQ(Xm.TexturedVertices[5000].Attrib, (std::array<std::uint8_t, 4>{}));
  // Face 500 owns the indices from 3 * 500 = 1500 on. They hold the texture corners as 16-bit
  // patterns, not the position corners.
  EXPECT_EQ(std::vector<std::uint16_t>(Xm.Indices.begin() + 1500, Xm.Indices.begin() + 1503),
            (std::vector<std::uint16_t>{65535, 32768, 7}));
  EXPECT_EQ(Xm.Indices[3 * 999 + 2], 1001);
}

// A wrong corner in the first, a middle or the last face fails with that
// face's message; of two wrong faces the earlier one is reported.
TEST(TexturedBuild, TheFirstWrongCornerIsReported) {
  // Accepted corners run from -32768 to 65535, and 65536 and -32769 are the nearest values
  // outside. Position 65536 does exist in the list of 70,000, so that case fails on the index
  // width and not on a missing vertex.
  struct {
    std::int32_t Face;
    bool TextureCorner;
    std::int32_t Corner;
    std::string Message;
  } Cases[] = {
      {0, true, 70000, "texture face 0 has corner 70000, which a 16-bit XM index cannot hold"},
      {500, false, 65536, "face 500 has corner 65536, which a 16-bit XM index cannot hold"},
      {999, false, -32769, "face 999 has corner -32769, which a 16-bit XM index cannot hold"},
      {999, true, -40000, "texture face 999 has corner -40000, which a 16-bit XM index cannot hold"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Message);
    // A new document per case, since a wrong corner left from an earlier case would be reported
    // first.
    TTexturedDocument Fresh;
    if (Case.TextureCorner)
      Fresh.Mesh->TFaceList->TFaces[std::size_t(Case.Face)].B = Case.Corner;
    else
      Fresh.Mesh->FaceList->Faces[std::size_t(Case.Face)].C = Case.Corner;
    EXPECT_EQ(Fresh.Failure(), Case.Message);
  }
  TTexturedDocument Made;
  TASEMesh* Mesh = Made.Mesh;
  // Count and list shrink together, because a difference between them would be reported before the
  // corners. Texture vertex 60000 is then one past the end, and so is the 65535 that -1 stands for
  // in face 800; face 700 comes first.
  Mesh->NumTVertex = 60000;
  Mesh->TVertexList->TVertices.resize(60000);
  Mesh->TFaceList->TFaces[700].C = 60000;
  Mesh->TFaceList->TFaces[800].A = -1;
  EXPECT_EQ(Made.Failure(), "texture face 700 names texture vertex 60000, but *MESH_NUMTVERTEX is 60000");
  // Face 449 has position corners 898, 899 and 900, the first to leave a list of 900. It is
  // reported ahead of the still wrong texture face 700, so the two lists are judged face by face
  // and not one list after the other.
  Mesh->NumVertex = 900;
  Mesh->VertexList->Vertices.resize(900);
  EXPECT_EQ(Made.Failure(), "face 449 names vertex 900, but the vertex list has 900 entries");
}

// Every limit the writer relies on fails the job with a message that says
// what is wrong, and no output file is left.
TEST_F(AseToXmTest, BrokenMeshesFailBeforeTheFileIsCreated) {
  // Changes the first occurrence of From in a copy of Text. From has to occur, since replacing at
  // a position that was not found throws std::out_of_range.
  auto Replace = [](std::string Text, const std::string& From, const std::string& To) {
    return Text.replace(Text.find(From), From.size(), To);
  };
  struct {
    std::string Document;
    std::string Message;
  } Cases[] = {
      {"*SCENE {\n}\n", "The file has no geometry object at position 0"},
      {"*GEOMOBJECT {\n*NODE_NAME \"empty\"\n}\n", "The first geometry object has no *MESH block"},
      {MeshDocument(Replace(kTriangle, "*MESH_NUMFACES 1", "*MESH_NUMFACES -1")),
       "*MESH_NUMFACES is -1; a count cannot be negative"},
      {MeshDocument("*MESH_NUMVERTEX 2\n"), "The mesh has no *MESH_VERTEX_LIST block"},
      {MeshDocument(Replace(kTriangle, "*MESH_NUMVERTEX 3", "*MESH_NUMVERTEX 4")),
       "*MESH_NUMVERTEX is 4, but the vertex list has 3 entries"},
      {MeshDocument(Replace(kTriangle, "*MESH_NUMFACES 1", "*MESH_NUMFACES 2")),
       "*MESH_NUMFACES is 2, but the face list has 1 entries"},
      {MeshDocument(Replace(kTriangle, "C: 2", "C: 70000")), "face 0 has corner 70000, which a 16-bit XM index cannot hold"},
      {MeshDocument(Replace(kTriangle + kTextures, "C: 2", "C: 900")),
       "face 0 names vertex 900, but the vertex list has 3 entries"},
      {MeshDocument(Replace(kTriangle + kTextures, "*MESH_TFACE 0 0 1 2", "*MESH_TFACE 0 0 1 3")),
       "texture face 0 names texture vertex 3, but *MESH_NUMTVERTEX is 3"},
      {MeshDocument(Replace(kTriangle + kTextures, "*MESH_NUMTVERTEX 3", "*MESH_NUMTVERTEX 2000000000")),
       "*MESH_NUMTVERTEX is 2000000000, but the texture vertex list has 3 entries"},
      {MeshDocument(Replace(kTriangle + kTextures, "*MESH_TFACELIST {\n*MESH_TFACE 0 0 1 2\n}\n", "")),
       "The mesh has no *MESH_TFACELIST block"},
      {MeshDocument(Replace(kTriangle + kTextures, "*MESH_NUMTVERTEX 3", "*MESH_NUMTVERTEX -3")),
       "*MESH_NUMTVERTEX is -3; a count cannot be negative"},
  };
  for (const auto& Case : Cases) {
    // The host is shared by all cases of this test, so the calls of the previous case have to go.
    Host.Calls.clear();
    // Compares the beginning of the message alone, so further text after the expected part is
    // accepted.
    EXPECT_EQ(Failure(Case.Document).substr(0, Case.Message.size()), Case.Message) << Case.Document;
    EXPECT_FALSE(std::filesystem::exists(Target / "tri.xm"));
    // The text parsed, so the job got as far as its loaded status; the failure comes afterwards,
    // when the mesh is built, and neither a saved status nor a refresh follows.
    EXPECT_EQ(Host.Calls, std::vector<std::string>{"status tri.ase Loaded"});
    EXPECT_EQ(CurrentDocument, nullptr);
  }
}

TEST_F(AseToXmTest, AFileThatDoesNotParseLeavesTheStatusAlone) {
  // Both blocks are left open, so loading itself fails and not even the loaded status is reported.
  EXPECT_EQ(Failure("*GEOMOBJECT {\n*MESH {\n"), "Brackets do not match!");
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_EQ(CurrentDocument, nullptr);
}

// XM -> ASE -> XM brings every vertex a kept index names back bit for bit,
// indices of 32768 and above included; negative zero comes back positive.
void ExpectRoundTrip(const xmmesh& Original, const xmmesh& Back) {
  EXPECT_EQ(Back.Header.MeshType, 4);
  EXPECT_EQ(Back.Header.VertexStride, Original.Header.VertexStride);
  EXPECT_EQ(Back.Header.VertexCount, Original.Header.VertexCount);
  // Integer division drops indices that fill no triangle: 38 indices give 38 / 3 * 3 = 36 kept
  // ones and 12 faces.
  EXPECT_EQ(Back.Header.IndexCount, Original.Header.IndexCount / 3 * 3);
  EXPECT_EQ(Back.Header.FaceCount, Original.Header.IndexCount / 3);
  EXPECT_EQ(Back.Indices, std::vector<std::uint16_t>(Original.Indices.begin(),
                                                     Original.Indices.begin() + Back.Header.IndexCount));
}

class RoundTrip : public AseToXmTest {
 protected:
  xmmesh ThereAndBack(const xmmesh& Original) {
    WriteXmFile(Source / "m.xm", Original);
    // The ASE file goes back into the source folder, where the second job looks for it. The final
    // XM goes to the target folder, so the original is neither overwritten nor read back by
    // mistake.
    ConvertXmToAse(Source.Path(), "m.xm", Source.Path(), Host);
    ConvertAseToXm(Source.Path(), "m.ase", Target.Path(), Host);
    xmmesh Back;
    openxm(Target / "m.xm", Back);
    return Back;
  }
};

TEST_F(RoundTrip, PlainMeshComesBackWithEveryVertexAndIndex) {
  xmmesh Original = samples::MakeCube();
  // Neither this mesh type nor the vertex format below survives: the way back writes type 4 and
  // the format of its own plain layout.
  Original.Header.MeshType = 9;
  Original.Header.VertexFormat = 0x1234;
  // Values that are hard to carry through decimal text: a negative zero, a number too small for a
  // normal float and one close to the largest float. The attribute bytes 1 to 4 are lost, as the
  // loop below expects kWrittenAttrib.
  Original.PlainVertices[0] = {-0.0f, 1e-40f, 3.4e38f, {1, 2, 3, 4}};
  Original.PlainVertices[1] = {0.1f, -118.3499f, 1e-7f, {}};
  Original.Indices.push_back(40000);  // a trailing index of no triangle...
  Original.Indices.push_back(7);
  Original.Indices.push_back(65535);  // ...until it is the third
  // The header keeps its own count, which has to follow the enlarged index list before the mesh is
  // written.
  Original.Header.IndexCount = static_cast<std::int32_t>(Original.Indices.size());
  const xmmesh Back = ThereAndBack(Original);
  ExpectRoundTrip(Original, Back);
  EXPECT_EQ(Back.Header.VertexFormat, 0x20000002);
  ASSERT_EQ(Back.PlainVertices.size(), Original.PlainVertices.size());
  for (std::size_t I = 0; I < Back.PlainVertices.size(); ++I) {
    const XmPlainVertex &A = Original.PlainVertices[I], &B = Back.PlainVertices[I];
    // Compares bits, because equality of floats would also accept a zero of the other sign.
    EXPECT_EQ(std::memcmp(&B.Y, &A.Y, 4), 0) << I;
    EXPECT_EQ(std::memcmp(&B.Z, &A.Z, 4), 0) << I;
    EXPECT_EQ(B.X, A.X) << I;  // -0 comes back as +0, equal as numbers
    EXPECT_EQ(B.Attrib, kWrittenAttrib);
  }
  // The comparison of X above cannot tell the two zeros apart, so the sign is checked separately.
  EXPECT_FALSE(std::signbit(Back.PlainVertices[0].X));
}

TEST_F(RoundTrip, TexturedMeshAboveSixteenBitsOfSignedIndices) {
  xmmesh Original = samples::MakeTexturedGrid(200);  // 40000 vertices
  Original.Indices.resize(Original.Indices.size() - 1);  // one trailing index is lost
  Original.Header.IndexCount = static_cast<std::int32_t>(Original.Indices.size());
  const xmmesh Back = ThereAndBack(Original);
  ExpectRoundTrip(Original, Back);
  EXPECT_EQ(Back.Header.VertexFormat, 0x20000102);
  // Marks the slots that some kept index names. A textured mesh gets its records through face
  // corners, so a vertex that no complete triangle uses cannot come back and is expected as zeros.
  std::vector<bool> Named(Original.TexturedVertices.size());
  for (std::size_t I = 0; I < static_cast<std::size_t>(Back.Header.IndexCount); ++I) Named[Back.Indices[I]] = true;
  for (std::size_t I = 0; I < Named.size(); ++I) {
    const XmTexturedVertex &A = Original.TexturedVertices[I], &B = Back.TexturedVertices[I];
    if (Named[I]) {
      EXPECT_TRUE(A.X == B.X && A.Y == B.Y && A.Z == B.Z && A.U == B.U && A.V == B.V) << I;
      EXPECT_EQ(B.Attrib, kWrittenAttrib);
    } else {
      EXPECT_TRUE(B.X == 0 && B.U == 0 && B.Attrib == (std::array<std::uint8_t, 4>{})) << I;
    }
  }
}

TEST_F(RoundTrip, TexturedMeshWithoutVerticesComesBackPlain) {
  xmmesh Original;
  Original.Header = WrittenHeader(true, 0, 0);
  // The original has the textured stride of 24. With no texture vertices to declare, the ASE text
  // leads back to the plain layout and its stride of 16.
  EXPECT_EQ(ThereAndBack(Original).Header.VertexStride, 16);
}

// Every job tells its host the bytes of its source once it has loaded it,
// before it writes: a bar of bytes moves within a large file.
TEST(JobProgress, ALoadedSourceIsToldWholeBeforeTheOutputIsWritten) {
  struct TProgressHost : TRecordingHost {
    // Puts the byte reports into the same list as the other calls, so that their order relative to
    // the statuses can be checked.
    void ReportProgress(std::uint64_t Bytes) override { Calls.push_back("read " + std::to_string(Bytes)); }
  };
  TTempDir Folder;
  const std::string Xm = TXmBytes().Header(4, 1, 0x20000002, 16, 3, 3).Plain(0, 0, 0).Plain(1, 0, 0).Plain(0, 1, 0)
                             .Indices({0, 1, 2})
                             .Bytes();
  WriteBytes(Folder / "m.xm", Xm);
  TProgressHost Host;
  ConvertXmToAse(Folder.Path(), "m.xm", Folder.Path(), Host);
  // The second job works on a copy under a new name, so it writes n.xm. As m.ase it would meet the
  // existing m.xm and ask about overwriting, which would add a call.
  WriteBytes(Folder / "n.ase", ReadBytes(Folder / "m.ase"));
  ConvertAseToXm(Folder.Path(), "n.ase", Folder.Path(), Host);
  const std::string AseSize = std::to_string(ReadBytes(Folder / "n.ase").size());
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"read " + std::to_string(Xm.size()), "status m.xm Loaded",
                                                  "status m.ase Saved", "refresh", "read " + AseSize,
                                                  "status n.ase Loaded", "status n.xm Saved", "refresh"}));
}

}  // namespace
}  // namespace meshferry
