/*
 * Loads ASE text into a TASEFile and checks the records, lists and error messages that result. Two
 * fixtures cover realistic input: one writes its text to a temporary file and loads that by path,
 * the other loads a scene straight from memory. The remaining tests feed short snippets to the
 * top-level reader, to GeomObject's index errors and to ListGeomObjects. Failures are captured as
 * message strings, and the last tests look at what a document still holds once a load has thrown.
 * A new document is built for each load, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AseTestSupport.h"

namespace meshferry {
namespace {

using testing::ErrorOf;

// Compares exactly, with no tolerance: a number read from text has to come out as the same float
// as the literal in the test. Failures are reported at the lines in here, so the component is
// clear but the calling line is not.
void ExpectVector(const TASEVector& V, float X, float Y, float Z) {
  EXPECT_EQ(V.X, X);
  EXPECT_EQ(V.Y, Y);
  EXPECT_EQ(V.Z, Z);
}

// An error from the load passes straight through and the half-filled document is lost with it.
// Tests that examine what a failed load kept therefore declare their own TASEFile and call
// LoadFromBytes themselves.
TASEFile Loaded(std::string_view Text) {
  TASEFile Document;
  Document.LoadFromBytes(Text);
  return Document;
}

// --- What our own XM to ASE direction writes.

class WriterFile : public ::testing::Test {
 protected:
  // Loads by path, where most of the other tests load from bytes, so opening and reading a real
  // file is exercised too.
  void SetUp() override {
    // The process id keeps test processes that run at the same time from overwriting each other's
    // file. Tests within one process run one after another and can reuse the name.
    Path_ = ::testing::TempDir() + "/meshferry-writer-" + std::to_string(::getpid()) + ".ase";
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before the next line reads it. Binary mode keeps the CR LF line ends as they are.
    std::ofstream(Path_, std::ios::binary) << testing::WriterAseText();
    Document_.LoadFromFile(Path_);
  }
  void TearDown() override { std::remove(Path_.c_str()); }

  std::string Path_;
  TASEFile Document_;
};

TEST_F(WriterFile, LoadsHeaderCommentAndSceneAndNothingElse) {
  // ASSERT rather than EXPECT, because the next line dereferences the pointer and must not run
  // when it is null.
  ASSERT_TRUE(Document_.Header);
  EXPECT_EQ(Document_.Header->Version, "200");
  ASSERT_EQ(Document_.Comments.size(), 1u);
  EXPECT_EQ(Document_.Comments[0]->Text, "AsciiExport of xbox xm by brox");
  EXPECT_FALSE(Document_.MaterialList);
  EXPECT_EQ(Document_.GeomObjects.size(), 1u);
  EXPECT_TRUE(Document_.Groups.empty());
  const TASEScene& Scene = *Document_.Scene;
  EXPECT_EQ(Scene.FileName, "");
  EXPECT_EQ(Scene.FirstFrame, 0);
  EXPECT_EQ(Scene.LastFrame, 100);
  EXPECT_EQ(Scene.FrameSpeed, 30);
  EXPECT_EQ(Scene.TicksPerFrame, 160);
  EXPECT_EQ(Scene.BackgroundStatic.R, 0.0f);
  EXPECT_EQ(Scene.BackgroundStatic.A, 1.0f);
  EXPECT_EQ(Scene.AmbientStatic.R, 0.0431f);
  EXPECT_EQ(Scene.AmbientStatic.G, 0.0431f);
  EXPECT_EQ(Scene.AmbientStatic.B, 0.0431f);
  EXPECT_EQ(Scene.AmbientStatic.A, 1.0f);
}

TEST_F(WriterFile, LoadsTheObjectAndItsFixedNodeTransform) {
  const TASEGeomObject& Object = Document_.GeomObject(0);
  EXPECT_EQ(Object.NodeName, "XmMesh");
  EXPECT_FALSE(Object.MotionBlur);
  EXPECT_TRUE(Object.CastShadow);
  EXPECT_TRUE(Object.RecvShadow);
  EXPECT_EQ(Object.MaterialRef, 0);
  const TASENodeTM& Node = *Object.NodeTM;
  EXPECT_EQ(Node.NodeName, "XmMesh");
  ExpectVector(Node.InheritPos, 0, 0, 0);
  ExpectVector(Node.InheritScl, 0, 0, 0);
  // The offsets 118.3499 and -17.9232 sit in the last column of their rows, at [0][3] and [1][3].
  // Pos is still expected to be 0,0,0 below, so the position is not derived from the matrix.
  const TASEMatrix Expected{{{1, 0, 0, 118.3499f}, {0, 1, 0, -17.9232f}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  EXPECT_EQ(Node.Matrix, Expected);
  ExpectVector(Node.Pos, 0, 0, 0);
  ExpectVector(Node.RotAxis, 0, 0, 0);
  EXPECT_EQ(Node.RotAngle, 0.0f);
  ExpectVector(Node.Scale, 1, 1, 1);
  ExpectVector(Node.ScaleAxis, 0, 0, 0);
  EXPECT_EQ(Node.ScaleAxisAng, 0.0f);
}

TEST_F(WriterFile, LoadsTheMeshWithItsTextureLists) {
  const TASEMesh& Mesh = *Document_.GeomObject(0).Mesh;
  EXPECT_EQ(Mesh.TimeValue, 0);
  EXPECT_EQ(Mesh.NumVertex, 3);
  EXPECT_EQ(Mesh.NumFaces, 1);
  EXPECT_EQ(Mesh.NumTVertex, 3);
  ASSERT_EQ(Mesh.VertexList->Vertices.size(), 3u);
  ExpectVector(Mesh.VertexList->Vertices[1], 1, 0, 0);
  ExpectVector(Mesh.VertexList->Vertices[2], 0, 1, 0.5f);
  ASSERT_EQ(Mesh.FaceList->Faces.size(), 1u);
  const TASEFace& Face = Mesh.FaceList->Faces[0];
  EXPECT_EQ(Face.A, 0);
  EXPECT_EQ(Face.B, 1);
  EXPECT_EQ(Face.C, 2);
  // The flags differ within one face, so a reader that mixed up CA with one of the other two edges
  // would fail here.
  EXPECT_TRUE(Face.AB && Face.BC && !Face.CA);
  EXPECT_EQ(Face.Smoothing, 0);
  EXPECT_EQ(Face.MtlId, 1);
  ASSERT_EQ(Mesh.TVertexList->TVertices.size(), 3u);
  EXPECT_EQ(Mesh.TVertexList->TVertices[1].U, 1.0f);
  EXPECT_EQ(Mesh.TVertexList->TVertices[2].V, 1.0f);
  EXPECT_EQ(Mesh.TVertexList->TVertices[2].W, 0.0f);
  ASSERT_EQ(Mesh.TFaceList->TFaces.size(), 1u);
  EXPECT_EQ(Mesh.TFaceList->TFaces[0].C, 2);
  // A list whose block is absent from the text stays a null pointer rather than becoming an empty
  // list, so code that uses these must test them first.
  EXPECT_FALSE(Mesh.Normals);
  EXPECT_FALSE(Mesh.CVertexList);
  EXPECT_FALSE(Mesh.CFaceList);
}

// --- A scene as 3ds Max exports it.

class MaxScene : public ::testing::Test {
 protected:
  void SetUp() override { Document_.LoadFromBytes(testing::MaxSceneText()); }
  TASEFile Document_;
};

TEST_F(MaxScene, HeaderCommentAndScene) {
  EXPECT_EQ(Document_.Header->Version, "200");
  EXPECT_EQ(Document_.Comments.at(0)->Text, "AsciiExport Version 2,00 - Mon Mar 03 10:12:40 2003");
  EXPECT_EQ(Document_.Scene->FileName, "crate yard.max");
  EXPECT_EQ(Document_.Scene->BackgroundStatic.B, 0.4f);
}

TEST_F(MaxScene, MaterialListWithMapsAndSubMaterials) {
  const auto& Materials = Document_.MaterialList->Materials;
  ASSERT_EQ(Materials.size(), 2u);
  const TASEMaterial& Wood = *Materials[0];
  EXPECT_EQ(Wood.Name, "Crate Wood");
  EXPECT_EQ(Wood.Diffuse.G, 0.4f);
  EXPECT_EQ(Wood.Transparency, 0.0f);
  EXPECT_EQ(Wood.SelfIllum, 0.25f);
  EXPECT_EQ(Wood.Shading, "Blinn");
  // Maps has one slot for each kind of map, indexed by the kMap constants. A slot with no block in
  // the text stays null, as the ambient one does below.
  const TASEMap& Diffuse = *Wood.Maps[kMapDiffuse];
  EXPECT_EQ(Diffuse.Name, "Map #1");
  EXPECT_EQ(Diffuse.Bitmap, "C:\\maps\\crate wood.tga");
  EXPECT_EQ(Diffuse.VTiling, 2.0f);
  EXPECT_EQ(Diffuse.NoiseAmount, 1.0f);
  EXPECT_EQ(Diffuse.BitmapFilter, "Pyramidal");
  ASSERT_TRUE(Wood.Maps[kMapBump]);
  EXPECT_EQ(Wood.Maps[kMapBump]->Bitmap, "C:\\maps\\crate bump.tga");
  EXPECT_EQ(Wood.Maps[kMapBump]->SubNo, 8);
  EXPECT_FALSE(Wood.Maps[kMapAmbient]);
  EXPECT_TRUE(Wood.SubMaterials.empty());

  const TASEMaterial& Multi = *Materials[1];
  EXPECT_EQ(Multi.MaterialClass, "Multi/Sub-Object");
  // NumSubMtls and the size of SubMaterials are checked separately: one is a number field, the
  // other counts the records actually held.
  EXPECT_EQ(Multi.NumSubMtls, 2);
  ASSERT_EQ(Multi.SubMaterials.size(), 2u);
  EXPECT_EQ(Multi.SubMaterials[0]->Name, "Yard Ground");
  EXPECT_EQ(Multi.SubMaterials[0]->Maps[kMapOpacity]->Bitmap, "C:\\maps\\mask.tga");
  EXPECT_EQ(Multi.SubMaterials[1]->Shading, "Phong");
}

// An object inside a group is held by that group alone. The crate comes first in the text, yet
// GeomObject(0) is the ground plane, since that index covers only the document's own GeomObjects.
TEST_F(MaxScene, GroupHoldsItsObjectApartFromTheTopLevel) {
  ASSERT_EQ(Document_.Groups.size(), 1u);
  const TASEGroup& Group = *Document_.Groups[0];
  EXPECT_EQ(Group.Name, "Crate Stack");
  ASSERT_EQ(Group.GeomObjects.size(), 1u);
  const TASEGeomObject& Crate = *Group.GeomObjects[0];
  EXPECT_EQ(Crate.NodeName, "Crate01");
  EXPECT_EQ(Crate.NodeTM->Pos.X, 4.0f);
  ASSERT_EQ(Crate.Mesh->FaceList->Faces.size(), 1u);
  EXPECT_TRUE(Crate.Mesh->FaceList->Faces[0].CA);
  EXPECT_EQ(Crate.Mesh->FaceList->Faces[0].MtlId, 0);
  ASSERT_EQ(Document_.GeomObjects.size(), 1u);
  EXPECT_EQ(Document_.GeomObject(0).NodeName, "Ground Plane");
}

TEST_F(MaxScene, SecondObjectWithEveryList) {
  const TASEGeomObject& Ground = Document_.GeomObject(0);
  EXPECT_FALSE(Ground.RecvShadow);
  EXPECT_EQ(Ground.MaterialRef, 1);
  ExpectVector(Ground.NodeTM->InheritScl, 1, 1, 1);
  // The first index picks the axis and the second the matrix row in the layout the writer test
  // also expects, so [2][3] is the z offset.
  EXPECT_EQ(Ground.NodeTM->Matrix[2][3], 2.5f);
  const TASEMesh& Mesh = *Ground.Mesh;
  EXPECT_EQ(Mesh.NumVertex, 4);
  EXPECT_EQ(Mesh.NumCVertex, 3);
  ExpectVector(Mesh.VertexList->Vertices.at(3), 10, 10, 0);
  ASSERT_EQ(Mesh.FaceList->Faces.size(), 2u);
  EXPECT_EQ(Mesh.FaceList->Faces[1].A, 3);
  EXPECT_FALSE(Mesh.FaceList->Faces[1].BC);
  EXPECT_EQ(Mesh.FaceList->Faces[0].MtlId, 1);
  EXPECT_EQ(Mesh.FaceList->Faces[1].MtlId, 0);
  EXPECT_EQ(Mesh.TVertexList->TVertices.at(3).V, 1.0f);
  ASSERT_EQ(Mesh.TFaceList->TFaces.size(), 2u);
  EXPECT_EQ(Mesh.TFaceList->TFaces[1].A, 3);
  ASSERT_EQ(Mesh.CVertexList->CVertices.size(), 3u);
  EXPECT_EQ(Mesh.CVertexList->CVertices[2].B, 1.0f);
  EXPECT_EQ(Mesh.CFaceList->CFaces.at(1).A, 2);
  ASSERT_EQ(Mesh.Normals->FaceNormals.size(), 2u);
  EXPECT_EQ(Mesh.Normals->FaceNormals[1].Z, -1.0f);
  // The indices form one flat list, three to a face: 0, 1, 3 belong to face 0 and 3, 2, 0 to face
  // 1. The second triple starts with 3, as does that face's A above.
  EXPECT_EQ(Mesh.Normals->VertexNormalIndices, (std::vector<std::int32_t>{0, 1, 3, 3, 2, 0}));
}

// --- The top level.

TEST(TopLevel, EmptyTextGivesAnEmptyDocument) {
  const TASEFile Document = Loaded("");
  EXPECT_FALSE(Document.Header || Document.Scene || Document.MaterialList);
  EXPECT_TRUE(Document.Comments.empty() && Document.GeomObjects.empty() && Document.Groups.empty());
}

// Header, scene and material list have one place each, so a second block takes over from the
// first, while objects and groups are appended to lists.
TEST(TopLevel, KeywordsInAnyCaseLaterSingleBlocksReplaceEarlierOnes) {
  const TASEFile Document = Loaded(
      "*3dsmax_asciiexport 1 *3DSMax_AsciiExport 2 *scene { *SCENE_LASTFRAME 1 } *Scene { *SCENE_LASTFRAME 2 }"
      " *material_list { *MATERIAL 0 { } } *MATERIAL_LIST { } *geomobject { } *Group \"g\" { }");
  EXPECT_EQ(Document.Header->Version, "2");
  EXPECT_EQ(Document.Scene->LastFrame, 2);
  // The first list held one material and the second holds none. An empty result shows that the
  // later block replaces the earlier one and is not merged into it.
  EXPECT_TRUE(Document.MaterialList->Materials.empty());
  EXPECT_EQ(Document.GeomObjects.size(), 1u);
  EXPECT_EQ(Document.Groups.size(), 1u);
}

// At the end of the text the next token is the empty string, and the header takes it as its
// version without raising an error.
TEST(TopLevel, HeaderAsTheLastTokenHasAnEmptyVersion) {
  EXPECT_EQ(Loaded("*3DSMAX_ASCIIEXPORT").Header->Version, "");
}

// Each run of separators between words becomes a single space, so two spaces, a tab and a CR LF
// all read alike. The *SCENE between the comments shows that a quoted string ends at its closing
// quote and leaves the next keyword to be read.
TEST(TopLevel, CommentsAccumulateAndJoinTheirWords) {
  const TASEFile Document = Loaded("*COMMENT \"one\" *SCENE { } *COMMENT \"two  words\tand\r\nmore\"");
  ASSERT_EQ(Document.Comments.size(), 2u);
  EXPECT_EQ(Document.Comments[0]->Text, "one");
  EXPECT_EQ(Document.Comments[1]->Text, "two words and more");
  EXPECT_TRUE(Document.Scene);
}

// The top level does not skip a block it doesn't know; it goes on reading the tokens inside, and
// so finds the nested *GEOMOBJECT.
TEST(TopLevel, ObjectsInsideUnknownTopLevelBlocksCountAsTopLevel) {
  const TASEFile Document = Loaded("*HELPEROBJECT { *GEOMOBJECT { *NODE_NAME \"inner\" } }");
  ASSERT_EQ(Document.GeomObjects.size(), 1u);
  EXPECT_EQ(Document.GeomObject(0).NodeName, "inner");
  // Two braces are left open here without an error, because no record's block is being read. A
  // *GROUP or *GEOMOBJECT cut off in the same way does fail, as the cases further down show.
  EXPECT_EQ(ErrorOf([] { Loaded("*CAMERAOBJECT { *NODE_NAME \"cut off\" { "); }), "<no error>");
}

TEST(TopLevel, GroupNamesAndTheirBlocks) {
  const TASEFile Document = Loaded("*GROUP \"two   words\" { *GEOMOBJECT { } *GEOMOBJECT { } }");
  EXPECT_EQ(Document.Groups.at(0)->Name, "two words");
  EXPECT_EQ(Document.Groups[0]->GeomObjects.size(), 2u);
  EXPECT_TRUE(Document.GeomObjects.empty());
}

// One failing input and the complete message it must give; the comparison is on the whole string,
// not on a part of it.
struct TTopLevelFailure {
  std::string Text;
  std::string Message;
};

class TopLevelFailures : public ::testing::TestWithParam<TTopLevelFailure> {};

TEST_P(TopLevelFailures, EndTheLoadWithTheirMessage) {
  TASEFile Document;
  EXPECT_EQ(ErrorOf([&] { Document.LoadFromBytes(GetParam().Text); }), GetParam().Message);
}

// The cases cover quotes, braces and numbers. A group's name must be followed by "{", so a keyword
// there is refused. "*SCENE { } }" closes one block too many, while the vertex list case opens
// three and closes two. An integer field rejects 3.5 instead of truncating it.
INSTANTIATE_TEST_SUITE_P(
    Messages, TopLevelFailures,
    ::testing::Values(
        TTopLevelFailure{"*COMMENT not quoted\"", "Comment not in quotes? (Last token: \"not\")"},
        TTopLevelFailure{"*COMMENT", "Comment not in quotes? (Last token: \"\")"},
        TTopLevelFailure{"*COMMENT \"open", "Unterminated string!"},
        TTopLevelFailure{"*GROUP \"open", "Unterminated string!"},
        TTopLevelFailure{"*GROUP \"g\" *GEOMOBJECT { }", "Can't deal with this! (Token: \"*GEOMOBJECT\")"},
        TTopLevelFailure{"*GROUP \"g\" { *GEOMOBJECT { } ", "Brackets do not match!"},
        TTopLevelFailure{"*SCENE { } }", "Brackets do not match!"},
        TTopLevelFailure{"*GEOMOBJECT { *MESH { *MESH_VERTEX_LIST { *MESH_VERTEX 0 1 2 3 } }",
                         "Brackets do not match!"},
        TTopLevelFailure{"*GEOMOBJECT { *MESH { *MESH_NUMVERTEX 3.5 } }", "'3.5' is not a valid integer value"}));

// --- GeomObject outside the top-level objects.

TEST(GeomObjectIndex, OutsideTheTopLevelObjectsSaysWhatTheFileHas) {
  // Common ending of the messages for files that do have objects, but only inside groups.
  const std::string Choose = "; choose one with --object NAME or N, or write them all with --merge";
  // Each text is paired with the reason expected after the common prefix. In the last one, the
  // group's object counts as 1, and the two blocks in the material list, one in lower case, count
  // as 2 that are never read as objects. The wording changes between "block stands" and "blocks
  // stand" with that count.
  const std::vector<std::pair<std::string, std::string>> Cases{
      {"*SCENE { }", "it has no *GEOMOBJECT block"},
      // A keyword inside a quoted value is no block.
      {"*COMMENT \"no \"*GEOMOBJECT\" here\"", "it has no *GEOMOBJECT block"},
      {"*GROUP \"g\" { *GEOMOBJECT { } }", "its 1 geometry object(s) are all inside groups" + Choose},
      {"*GROUP \"g\" { *GEOMOBJECT { } *GEOMOBJECT { } }", "its 2 geometry object(s) are all inside groups" + Choose},
      {"*SCENE { *GEOMOBJECT { } }",
       "its 1 *GEOMOBJECT block stands inside other blocks (such as *SCENE) where no object is read"},
      {"*GROUP \"g\" { *GEOMOBJECT { } } *MATERIAL_LIST { *geomobject { } *GEOMOBJECT { } }",
       "its 1 geometry object(s) are all inside groups" + Choose +
           "; and 2 *GEOMOBJECT blocks stand inside other blocks (such as *SCENE) where no object is read"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.first);
    EXPECT_EQ(ErrorOf([&] { Loaded(Case.first).GeomObject(0); }),
              "The file has no geometry object at position 0: " + Case.second);
  }
  const TASEFile Two = Loaded("*GEOMOBJECT { } *GEOMOBJECT { *NODE_NAME \"second\" }");
  EXPECT_EQ(Two.GeomObject(1).NodeName, "second");
  // With two objects the valid positions are 0 and 1. Position 2 is the first one past the end,
  // and -1 checks that a negative index is refused with the same explanation.
  EXPECT_EQ(ErrorOf([&] { Two.GeomObject(2); }),
            "The file has no geometry object at position 2: it has 2 outside groups, counted from 0");
  EXPECT_EQ(ErrorOf([&] { Two.GeomObject(-1); }),
            "The file has no geometry object at position -1: it has 2 outside groups, counted from 0");
}

// --- Every geometry object in file order, groups included.

std::vector<std::string> NamesAndGroups(const TASEFile& Document) {
  // Gives each entry as its number, its name and, if it has one, its group, such as "1 b in g1".
  // Group is null for an object outside groups, hence the test before it is dereferenced.
  std::vector<std::string> Listed;
  for (const TGeomObjectEntry& Entry : ListGeomObjects(Document))
    Listed.push_back(std::to_string(Entry.Number) + " " + Entry.Object->NodeName +
                     (Entry.Group ? " in " + Entry.Group->Name : ""));
  return Listed;
}

// Numbers follow the text from 0 to 5, whatever holds the object. A group inside a group is not a
// record of its own, so "c" is credited to g1, and "d" in the unknown helper block has no group at
// all.
TEST(GeomObjectList, FollowsFileOrderAcrossGroupsAndUnknownBlocks) {
  const TASEFile Document = Loaded(
      "*GEOMOBJECT { *NODE_NAME \"a\" }\n"
      "*GROUP \"g1\" { *GEOMOBJECT { *NODE_NAME \"b\" } *GROUP \"inner\" { *GEOMOBJECT { *NODE_NAME \"c\" } } }\n"
      "*HELPEROBJECT { *GEOMOBJECT { *NODE_NAME \"d\" } }\n"
      "*GROUP \"g2\" { *GEOMOBJECT { *NODE_NAME \"e\" } }\n"
      "*GEOMOBJECT { *NODE_NAME \"f\" }\n");
  EXPECT_EQ(NamesAndGroups(Document),
            (std::vector<std::string>{"0 a", "1 b in g1", "2 c in g1", "3 d", "4 e in g2", "5 f"}));
}

// The crate is number 0 here although GeomObject(0) gives the ground plane: list numbers count
// grouped objects and GeomObject positions do not, so the two must not be interchanged.
TEST_F(MaxScene, ListsTheGroupedCrateBeforeTheGroundPlane) {
  EXPECT_EQ(NamesAndGroups(Document_), (std::vector<std::string>{"0 Crate01 in Crate Stack", "1 Ground Plane"}));
}

// Records built by hand have no place in a text to be sorted by. The grouped object is added first
// but is still listed second, after the top-level one.
TEST(GeomObjectList, ObjectsNotReadFromATextKeepTopLevelFirst) {
  TASEFile Document;
  Document.Groups.push_back(std::make_unique<TASEGroup>());
  Document.Groups[0]->Name = "g";
  Document.Groups[0]->GeomObjects.push_back(std::make_unique<TASEGeomObject>());
  Document.Groups[0]->GeomObjects[0]->NodeName = "grouped";
  Document.GeomObjects.push_back(std::make_unique<TASEGeomObject>());
  Document.GeomObjects[0]->NodeName = "top";
  EXPECT_EQ(NamesAndGroups(Document), (std::vector<std::string>{"0 top", "1 grouped in g"}));
  EXPECT_TRUE(ListGeomObjects(TASEFile{}).empty());
}

// --- A failed load keeps what it read; destroying the document releases it
// (the sanitizer build checks for leaks).

TEST(FailedLoad, KeepsEveryRecordReadSoFarIncludingTheOneThatFailed) {
  TASEFile Document;
  // The material list is complete, but the object is cut off inside its vertex list. Vertex 0 is
  // whole, and vertex 1 fails on its third coordinate, "six".
  const std::string Text =
      "*COMMENT \"kept\" *MATERIAL_LIST { *MATERIAL 0 { *SUBMATERIAL 0 { *MAP_BUMP { *MAP_NAME \"m\" } } } }"
      " *GEOMOBJECT { *MESH { *MESH_NUMVERTEX 2 *MESH_VERTEX_LIST { *MESH_VERTEX 0 1 2 3 *MESH_VERTEX 1 4 5 six";
  EXPECT_EQ(ErrorOf([&] { Document.LoadFromBytes(Text); }), "'six' is not a valid floating point value");
  EXPECT_EQ(Document.Comments.size(), 1u);
  EXPECT_EQ(Document.MaterialList->Materials[0]->SubMaterials[0]->Maps[kMapBump]->Name, "m");
  ASSERT_EQ(Document.GeomObjects.size(), 1u);
  const TASEMesh& Mesh = *Document.GeomObject(0).Mesh;
  // The declared count stays at 2 while the list holds only the one finished vertex, so after a
  // failed load the two may disagree.
  EXPECT_EQ(Mesh.NumVertex, 2);
  EXPECT_EQ(Mesh.VertexList->Vertices.size(), 1u);
}

TEST(FailedLoad, AMissingFileRaisesTheOpenError) {
  TASEFile Document;
  const std::string Message = ErrorOf([&] { Document.LoadFromFile("/no/such/folder/scene.ase"); });
  // A result of 0 from rfind with start position 0 means that the message begins with this text.
  // What follows is left unchecked and is shown if the test fails.
  EXPECT_EQ(Message.rfind("Cannot open file \"/no/such/folder/scene.ase\". ", 0), 0u) << Message;
}

// --- Every prefix of a valid file, each in a buffer of exactly its own
// size, loads or raises an Error; nothing else may happen. One test loops
// over the cuts (one test entry per cut would be thousands of processes).

TEST(EveryPrefix, LoadsOrRaisesAnError) {
  const std::string_view Whole = testing::MaxSceneText();
  // The bound is inclusive, so the loop runs from the empty text to the complete scene.
  for (std::size_t Cut = 0; Cut <= Whole.size(); ++Cut) {
    SCOPED_TRACE("cut at " + std::to_string(Cut));
    // The buffer has no terminating NUL and no spare byte, so a read past the cut leaves the
    // allocation, where a memory-checking build can report it.
    const auto Buffer = std::make_unique<char[]>(Cut);
    std::memcpy(Buffer.get(), Whole.data(), Cut);
    // Declared inside the loop, so each cut starts empty and a partly filled document is also
    // destroyed each time.
    TASEFile Document;
    try {
      Document.LoadFromBytes(std::string_view(Buffer.get(), Cut));
    } catch (const Error&) {
      // An Error is an accepted outcome for a cut text, so the loop moves on. Handlers are tried
      // in order, which is why this one stands before the general one.
      continue;
    } catch (const std::exception& Other) {
      // Any other standard exception, such as one from a container or an allocation, is recorded
      // as a failure, and the loop still tries the remaining cuts.
      ADD_FAILURE() << Other.what();
      continue;
    }
    // Only a cut between top-level blocks can load: then every object read is whole.
    for (const auto& Object : Document.GeomObjects) EXPECT_TRUE(Object->Mesh);
  }
}

}  // namespace
}  // namespace meshferry
