// glTF to XM from fixtures in the shapes exporters write: several
// primitives, interleaved views, extra attributes, node hierarchies, every
// index size and primitive mode, sparse and quantized accessors, the buffer
// forms, compressed files; and each refusal once.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <filesystem>

#include "gltf/GltfDocument.h"
#include "gltf/GltfWriter.h"
#include "platform/Error.h"
#include "samples/SampleMeshes.h"
#include "support/GltfFixtures.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

using testing::BytesOf;
using testing::TGltfBuilder;
using testing::TTempDir;
using testing::XmFileBytes;
using TJson = TGltfBuilder::TJson;

TGltfDocument Read(const std::string& Bytes) { return TGltfDocument::FromBytes(Bytes, "", "fixture.glb"); }

std::string FailureOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const Error& Failure) {
    return Failure.what();
  }
  return "(no failure)";
}

struct TCorner {
  float X, Y, Z;
};

TCorner PositionOf(const xmmesh& Mesh, std::size_t I) {
  if (Mesh.Header.VertexStride == kTexturedStride)
    return {Mesh.TexturedVertices[I].X, Mesh.TexturedVertices[I].Y, Mesh.TexturedVertices[I].Z};
  return {Mesh.PlainVertices[I].X, Mesh.PlainVertices[I].Y, Mesh.PlainVertices[I].Z};
}

// The positions of a triangle strip of a unit square: 0 1 2 3.
const std::vector<float> kSquare{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};

TGltfBuilder IndexedSquare(int IndexType, int Mode = 4) {
  TGltfBuilder B;
  const int Position = B.Floats(kSquare, 3);
  int Indices;
  if (IndexType == TGltfBuilder::kUnsignedByte)
    Indices = B.Data(std::vector<std::uint8_t>{0, 1, 2, 2, 1, 3}, IndexType, 1, "SCALAR");
  else if (IndexType == TGltfBuilder::kUnsignedShort)
    Indices = B.Data(std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3}, IndexType, 1, "SCALAR");
  else
    Indices = B.Data(std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}, IndexType, 1, "SCALAR");
  B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}, {"indices", Indices}, {"mode", Mode}}}));
  B.Add("nodes", {{"mesh", 0}});
  B.Scene({0});
  return B;
}

TEST(GltfReader, EveryIndexSizeGivesTheSameMesh) {
  const std::vector<std::uint16_t> Expected{0, 1, 2, 2, 1, 3};
  for (const int Type : {TGltfBuilder::kUnsignedByte, TGltfBuilder::kUnsignedShort, TGltfBuilder::kUnsignedInt}) {
    SCOPED_TRACE(Type);
    const xmmesh Mesh = Read(IndexedSquare(Type).Glb()).BuildXmMesh(0);
    EXPECT_EQ(Mesh.Indices, Expected);
    EXPECT_EQ(Mesh.Header.VertexStride, kPlainStride);
    EXPECT_EQ(Mesh.Header.VertexCount, 4);
    EXPECT_EQ(Mesh.Header.FaceCount, 2);
    EXPECT_EQ(Mesh.PlainVertices[3].Attrib, kWrittenAttrib);  // no Attrib attribute: the written bytes
  }
}

TEST(GltfReader, StripsAndFansBecomeTriangleListsAndUnindexedVerticesJoinWhenEqual) {
  const struct {
    int Mode;
    std::vector<float> Positions;
    std::vector<std::uint16_t> Indices;
    int Vertices;
  } Cases[] = {
      {5, kSquare, {0, 1, 2, 1, 3, 2}, 4},  // strip: every second triangle turned back
      {6, kSquare, {1, 2, 0, 2, 3, 0}, 4},  // fan around the first corner
      // Two triangles listed corner by corner, sharing two corners bit for bit.
      {4, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0}, {0, 1, 2, 2, 1, 3}, 4},
      // -0 and 0 differ in their bits: not joined.
      {4, {0, 0, 0, 1, 0, 0, 0, 1, 0, -0.0f, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 3, 1, 2}, 4},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Mode);
    TGltfBuilder B;
    const int Position = B.Floats(Case.Positions, 3);
    B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}, {"mode", Case.Mode}}}));
    B.Add("nodes", {{"mesh", 0}});
    const xmmesh Mesh = Read(B.Glb()).BuildXmMesh(0);
    EXPECT_EQ(Mesh.Indices, Case.Indices);
    EXPECT_EQ(Mesh.Header.VertexCount, Case.Vertices);
  }
}

