/*
 * Checks what DescribeFile reports about XM, ASE, glTF and OBJ files. Most tests write bytes into
 * a temporary folder, describe the file and compare the returned TFileInfo: its format, warnings,
 * read failure, and the optional facts of the one format that was read. For ASE, glTF and OBJ
 * those facts include a plan of what converting to XM would write, or why it would fail, and one
 * test holds the ASE plan against a real conversion. FileInfoText turns the facts into text, and
 * TFileDescription must tell the same object by object. Describing must leave the globals
 * CurrentMesh and CurrentDocument alone, which two of the tests check.
 */
#include "convert/FileInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "convert/AseToXm.h"
#include "gltf/GltfWriter.h"
#include "support/TempDir.h"
#include "support/Utf16.h"
#include "support/XmBytes.h"
#include "xm/XmReader.h"

namespace meshferry {
namespace {

using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;
using Strings = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so each starts with its own empty folder. Within
// one test, describing a second file under the same name replaces the first.
class FileInfoTest : public ::testing::Test {
 protected:
  TFileInfo Describe(const std::string& Name, const std::string& Bytes) {
    WriteBytes(Folder / Name, Bytes);
    return DescribeFile(Folder / Name);
  }
  TTempDir Folder;
};

TEST_F(FileInfoTest, XmFactsOfAWholeMesh) {
  // The upper-case extension is part of the test: the format must be found whatever the case of
  // the name.
  const TFileInfo Info = Describe("quad.XM", TXmBytes()
                                                 .Header(4, 2, 0x20000102, 24, 4, 6)
                                                 .Textured(-1, -2, 0, 0, 0)
                                                 .Textured(1, -2, 0.5f, 1, 0)
                                                 .Textured(1, 2, 0, 1, 1)
                                                 .Textured(-1, 2, -3, 0, 1)
                                                 .Indices({1, 2, 3, 3, 2, 1})
                                                 .Bytes());
  ASSERT_EQ(Info.Format, TFileFormat::Xm);
  ASSERT_TRUE(Info.Xm) << Info.ReadFailure;
  EXPECT_EQ(Info.Xm->Header.VertexFormat, 0x20000102);
  EXPECT_TRUE(Info.Xm->Textured);
  EXPECT_EQ(Info.Xm->Triangles, 2);
  ASSERT_TRUE(Info.Xm->Bounds);
  // Each coordinate is taken by itself: the lowest z, -3, comes from the fourth vertex and the
  // highest, 0.5, from the second.
  EXPECT_EQ(Info.Xm->Bounds->Min, (std::array<float, 3>{-1, -2, -3}));
  EXPECT_EQ(Info.Xm->Bounds->Max, (std::array<float, 3>{1, 2, 0.5f}));
  ASSERT_TRUE(Info.Xm->Indices);
  // The range covers the indices in use, not the vertices there are: vertex 0 exists but no index
  // names it, so the minimum is 1.
  EXPECT_EQ(Info.Xm->Indices->Min, 1);
  EXPECT_EQ(Info.Xm->Indices->Max, 3);
  EXPECT_EQ(Info.Warnings, Strings{});
  EXPECT_EQ(CurrentMesh.Header.VertexCount, 0) << "describing a file must not load into CurrentMesh";
}

TEST_F(FileInfoTest, XmWarningsEachOnce) {
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    const char* What;
    std::string Bytes;
    Strings Warnings;
  };
  // Each case breaks one rule and keeps the others, so exactly one warning is due. With 2
  // vertices, the list 0 1 2 1 7 0 goes too far twice, at positions 2 and 7's place 4, and only
  // the first is spelled out. Five indices make one whole triangle with 2 left over, which still
  // agrees with a face count of 1. Three indices make 1 triangle against a stated 9.
  const TCase Cases[] = {
      {"indices beyond the vertex count",
       TXmBytes().Header(4, 2, 0, 16, 2, 6).Plain(0, 0, 0).Plain(1, 1, 1).Indices({0, 1, 2, 1, 7, 0}).Bytes(),
       {"2 of 6 indices name a vertex at or beyond the vertex count 2 (the first: index 2 names vertex 2)"}},
      {"a partial last triangle",
       TXmBytes().Header(4, 1, 0, 16, 3, 5).Plain(0, 0, 0).Plain(1, 0, 0).Plain(0, 1, 0).Indices({0, 1, 2, 0, 1}).Bytes(),
       {"the index count 5 is not a multiple of 3: the last 2 index(es) form no whole triangle"}},
      {"a face count that differs from the indices",
       TXmBytes().Header(4, 9, 0, 16, 3, 3).Plain(0, 0, 0).Plain(1, 0, 0).Plain(0, 1, 0).Indices({0, 1, 2}).Bytes(),
       {"the header's face count 9 differs from the 1 triangles of its indices"}},
      {"a position that is not a number",
       TXmBytes().Header(4, 0, 0, 16, 2, 0).Plain(NaN, 0, 0).Plain(4, 5, 6).Bytes(),
       {"1 vertex position(s) have a coordinate that is not a finite number (left out of the box)"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TFileInfo Info = Describe("m.xm", Case.Bytes);
    ASSERT_TRUE(Info.Xm) << Info.ReadFailure;
    // The whole list is compared, so an extra or repeated warning fails the case too.
    EXPECT_EQ(Info.Warnings, Case.Warnings);
  }
}

TEST_F(FileInfoTest, BoxLeavesOutPositionsThatAreNotNumbers) {
  const float Inf = std::numeric_limits<float>::infinity();
  // The position is dropped whole, not just its infinite x. Had its y and z of 0 counted, the
  // minimum would be (4, 0, 0) instead of (4, 5, 6).
  const TFileInfo Info = Describe("m.xm", TXmBytes().Header(4, 0, 0, 16, 2, 0).Plain(Inf, 0, 0).Plain(4, 5, 6).Bytes());
  ASSERT_TRUE(Info.Xm && Info.Xm->Bounds);
  EXPECT_EQ(Info.Xm->Bounds->Min, (std::array<float, 3>{4, 5, 6}));
  // With no indices there is no range to give, so the optional stays empty rather than holding
  // zeros.
  EXPECT_FALSE(Info.Xm->Indices);
}

TEST_F(FileInfoTest, FilesThatCannotBeReadSayWhy) {
  WriteBytes(Folder / "short.xm", "abc");
  std::string ReaderSays;
  // The expected text is taken from the reader itself, so this test holds the two together without
  // fixing the wording.
  try {
    xmmesh Mesh;
    openxm(Folder / "short.xm", Mesh);
  } catch (const std::exception& Failure) {
    ReaderSays = Failure.what();
  }
  // Without this check, a reader that accepted the short file would leave both texts empty and the
  // next comparison would pass.
  EXPECT_NE(ReaderSays, "");
  EXPECT_EQ(DescribeFile(Folder / "short.xm").ReadFailure, ReaderSays);
  EXPECT_NE(DescribeFile(Folder / "missing.ase").ReadFailure.find("Cannot open file"), std::string::npos);
  // The name decides the format, not the contents: this text starts like an ASE object but is
  // still refused.
  const TFileInfo Other = Describe("notes.txt", "*GEOMOBJECT {");
  EXPECT_EQ(Other.Format, TFileFormat::Unknown);
  EXPECT_EQ(Other.ReadFailure, "neither an XM (.xm) nor an ASE (.ase) file");
}

// Two top-level objects and one inside a group, between them in the file;
// the first is textured, the grouped one has no face list.
constexpr const char* kScene = R"(*3DSMAX_ASCIIEXPORT 200
*MATERIAL_LIST {
  *MATERIAL_COUNT 1
  *MATERIAL 0 {
    *MATERIAL_NAME "Hull"
    *MATERIAL_CLASS "Multi/Sub-Object"
    *MAP_DIFFUSE {
      *BITMAP "hull.tga"
    }
    *NUMSUBMTLS 1
    *SUBMATERIAL 0 {
      *MATERIAL_NAME "Glass"
    }
  }
}
*GEOMOBJECT {
  *NODE_NAME "Hull"
  *MESH {
    *MESH_NUMVERTEX 3
    *MESH_NUMFACES 1
    *MESH_VERTEX_LIST {
      *MESH_VERTEX 0 0 0 0
      *MESH_VERTEX 1 2 0 0
      *MESH_VERTEX 2 0 3 -1
    }
    *MESH_FACE_LIST {
      *MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0
    }
    *MESH_NUMTVERTEX 2
    *MESH_TVERTLIST {
      *MESH_TVERT 0 0 0 0
      *MESH_TVERT 1 1 1 0
    }
    *MESH_NUMTVFACES 1
    *MESH_TFACELIST {
      *MESH_TFACE 0 0 1 1
    }
  }
}
*GROUP "Turret" {
  *GEOMOBJECT {
    *NODE_NAME "Gun"
    *MESH {
      *MESH_NUMVERTEX 4
      *MESH_VERTEX_LIST {
        *MESH_VERTEX 0 5 5 5
      }
    }
  }
}
*GEOMOBJECT {
  *NODE_NAME "Mast"
}
)";

TEST_F(FileInfoTest, AseObjectsInFileOrderWithGroupsMaterialsAndPlan) {
  const TFileInfo Info = Describe("ship.ase", kScene);
  ASSERT_EQ(Info.ReadFailure, "");
  ASSERT_TRUE(Info.Ase);
  const TAseFacts& Ase = *Info.Ase;
  EXPECT_EQ(Ase.Encoding, "8-bit");
  ASSERT_EQ(Ase.Objects.size(), 3u);
  const TAseObjectFacts& Hull = Ase.Objects[0];
  EXPECT_EQ(Hull.Name, "Hull");
  EXPECT_FALSE(Hull.Group);
  // Declared counts come from the *MESH_NUM lines, listed ones from the entries actually present.
  // They agree for Hull; Gun below declares 4 vertices and lists 1.
  EXPECT_EQ((std::array{Hull.DeclaredVertices, Hull.ListedVertices, Hull.DeclaredFaces, Hull.ListedFaces,
                        Hull.DeclaredTextureVertices, Hull.ListedTextureVertices}),
            (std::array{3, 3, 1, 1, 2, 2}));
  EXPECT_TRUE(Hull.HasTextureVertices);
  ASSERT_TRUE(Hull.Bounds);
  EXPECT_EQ(Hull.Bounds->Min, (std::array<float, 3>{0, 0, -1}));
  EXPECT_EQ(Hull.Bounds->Max, (std::array<float, 3>{2, 3, 0}));
  const TAseObjectFacts& Gun = Ase.Objects[1];
  // Objects are numbered in file order straight through groups, so the grouped Gun is 1 and the
  // top-level Mast after it is 2.
  EXPECT_EQ(Gun.Number, 1u);
  EXPECT_EQ(Gun.Group, std::optional<std::string>("Turret"));
  // The mismatch is reported as a fact and is no read failure. It does not spoil the plan either,
  // because the plan concerns object 0.
  EXPECT_EQ((std::array{Gun.DeclaredVertices, Gun.ListedVertices, Gun.ListedFaces}), (std::array{4, 1, 0}));
  EXPECT_FALSE(Gun.HasTextureVertices);
  EXPECT_EQ(Ase.Objects[2].Name, "Mast");
  // An object without a *MESH block is still listed, with no mesh and no box.
  EXPECT_FALSE(Ase.Objects[2].HasMesh);
  EXPECT_FALSE(Ase.Objects[2].Bounds);
  ASSERT_EQ(Ase.Materials.size(), 1u);
  EXPECT_EQ(Ase.Materials[0].Name, "Hull");
  EXPECT_EQ(Ase.Materials[0].Bitmaps, Strings{"hull.tga"});
  EXPECT_EQ(Ase.Materials[0].SubMaterials, 1u);
  const TAseToXmPlan& Plan = Ase.AseToXm;
  EXPECT_TRUE(Plan.Writes) << Plan.Failure;
  EXPECT_EQ(Plan.Object, 0u);
  EXPECT_TRUE(Plan.Textured);
  // Hull has 3 positions but 2 texture vertices, and the textured plan counts 2.
  EXPECT_EQ(Plan.Vertices, 2);
  EXPECT_EQ(Plan.Triangles, 1);
  // The parsed document must not stay behind in the global once the description is done.
  EXPECT_EQ(CurrentDocument, nullptr);
}

TEST_F(FileInfoTest, AseEncodingIsTheOneTheTextWasReadFrom) {
  // The three bytes in front are the UTF-8 byte order mark. It must be named in the encoding and
  // must not reach the parser as text.
  EXPECT_EQ(Describe("ship.ase", "\xEF\xBB\xBF" + std::string(kScene)).Ase->Encoding, "UTF-8 with mark");
  const TFileInfo Wide = Describe("ship.ase", testing::AsUtf16(kScene, true, false));
  EXPECT_EQ(Wide.Ase->Encoding, "UTF-16 BE");
  EXPECT_EQ(Wide.Ase->Objects.size(), 3u);
  EXPECT_EQ(Describe("ship.ase", testing::AsUtf16(kScene, false, true)).Ase->Encoding, "UTF-16 LE");
}

TEST_F(FileInfoTest, AsePlanSaysWhyAse2xmWouldFail) {
  struct TCase {
    const char* What;
    std::string Text;
    std::string Failure;
  };
  // These files all parse, so the facts are there and only the plan fails. In the last case the
  // declared 2 vertices against 1 listed matters, unlike for Gun in kScene, because here it is the
  // first object that would be converted.
  const TCase Cases[] = {
      {"no objects", "*SCENE {\n}\n", "The file has no geometry object at position 0: it has no *GEOMOBJECT block"},
      {"a first object without a mesh", "*GEOMOBJECT {\n*NODE_NAME \"A\"\n}\n",
       "The first geometry object has no *MESH block"},
      {"a count beyond its list",
       "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 2\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 1 2 3\n}\n}\n}\n",
       "*MESH_NUMVERTEX is 2, but the vertex list has 1 entries"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TFileInfo Info = Describe("a.ase", Case.Text);
    ASSERT_TRUE(Info.Ase) << Info.ReadFailure;
    EXPECT_FALSE(Info.Ase->AseToXm.Writes);
    // Only as many characters as the expected text has are compared, so the message may go on
    // after it.
    EXPECT_EQ(Info.Ase->AseToXm.Failure.substr(0, Case.Failure.size()), Case.Failure);
  }
}

TEST_F(FileInfoTest, AseThatFailsToParseShowsWhatWasReadBefore) {
  // The whole scene comes first and parses; the appended object then fails on a vertex count that
  // is no number.
  const std::string Text = std::string(kScene) + "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX x\n}\n}\n";
  const TFileInfo Info = Describe("broken.ase", Text);
  EXPECT_NE(Info.ReadFailure, "");
  ASSERT_TRUE(Info.Ase);
  // The three objects of the scene plus the broken one, which was already begun when its count
  // failed.
  EXPECT_EQ(Info.Ase->Objects.size(), 4u);
  EXPECT_FALSE(Info.Ase->AseToXm.Writes);
  // A file that cannot be read to its end cannot be converted, so the plan repeats the read
  // failure as its own.
  EXPECT_EQ(Info.Ase->AseToXm.Failure, Info.ReadFailure);
}

// A description tells object by object what DescribeFile gathers whole, and
// its text is the text of the gathered facts: for a whole scene, one that
// fails halfway, an XM file and a file of neither kind.
TEST_F(FileInfoTest, ADescriptionTellsWhatTheGatheredFactsTell) {
  WriteBytes(Folder / "ship.ase", kScene);
  WriteBytes(Folder / "broken.ase", std::string(kScene) + "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX x\n}\n}\n");
  // Index 5 with only 2 vertices brings a warning into the text, so the comparison covers warnings
  // as well.
  WriteBytes(Folder / "t.xm",
             TXmBytes().Header(4, 1, 0x20000002, 16, 2, 3).Plain(0, 0, 0).Plain(1, 2, 3).Indices({0, 1, 5}).Bytes());
  WriteBytes(Folder / "notes.txt", "*GEOMOBJECT {");
  for (const char* Name : {"ship.ase", "broken.ase", "t.xm", "notes.txt"}) {
    SCOPED_TRACE(Name);
    const TFileInfo Gathered = DescribeFile(Folder / Name);
    const TFileDescription File(Folder / Name);
    // The XM and text files have no ASE facts and must count 0 objects and materials. That also
    // keeps the loops below from running and reaching into an empty Ase.
    ASSERT_EQ(File.ObjectCount(), Gathered.Ase ? Gathered.Ase->Objects.size() : 0);
    ASSERT_EQ(File.MaterialCount(), Gathered.Ase ? Gathered.Ase->Materials.size() : 0);
    for (std::size_t I = 0; I < File.ObjectCount(); ++I) {
      EXPECT_EQ(File.Object(I).Name, Gathered.Ase->Objects[I].Name);
      EXPECT_EQ(File.Object(I).Number, I);
    }
    for (std::size_t I = 0; I < File.MaterialCount(); ++I)
      EXPECT_EQ(File.Material(I).Bitmaps, Gathered.Ase->Materials[I].Bitmaps);
    std::ostringstream Text;
    WriteFileInfoText(Text, File);
    // The stream form ends its last line with a newline; FileInfoText does not.
    EXPECT_EQ(Text.str(), FileInfoText(Gathered) + "\n");
  }
}

// What ase2xm would write is what it writes.
TEST_F(FileInfoTest, PlanAgreesWithTheConversion) {
  WriteBytes(Folder / "ship.ase", kScene);
  const TFileInfo Info = DescribeFile(Folder / "ship.ase");
  // The output goes to a folder of its own, away from the source.
  TTempDir Target;
  struct : TJobHost {
    void SetStatusText(const std::string&) override {}
    void RefreshTargetList() override {}
    bool ConfirmOverwrite(const std::string&) override { return true; }
  } Host;
  ConvertAseToXm(Folder.Path(), "ship.ase", Target.Path(), Host);
  xmmesh Written;
  openxm(Target / "ship.xm", Written);
  EXPECT_EQ(Written.Header.VertexCount, Info.Ase->AseToXm.Vertices);
  EXPECT_EQ(Written.Header.FaceCount, Info.Ase->AseToXm.Triangles);
  // An XM vertex takes 24 bytes with texture coordinates and 16 without, so the stride tells
  // whether the written file is textured.
  EXPECT_EQ(Written.Header.VertexStride == 24, Info.Ase->AseToXm.Textured);
}

TEST(FileInfoText, OneFactALine) {
  TTempDir Folder;
  // The vertices are chosen so that the box mixes them: the lowest x, 0.1, is the first vertex's
  // and the lowest y, -2.5, the second's. The value 0.1f must print as 0.1, without the extra
  // digits of its binary form.
  WriteBytes(Folder / "t.xm",
             TXmBytes().Header(4, 1, 0x20000002, 16, 2, 3).Plain(0.1f, 0, 0).Plain(1, -2.5f, 0).Indices({0, 1, 5}).Bytes());
  EXPECT_EQ(FileInfoText(DescribeFile(Folder / "t.xm")),
            Folder / "t.xm" +
                ": XM\n"
                "  header: mesh type 4, face count 1, vertex format 0x20000002, vertex stride 16, vertex count 2, "
                "index count 3\n"
                "  layout: 16-byte vertices\n"
                "  vertices: 2, triangles: 1\n"
                "  bounding box: (0.1, -2.5, 0) to (1, 0, 0)\n"
                "  indices: 0 to 5\n"
                "  warning: 1 of 3 indices name a vertex at or beyond the vertex count 2 (the first: index 2 names "
                "vertex 5)");
}

// glTF and OBJ files: their objects, what converting each alone writes or
// why it fails, and what the conversion without options writes.
TEST_F(FileInfoTest, GltfAndObjFilesListTheirObjectsAndWhatTheConversionWrites) {
  const std::string Mesh = TXmBytes()
                               .Header(4, 1, 0x20000002, 16, 3, 3)
                               .Plain(0, 0, 0)
                               .Plain(1, 0, 0)
                               .Plain(0, 1, 0)
                               .Indices({0, 1, 2})
                               .Bytes();
  WriteBytes(Folder / "tri.xm", Mesh);
  xmmesh Loaded;
  openxm(Folder / "tri.xm", Loaded);
  // The glTF file is made by the project's own writer from the mesh just read back, so its one
  // object carries the known 3 vertices and 1 triangle.
  WriteBytes(Folder / "tri.glb", GlbBytes(Loaded, "tri"));
  // The generator is taken from GltfGenerator rather than written out, so a change to that text
  // does not break this test.
  EXPECT_EQ(FileInfoText(DescribeFile(Folder / "tri.glb")),
            Folder / "tri.glb" + ": glTF\n"
            "  generator: " + GltfGenerator() + "\n"
            "  extensions used: none\n"
            "  extensions required: none\n"
            "  objects: 1\n"
            "    0: \"tri\", 1 primitive(s), writes 16-byte vertices, 3 vertices, 1 triangles\n"
            "  gltf2xm writes: object 0 \"tri\", 16-byte vertices, 3 vertices, 1 triangles");

  // The part before the first "o" holds only vertices: the objects are
  // the two "o" parts.
  const TFileInfo Obj =
      Describe("rocks.OBJ", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\no Big\nf 1 2 3\np 1\no Small\nf 1/1 2/1 3/1\n");
  EXPECT_EQ(Obj.Format, TFileFormat::Obj);
  ASSERT_TRUE(Obj.Obj);
  ASSERT_EQ(Obj.Obj->Objects.size(), 2u);
  EXPECT_TRUE(Obj.Obj->Objects[0].Writes);
  // Without options the conversion takes the first object.
  EXPECT_EQ(Obj.Obj->ToXm.Name, "Big");
  EXPECT_EQ(Obj.Obj->ToXm.Vertices, 3);
  // Being textured depends on the faces, not on the file: the "vt" line stands before both
  // objects, but only Small's corners refer to it.
  EXPECT_FALSE(Obj.Obj->Objects[0].Textured);
  EXPECT_TRUE(Obj.Obj->Objects[1].Textured);
  EXPECT_EQ(Obj.Obj->Objects[1].Line, 8u);
  EXPECT_EQ(Obj.Warnings, Strings{"1 \"p\" line passed over (the first on line 7)"});

  // An OBJ failure names its line beside the message, as an ASE failure does.
  for (const auto& [Text, Line] : {std::pair{"v 0 0 0\nvt 0 q\n", 2}, std::pair{"v 0 0 0\nv 1 0 0\nf 1 2 9\n", 3}}) {
    // The first text fails on a texture coordinate that is no number, the second on a face naming
    // vertex 9 of 2.
    const TFileInfo Broken = Describe("broken.obj", Text);
    EXPECT_FALSE(Broken.ReadFailure.empty());
    EXPECT_EQ(Broken.ReadFailure.find("line " + std::to_string(Line)), std::string::npos)
        << "the line is named once, as the place";
    EXPECT_EQ(Broken.ReadFailurePlace.Line, Line) << Broken.ReadFailure;
    // Unlike a broken ASE file, which keeps the objects read so far, a broken OBJ file gives no
    // facts at all.
    EXPECT_FALSE(Broken.Obj);
  }

  // A file with only a comment reads without failure; it is the plan that says there is nothing to
  // write.
  const TFileInfo Empty = Describe("empty.obj", "# nothing\n");
  ASSERT_TRUE(Empty.Obj);
  EXPECT_FALSE(Empty.Obj->ToXm.Writes);
  EXPECT_EQ(Empty.Obj->ToXm.Failure,
            "The file has no object to write: it has no face, no vertex and no \"o\" or \"g\" line");
}

}  // namespace
}  // namespace meshferry