// Two materials, so two primitives, over one interleaved view of position,
// normal, tangent and two texture sets, as exporters lay them out; a parent
// node that moves and scales, a child that turns.
TGltfBuilder ExporterScene() {
  TGltfBuilder B;
  std::vector<float> Interleaved;
  const float Corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& C : Corners) {
    const float Vertex[] = {C[0], C[1], 0, 0, 0, 1, 1, 0, 0, 1, C[0], 1 - C[1], 0.5f, 0.5f};
    Interleaved.insert(Interleaved.end(), std::begin(Vertex), std::end(Vertex));
  }
  const int View = B.View(BytesOf(Interleaved), 56);
  const int Position = B.Accessor(View, 0, TGltfBuilder::kFloat, 4, "VEC3");
  B.Json["accessors"][Position]["min"] = {0, 0, 0};
  B.Json["accessors"][Position]["max"] = {1, 1, 0};
  const int Normal = B.Accessor(View, 12, TGltfBuilder::kFloat, 4, "VEC3");
  const int Tangent = B.Accessor(View, 24, TGltfBuilder::kFloat, 4, "VEC4");
  const int Uv0 = B.Accessor(View, 40, TGltfBuilder::kFloat, 4, "VEC2");
  const int Uv1 = B.Accessor(View, 48, TGltfBuilder::kFloat, 4, "VEC2");
  const int First = B.Data(std::vector<std::uint16_t>{0, 1, 2}, TGltfBuilder::kUnsignedShort, 1, "SCALAR");
  const int Second = B.Data(std::vector<std::uint16_t>{2, 1, 3}, TGltfBuilder::kUnsignedShort, 1, "SCALAR");
  const TJson Attributes = {{"POSITION", Position}, {"NORMAL", Normal}, {"TANGENT", Tangent},
                            {"TEXCOORD_0", Uv0},    {"TEXCOORD_1", Uv1}};
  B.Add("materials", {{"name", "paint"}});
  B.Add("materials", {{"name", "rust"}});
  B.Mesh(TJson::array({{{"attributes", Attributes}, {"indices", First}, {"material", 0}},
                       {{"attributes", Attributes}, {"indices", Second}, {"material", 1}}}),
         "PanelMesh");
  B.Add("nodes", {{"name", "Root"}, {"translation", {10, 0, 0}}, {"scale", {2, 2, 2}}, {"children", {1}}});
  // A quarter turn about Z: (x, y) -> (-y, x).
  B.Add("nodes", {{"name", "Panel"}, {"mesh", 0}, {"rotation", {0, 0, std::sqrt(0.5), std::sqrt(0.5)}}});
  B.Scene({0});
  return B;
}

TEST(GltfReader, AnExportersSceneJoinsItsPrimitivesInWorldPositions) {
  const TGltfDocument Document = Read(ExporterScene().Glb());
  ASSERT_EQ(Document.Objects().size(), 1u);
  EXPECT_EQ(Document.Objects()[0].Name, "Panel");
  EXPECT_EQ(Document.Objects()[0].Primitives, 2u);
  const xmmesh Mesh = Document.BuildXmMesh(0);
  EXPECT_EQ(Mesh.Header.VertexStride, kTexturedStride);
  ASSERT_EQ(Mesh.Header.VertexCount, 8);  // each primitive's vertex array as it stands
  EXPECT_EQ(Mesh.Indices, (std::vector<std::uint16_t>{0, 1, 2, 6, 5, 7}));
  // Corner (1, 1) turned to (-1, 1), scaled by 2, moved by 10 in X.
  const TCorner P = PositionOf(Mesh, 3);
  EXPECT_NEAR(P.X, 8, 1e-5);
  EXPECT_NEAR(P.Y, 2, 1e-5);
  EXPECT_EQ(P.Z, 0);
  EXPECT_EQ(Mesh.TexturedVertices[3].U, 1);  // TEXCOORD_0, not the second set
  EXPECT_EQ(Mesh.TexturedVertices[3].V, 0);
  EXPECT_EQ(Mesh.TexturedVertices[3].Attrib, kWrittenAttrib);
  EXPECT_EQ(Mesh.Header.MeshType, kWrittenMeshType);
}

TEST(GltfReader, AMirroringTransformReversesTheCorners) {
  TGltfBuilder B = IndexedSquare(TGltfBuilder::kUnsignedShort);
  B.Json["nodes"][0]["scale"] = {-1, 1, 1};
  const xmmesh Mesh = Read(B.Glb()).BuildXmMesh(0);
  EXPECT_EQ(Mesh.Indices, (std::vector<std::uint16_t>{0, 2, 1, 2, 3, 1}));
  EXPECT_EQ(PositionOf(Mesh, 1).X, -1);
  B.Json["nodes"][0]["scale"] = {-1, -1, 1};  // a half turn: no mirror
  EXPECT_EQ(Read(B.Glb()).BuildXmMesh(0).Indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3}));
}

TEST(GltfReader, SparseQuantizedAndNormalizedAccessorsAreDecoded) {
  TGltfBuilder B;
  // Positions as whole shorts (KHR_mesh_quantization), the last one replaced
  // by a sparse value; texture coordinates as normalized unsigned bytes.
  const int Position = B.Data(std::vector<std::int16_t>{0, 0, 0, 0, 4, 0, 0, 0, 0, 6, 6, 0}, TGltfBuilder::kShort, 3,
                              "VEC3");
  B.Json["accessors"][Position]["count"] = 4;
  B.Json["accessors"][Position]["sparse"] = {
      {"count", 1},
      {"indices", {{"bufferView", B.View(BytesOf(std::vector<std::uint8_t>{2}))}, {"componentType", 5121}}},
      {"values", {{"bufferView", B.View(BytesOf(std::vector<std::int16_t>{-3, 2, 1}))}}}};
  const int Uv = B.Data(std::vector<std::uint8_t>{0, 255, 51, 0, 255, 255, 0, 0}, TGltfBuilder::kUnsignedByte, 2,
                        "VEC2", true);
  B.Json["extensionsUsed"] = {"KHR_mesh_quantization"};
  B.Json["extensionsRequired"] = {"KHR_mesh_quantization"};
  B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}, {"TEXCOORD_0", Uv}}}}}));
  B.Add("nodes", {{"mesh", 0}});
  const xmmesh Mesh = Read(B.Glb()).BuildXmMesh(0);
  ASSERT_EQ(Mesh.Header.VertexCount, 4);
  EXPECT_EQ(PositionOf(Mesh, 1).Y, 4);
  EXPECT_EQ(PositionOf(Mesh, 2).X, -3);
  EXPECT_EQ(PositionOf(Mesh, 2).Z, 1);
  EXPECT_EQ(Mesh.TexturedVertices[1].U, 51.0f / 255.0f);
  EXPECT_EQ(Mesh.TexturedVertices[0].V, 1);
}

TEST(GltfReader, BuffersComeFromDataUrisAndFromFilesBeneathTheFolderOnly) {
  const TTempDir Folder;
  const TGltfBuilder B = IndexedSquare(TGltfBuilder::kUnsignedShort);
  const std::string Expected = XmFileBytes(Read(B.Glb()).BuildXmMesh(0));
  testing::WriteBytes(Folder / "inline.gltf", B.GltfWithDataUri());
  EXPECT_EQ(XmFileBytes(TGltfDocument::Load(Folder / "inline.gltf").BuildXmMesh(0)), Expected);
  std::filesystem::create_directory(Folder / "data");
  testing::WriteBytes(Folder / "data/square data.bin", B.Bin);
  testing::WriteBytes(Folder / "beside.gltf", B.GltfNaming("data/square%20data.bin"));
  EXPECT_EQ(XmFileBytes(TGltfDocument::Load(Folder / "beside.gltf").BuildXmMesh(0)), Expected);
  for (const std::string Uri : {"../square.bin", "data/../../square.bin", "/tmp/square.bin", "file:///tmp/x.bin",
                                "%2E%2E/square.bin"}) {
    SCOPED_TRACE(Uri);
    testing::WriteBytes(Folder / "data/outside.gltf", B.GltfNaming(Uri));
    EXPECT_EQ(FailureOf([&] { TGltfDocument::Load(Folder / "data/outside.gltf"); }),
              "Cannot read the glTF file \"" + Folder / "data/outside.gltf" + "\": buffer 0 names \"" + Uri +
                  "\"; external buffers are read only from the glTF file's folder and the folders beneath it");
  }
}

// The merged mesh is built in one pass; each object's mesh built alone is
// the reference: the merge is those meshes appended, each transform (a
// mirror among them, which reverses only its own object's corners) applied
// to its own object alone.
TEST(GltfReader, AMergedMeshIsItsObjectsMeshesAppended) {
  TGltfBuilder B;
  const int Position = B.Floats(kSquare, 3);
  const int Uv = B.Floats({0, 0, 1, 0, 0, 1, 1, 1}, 2);
  const int Indices = B.Data(std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3}, TGltfBuilder::kUnsignedShort, 1, "SCALAR");
  const TJson Textured = {{"attributes", {{"POSITION", Position}, {"TEXCOORD_0", Uv}}}, {"indices", Indices}};
  B.Mesh(TJson::array({Textured}));
  B.Mesh(TJson::array({Textured, {{"attributes", {{"POSITION", Position}}}}}));  // a second primitive, unindexed
  B.Add("nodes", {{"mesh", 0}, {"translation", {5, 0, 0}}});
  B.Add("nodes", {{"mesh", 1}, {"scale", {-1, 1, 1}}});
  B.Add("nodes", {{"mesh", 0}, {"rotation", {0, 0, 0.7071067811865476, 0.7071067811865476}}});
  B.Scene({0, 1, 2});
  const TGltfDocument Document = Read(B.Glb());
  std::vector<XmTexturedVertex> Vertices;
  std::vector<std::uint16_t> Expected;
  for (std::size_t Object = 0; Object < 3; ++Object) {
    const xmmesh Alone = Document.BuildXmMesh(Object);
    ASSERT_EQ(Alone.Header.VertexStride, kTexturedStride);
    for (const std::uint16_t Index : Alone.Indices) Expected.push_back(std::uint16_t(Index + Vertices.size()));
    Vertices.insert(Vertices.end(), Alone.TexturedVertices.begin(), Alone.TexturedVertices.end());
  }
  const std::size_t All[] = {0, 1, 2};
  const xmmesh Merged = Document.BuildXmMesh(All);
  EXPECT_EQ(Merged.Indices, Expected);
  ASSERT_EQ(Merged.TexturedVertices.size(), Vertices.size());
  EXPECT_EQ(std::memcmp(Merged.TexturedVertices.data(), Vertices.data(), Vertices.size() * sizeof Vertices[0]), 0);
  EXPECT_EQ(Merged.Header.VertexCount, std::int32_t(Vertices.size()));
  EXPECT_EQ(Merged.Indices[7], 6);  // the mirrored object's first triangle, reversed: 4 6 5
}

TEST(GltfReader, ObjectsAreNodesWithMeshesInSceneOrderAndMergeInThatOrder) {
  TGltfBuilder B;
  const int Position = B.Floats(kSquare, 3);
  const int Uv = B.Floats({0, 0, 1, 0, 0, 1, 1, 1}, 2);
  const int Indices = B.Data(std::vector<std::uint16_t>{0, 1, 2}, TGltfBuilder::kUnsignedShort, 1, "SCALAR");
  B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}, {"indices", Indices}}}), "plain");
  B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}, {"TEXCOORD_0", Uv}}}, {"indices", Indices}}}));
  B.Add("nodes", {{"name", "B"}, {"mesh", 1}});                  // 0
  B.Add("nodes", {{"name", "Group"}, {"children", {2, 0}}});     // 1
  B.Add("nodes", {{"mesh", 0}});                                 // 2: named after its mesh
  B.Add("nodes", {{"mesh", 1}});                                 // 3: no name at all
  B.Scene({1, 3});
  const TGltfDocument Document = Read(B.Glb());
  ASSERT_EQ(Document.Objects().size(), 3u);
  EXPECT_EQ(Document.Objects()[0].Name, "plain");
  EXPECT_EQ(Document.Objects()[1].Name, "B");
  EXPECT_EQ(Document.Objects()[2].Name, "node 3");
  const std::size_t All[] = {0, 1, 2};
  const xmmesh Merged = Document.BuildXmMesh(All);
  EXPECT_EQ(Merged.Header.VertexStride, kTexturedStride);  // one textured object makes all textured
  EXPECT_EQ(Merged.Header.VertexCount, 12);
  EXPECT_EQ(Merged.Indices, (std::vector<std::uint16_t>{0, 1, 2, 4, 5, 6, 8, 9, 10}));
  EXPECT_EQ(Merged.TexturedVertices[1].U, 0);  // the plain object's U and V are 0
  EXPECT_EQ(Merged.TexturedVertices[5].U, 1);
  const TGltfConversion Outcome = Document.Describe(All);
  EXPECT_TRUE(Outcome.Writable);
  EXPECT_EQ(Outcome.FaceCount, 3);
}

TEST(GltfReader, OurOwnFileEditedElsewhereGetsTheHeaderTheAseDirectionWrites) {
  xmmesh Cube = samples::MakeCube();
  Cube.Header.MeshType = 7;
  TJson Json;
  std::string Glb = GlbBytes(Cube, "cube");
  // An editor that dropped a triangle but kept the extras.
  const TGltfDocument Document = Read(Glb);
  xmmesh Same = Document.BuildXmMesh(0);
  EXPECT_EQ(Same.Header.MeshType, 7);
  Cube.Indices.resize(33), Cube.Header.IndexCount = 33, Cube.Header.FaceCount = 11;
  std::string Edited = GlbBytes(Cube, "cube");
  const std::string Marker = "\"indexCount\":33";
  Edited.replace(Edited.find(Marker), Marker.size(), "\"indexCount\":36");
  const xmmesh Fresh = Read(Edited).BuildXmMesh(0);
  EXPECT_EQ(Fresh.Header.MeshType, kWrittenMeshType);
  EXPECT_EQ(Fresh.Header.FaceCount, 11);
}

TEST(GltfReader, CompressedFilesOfGltfpackLoad) {
  const std::string Fixture = std::string(std::getenv("MESHFERRY_SOURCE_DIR")) + "/tests/gltf/fixtures/grid-gltfpack-c.glb";
  const std::string Reference = std::string(std::getenv("MESHFERRY_SOURCE_DIR")) + "/tests/gltf/fixtures/grid.glb";
  if (!GltfDecodes("EXT_meshopt_compression")) {
    EXPECT_NE(FailureOf([&] { TGltfDocument::Load(Fixture); }).find("EXT_meshopt_compression"), std::string::npos);
    return;
  }
  // Its compressed bytes spoiled: the decoder's failure, named.
  std::string Spoiled = testing::ReadBytes(Fixture);
  const std::size_t Bin = Spoiled.find("BIN") + 4;
  std::fill(Spoiled.begin() + std::ptrdiff_t(Bin), Spoiled.end(), '\xff');
  EXPECT_NE(FailureOf([&] { Read(Spoiled); }).find("its EXT_meshopt_compression data is malformed"),
            std::string::npos);
  const xmmesh Packed = TGltfDocument::Load(Fixture).BuildXmMesh(0);
  const xmmesh Plain = TGltfDocument::Load(Reference).BuildXmMesh(0);
  EXPECT_EQ(Packed.Header.VertexCount, Plain.Header.VertexCount);
  EXPECT_EQ(Packed.Header.FaceCount, Plain.Header.FaceCount);
  // gltfpack quantizes and reorders; the bounds stay within its precision.
  float Most = -1e30f;
  for (int I = 0; I < Packed.Header.VertexCount; ++I) Most = std::max(Most, PositionOf(Packed, std::size_t(I)).X);
  EXPECT_NEAR(Most, 50, 0.01);
}

TEST(GltfReader, RefusalsSayWhatAndWhere) {
  const auto Square = [](const std::function<void(TGltfBuilder&)>& Edit) {
    TGltfBuilder B = IndexedSquare(TGltfBuilder::kUnsignedShort);
    Edit(B);
    return B.Glb();
  };
  const std::string Prefix = "Cannot read the glTF file \"fixture.glb\": ";
  const std::string Primitive = "Primitive 0 of object 0 \"node 0\"";
  const struct {
    std::string Bytes;
    std::string Message;
  } Cases[] = {
      {"{\"asset\":", Prefix + "its JSON is not valid JSON"},
      {std::string("glTF\x02\0\0\0\xff\0\0\0", 12), Prefix + "the GLB header gives a length of 255 bytes, but the file has 12"},
      {std::string("glTF\x02\0\0\0\x08\0\0\0", 12), Prefix + "the GLB header gives a length of 8 bytes, less than itself"},
      {std::string("glTF\x01\0\0\0\x0c\0\0\0", 12), Prefix + "the GLB container is version 1; only version 2 is read"},
      {std::string("glTF\x02\0\0\0\x0c\0\0\0", 12), Prefix + "the GLB file has no JSON chunk"},
      {Square([](TGltfBuilder& B) { B.Json["meshes"][0]["primitives"][0]["mode"] = 0; }),
       Primitive + " is drawn as points; only triangles, strips and fans make an XM mesh"},
      {Square([](TGltfBuilder& B) { B.Json["meshes"][0]["primitives"][0]["mode"] = 1; }),
       Primitive + " is drawn as lines; only triangles, strips and fans make an XM mesh"},
      {Square([](TGltfBuilder& B) { B.Json["meshes"][0]["primitives"][0]["attributes"].erase("POSITION"); }),
       Primitive + " has no POSITION attribute"},
      {Square([](TGltfBuilder& B) { B.Json["accessors"][0]["count"] = 5; }),
       Primitive + ": accessor 0: its 5 elements reach past the end of buffer view 0 (48 bytes)"},
      {Square([](TGltfBuilder& B) { B.Json["accessors"][0]["count"] = 2; }),
       Primitive + ": index 2 is 2, but the primitive has 2 vertices"},
      {Square([](TGltfBuilder& B) { B.Json["bufferViews"][0]["byteLength"] = 4096; }),
       Primitive + ": buffer view 0 reaches past the end of buffer 0 (60 bytes)"},
      {Square([](TGltfBuilder& B) { B.Json["nodes"][0]["children"] = {0}; }),
       Prefix + "node 0 is reached twice in the scene; glTF nodes form a tree"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Message);
    EXPECT_EQ(FailureOf([&] { Read(Case.Bytes).BuildXmMesh(0); }), Case.Message);
    // The geometry as read meets the same faults in the same words.
    EXPECT_EQ(FailureOf([&] { Read(Case.Bytes).ReadGeometry(0); }), Case.Message);
  }
}

TEST(GltfReader, XmLimitsFailSayingWhere) {
  TGltfBuilder B;
  std::vector<float> Many(3 * 40000);
  for (std::size_t I = 0; I < Many.size(); ++I) Many[I] = float(I);
  const int Position = B.Floats(Many, 3);
  const int Indices = B.Data(std::vector<std::uint16_t>{0, 1, 2}, TGltfBuilder::kUnsignedShort, 1, "SCALAR");
  const TJson Primitive = {{"attributes", {{"POSITION", Position}}}, {"indices", Indices}};
  B.Mesh(TJson::array({Primitive, Primitive}));
  B.Mesh(TJson::array({Primitive}));
  B.Add("nodes", {{"name", "Twice"}, {"mesh", 0}});
  B.Add("nodes", {{"name", "Once"}, {"mesh", 1}});
  B.Add("nodes", {{"name", "Again"}, {"mesh", 1}});
  B.Scene({0, 1, 2});
  const TGltfDocument Document = Read(B.Glb());
  EXPECT_EQ(FailureOf([&] { Document.BuildXmMesh(0); }),
            "Primitive 1 of object 0 \"Twice\" brings the vertex count to 80000; an XM mesh holds at most 65,536");
  const std::size_t Both[] = {1, 2};
  EXPECT_EQ(FailureOf([&] { Document.BuildXmMesh(Both); }),
            "Merged after the objects before it, object 2 \"Again\" brings the vertex count to 80000; an XM mesh "
            "holds at most 65,536");
  EXPECT_FALSE(Document.Describe(Both).Writable);
  EXPECT_EQ(FailureOf([&] { Document.BuildXmMesh(5); }), "The file has no object number 5 (it has 3)");
}

// The geometry as read and the XM mesh, where both are made, hold the same
// positions bit for bit, the same texture coordinates and the same corners
// in the same order: transforms, mirrors, strips, fans, joined unindexed
// vertices and merges all take one road.
TEST(GltfGeometry, IsTheXmMeshWhereThatConverts) {
  TGltfBuilder Mirrored = IndexedSquare(TGltfBuilder::kUnsignedShort);
  Mirrored.Json["nodes"][0]["scale"] = {-1, 1, 1};
  Mirrored.Json["nodes"][0]["translation"] = {0.25, -3, 7};
  TGltfBuilder MirroredStrip = IndexedSquare(TGltfBuilder::kUnsignedByte, 5);
  MirroredStrip.Json["nodes"][0]["matrix"] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, 0, 1, 2, 3, 1};
  TGltfBuilder Unindexed;
  const int Repeated = Unindexed.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0}, 3);
  Unindexed.Mesh(TJson::array({{{"attributes", {{"POSITION", Repeated}}}, {"mode", 6}}}));
  Unindexed.Add("nodes", {{"mesh", 0}, {"rotation", {0, std::sqrt(0.5), 0, std::sqrt(0.5)}}});
  // A textured object, a mirrored plain one, the textured one turned.
  TGltfBuilder Merged;
  const int Position = Merged.Floats(kSquare, 3);
  const int Uv = Merged.Floats({0, 0.5f, 1, 0, 0, 1, 1, 0.25f}, 2);
  const int Indices =
      Merged.Data(std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3}, TGltfBuilder::kUnsignedShort, 1, "SCALAR");
  Merged.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}, {"TEXCOORD_0", Uv}}}, {"indices", Indices}}}));
  Merged.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}, {"indices", Indices}}}));
  Merged.Add("nodes", {{"mesh", 0}, {"translation", {5, 0, 0}}});
  Merged.Add("nodes", {{"mesh", 1}, {"scale", {1, -1, 1}}, {"children", {2}}});
  Merged.Add("nodes", {{"mesh", 0}, {"rotation", {0, 0, std::sqrt(0.5), std::sqrt(0.5)}}});
  Merged.Scene({0, 1});
  const struct {
    const char* Name;
    std::string Bytes;
    std::vector<std::size_t> Chosen;
  } Cases[] = {
      {"a mirrored, moved node", Mirrored.Glb(), {0}},
      {"a strip under a mirroring matrix", MirroredStrip.Glb(), {0}},
      {"an exporter's scene of two primitives", ExporterScene().Glb(), {0}},
      {"an unindexed fan, its equal vertices joined", Unindexed.Glb(), {0}},
      {"three objects merged, one of them plain", Merged.Glb(), {0, 1, 2}},
      {"the merge in another order", Merged.Glb(), {2, 1, 0}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TGltfDocument Document = Read(Case.Bytes);
    const xmmesh Mesh = Document.BuildXmMesh(Case.Chosen);
    const TGltfGeometry Geometry = Document.ReadGeometry(Case.Chosen);
    const bool Textured = Mesh.Header.VertexStride == kTexturedStride;
    ASSERT_EQ(Geometry.Positions.size(), std::size_t(Mesh.Header.VertexCount));
    EXPECT_EQ(Geometry.TexCoords.size(), Textured ? Geometry.Positions.size() : 0);
    for (std::size_t I = 0; I < Geometry.Positions.size(); ++I) {
      const TCorner P = PositionOf(Mesh, I);
      const float Expected[3] = {P.X, P.Y, P.Z};
      EXPECT_EQ(std::memcmp(Geometry.Positions[I].data(), Expected, sizeof Expected), 0) << "vertex " << I;
      if (Textured) {
        EXPECT_EQ(Geometry.TexCoords[I][0], Mesh.TexturedVertices[I].U) << "vertex " << I;
        EXPECT_EQ(Geometry.TexCoords[I][1], Mesh.TexturedVertices[I].V) << "vertex " << I;
      }
    }
    std::vector<std::uint16_t> Corners;
    for (const auto& Triangle : Geometry.Triangles)
      for (const std::uint32_t Corner : Triangle) Corners.push_back(std::uint16_t(Corner));
    EXPECT_EQ(Corners, Mesh.Indices);
  }
}

// Positions counting 0, 1, 2, ... in X, a triangle over the first three and
// one over the last three, indexed or listed corner by corner.
TJson CountingPrimitive(TGltfBuilder& B, std::size_t Vertices, bool Indexed) {
  std::vector<float> Positions(3 * Vertices);
  for (std::size_t I = 0; I < Vertices; ++I) Positions[3 * I] = float(I);
  const int Position = B.Floats(Positions, 3);
  if (!Indexed) return {{"attributes", {{"POSITION", Position}}}};
  const auto Last = std::uint32_t(Vertices - 1);
  const int Indices =
      B.Data(std::vector<std::uint32_t>{0, 1, 2, Last - 2, Last - 1, Last}, TGltfBuilder::kUnsignedInt, 1, "SCALAR");
  return {{"attributes", {{"POSITION", Position}}}, {"indices", Indices}};
}

// Meshes the XM mesh refuses for its own limits read whole as geometry.
TEST(GltfGeometry, HoldsWhatAnXmMeshCannot) {
  const auto OnePrimitive = [](std::size_t Vertices, bool Indexed) {
    TGltfBuilder B;
    B.Mesh(TJson::array({CountingPrimitive(B, Vertices, Indexed)}));
    B.Add("nodes", {{"mesh", 0}, {"translation", {0, 0, 1}}});
    return B.Glb();
  };
  TGltfBuilder Shared;
  const TJson Primitive = CountingPrimitive(Shared, 40000, true);
  Shared.Mesh(TJson::array({Primitive, Primitive}));
  Shared.Mesh(TJson::array({Primitive}));
  Shared.Add("nodes", {{"name", "Twice"}, {"mesh", 0}});
  Shared.Add("nodes", {{"name", "Once"}, {"mesh", 1}, {"translation", {0, 0, 1}}});
  Shared.Add("nodes", {{"name", "Again"}, {"mesh", 1}, {"translation", {0, 0, 1}}});
  Shared.Scene({0, 1, 2});
  const std::string Object = "Primitive 0 of object 0 \"node 0\"";
  const struct {
    const char* Name;
    std::string Bytes;
    std::vector<std::size_t> Chosen;
    std::size_t Vertices, Triangles;
    std::array<float, 3> LastPosition;
    std::string Refusal;
  } Cases[] = {
      {"70,000 indexed vertices", OnePrimitive(70000, true), {0}, 70000, 2, {69999, 0, 1},
       Object + " has 70000 vertices; an XM mesh holds at most 65,536"},
      {"70,002 vertices listed corner by corner", OnePrimitive(70002, false), {0}, 70002, 23334, {70001, 0, 1},
       Object + " has more than 65,536 distinct vertices (vertex 65536 is the next); an XM mesh holds at most 65,536"},
      {"two primitives of 40,000", Shared.Glb(), {0}, 80000, 4, {39999, 0, 0},
       "Primitive 1 of object 0 \"Twice\" brings the vertex count to 80000; an XM mesh holds at most 65,536"},
      {"two objects of 40,000 merged", Shared.Glb(), {1, 2}, 80000, 4, {39999, 0, 1},
       "Merged after the objects before it, object 2 \"Again\" brings the vertex count to 80000; an XM mesh "
       "holds at most 65,536"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TGltfDocument Document = Read(Case.Bytes);
    EXPECT_EQ(FailureOf([&] { Document.BuildXmMesh(Case.Chosen); }), Case.Refusal);
    const TGltfGeometry Geometry = Document.ReadGeometry(Case.Chosen);
    ASSERT_EQ(Geometry.Positions.size(), Case.Vertices);
    EXPECT_TRUE(Geometry.TexCoords.empty());
    ASSERT_EQ(Geometry.Triangles.size(), Case.Triangles);
    // The last triangle names the last vertex, which stands where its
    // object's node put it.
    const std::uint32_t Last = std::uint32_t(Case.Vertices - 1);
    EXPECT_EQ(Geometry.Triangles.back(), (std::array<std::uint32_t, 3>{Last - 2, Last - 1, Last}));
    EXPECT_EQ(Geometry.Positions.back(), Case.LastPosition);
  }
}

}  // namespace
}  // namespace meshferry
