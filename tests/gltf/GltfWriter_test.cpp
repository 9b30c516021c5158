// XM to glTF: what the asset holds, the refusals, and XM -> glTF -> XM giving
// back the same bytes for the samples and random meshes of both layouts.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "gltf/GltfDocument.h"
#include "gltf/GltfWriter.h"
#include "gltf/GltfXmRecord.h"
#include "platform/Error.h"
#include "samples/SampleMeshes.h"
#include "support/TempDir.h"
#include "support/GltfFixtures.h"
#include "xm/XmReader.h"

namespace meshferry {
namespace {

using testing::ReadBytes;
using testing::TTempDir;
using testing::XmFileBytes;
using TJson = nlohmann::json;

// Reads four bytes at At as a little-endian number, the order GLB uses, on a host of either byte
// order. The step through uint8_t matters where char is signed: 0x81 would otherwise widen to
// 0xFFFFFF81 and set the bits of the bytes above it.
std::uint32_t U32(const std::string& Bytes, std::size_t At) {
  std::uint32_t V = 0;
  for (int B = 0; B < 4; ++B) V |= std::uint32_t(std::uint8_t(Bytes[At + std::size_t(B)])) << (8 * B);
  return V;
}

// A GLB opens with a 12-byte header; the JSON chunk's length follows at 12, its type at 16 and its
// text at 20. Spaces that pad the chunk do no harm, as the parser skips trailing blanks.
TJson GlbJson(const std::string& Glb) { return TJson::parse(Glb.substr(20, U32(Glb, 12))); }

// The return leg of the round trips, read from memory without touching the disk. Index 0 is the
// mesh that the writer's single node names.
xmmesh BackToXm(const std::string& Glb) {
  return TGltfDocument::FromBytes(Glb, "", "mesh.glb").BuildXmMesh(0);
}

TEST(GltfWriter, TheAssetHoldsOneNodeOneMeshOneTrianglePrimitiveOverTheXmRecords) {
  const xmmesh Quad = samples::MakeTexturedQuad();
  const std::string Glb = GlbBytes(Quad, "quad");
  // The bytes "glTF" read as a little-endian number. A mismatch ends the test here, before a
  // length is taken from something that is no GLB.
  ASSERT_EQ(U32(Glb, 0), 0x46546C67u);
  EXPECT_EQ(U32(Glb, 8), Glb.size());
  const TJson J = GlbJson(Glb);
  EXPECT_EQ(J["asset"]["generator"], std::string("meshferry ") + MESHFERRY_VERSION);
  EXPECT_EQ(J["asset"]["version"], "2.0");
  EXPECT_EQ(J["nodes"], TJson::parse(R"([{"name":"quad","mesh":0}])"));
  EXPECT_EQ(J["scenes"], TJson::parse(R"([{"nodes":[0]}])"));
  const TJson& Primitive = J["meshes"][0]["primitives"][0];
  EXPECT_EQ(Primitive["mode"], 4);
  // The numbers index the accessors checked below; accessor 3 holds the triangle indices. glTF
  // wants a leading underscore on attributes it does not define itself.
  EXPECT_EQ(Primitive["attributes"], TJson::parse(R"({"POSITION":0,"_XM_ATTRIB":1,"TEXCOORD_0":2})"));
  const TJson& Accessors = J["accessors"];
  // glTF requires min and max on the position accessor.
  EXPECT_EQ(Accessors[0]["min"], TJson::parse("[-1,-1,0]"));
  EXPECT_EQ(Accessors[0]["max"], TJson::parse("[1,1,0]"));
  EXPECT_EQ(Accessors[1]["componentType"], 5121);
  // One 24-byte record holds three position floats at 0 to 11, the attribute from 12 and two
  // texture floats at 16 to 23, so the three accessors share one view with a stride of 24.
  EXPECT_EQ(Accessors[1]["byteOffset"], 12);
  EXPECT_EQ(Accessors[2]["byteOffset"], 16);
  EXPECT_EQ(Accessors[3]["componentType"], 5123);
  EXPECT_EQ(J["bufferViews"][0]["byteStride"], 24);
  EXPECT_EQ(J["meshes"][0]["extras"][kGltfXmExtras],
            TJson::parse(R"({"meshType":4,"faceCount":2,"vertexFormat":536871170,"vertexCount":4,"indexCount":6})"));
  // The BIN chunk starts with the vertex records exactly as XM stores them.
  const std::size_t Bin = 20 + U32(Glb, 12) + 8;
  // Bin skips the 20 bytes before the JSON text, the text itself and the 8-byte head of the BIN
  // chunk. In the XM file the vertices start at byte 24, so 96 bytes are compared.
  EXPECT_EQ(Glb.substr(Bin, 4 * 24), XmFileBytes(Quad).substr(24, 4 * 24));
}

// 65535 is the primitive restart value of 16-bit indices, and glTF forbids it as an index.
// Component type 5125 is the 32-bit form and 5123 the 16-bit one.
TEST(GltfWriter, IndicesAre32BitOnlyWhenOneIs65535) {
  xmmesh Grid = samples::MakeTexturedGrid(256);  // 65,536 vertices: the last is 65535
  EXPECT_EQ(GlbJson(GlbBytes(Grid, "grid"))["accessors"][3]["componentType"], 5125);
  // The 65,536 vertices stay while the largest index drops to 256, which shows that the width
  // follows the indices used and not the vertex count.
  Grid.Indices.resize(3), Grid.Indices = {0, 1, 256};
  Grid.Header.IndexCount = 3, Grid.Header.FaceCount = 1;
  EXPECT_EQ(GlbJson(GlbBytes(Grid, "grid"))["accessors"][3]["componentType"], 5123);
}

TEST(GltfWriter, RefusesWhatGltfCannotHold) {
  const auto Plain = [](std::vector<std::uint16_t> Indices, float X = 0) {
    xmmesh M;
    M.PlainVertices = {{X, 0, 0, kWrittenAttrib}, {1, 0, 0, kWrittenAttrib}, {0, 1, 0, kWrittenAttrib}};
    M.Indices = std::move(Indices);
    M.Header = WrittenHeader(false, 3, std::int32_t(M.Indices.size() / 3));
    // The division above drops a partial triangle, so {0, 1, 2, 9} counts one face; IndexCount
    // still has to say 4 for the ninth vertex's index to be kept as trailing.
    M.Header.IndexCount = std::int32_t(M.Indices.size());
    return M;
  };
  const auto Textured = [](float V) {
    xmmesh M = samples::MakeTexturedQuad();
    // U stays finite, so the message has to show both coordinates although only V is at fault.
    M.TexturedVertices[1].U = 0.5f, M.TexturedVertices[1].V = V;
    return M;
  };
  const struct {
    xmmesh Mesh;
    const char* Message;
  } Cases[] = {
      {Plain({}), "The mesh has no whole triangle (it has 0 indices); a glTF mesh needs at least one"},
      {Plain({0, 1}), "The mesh has no whole triangle (it has 2 indices); a glTF mesh needs at least one"},
      {Plain({0, 1, 2}, std::numeric_limits<float>::quiet_NaN()),
       "Vertex 0 has a position that is not finite (nan, 0, 0); glTF positions must be finite numbers"},
      {Plain({0, 1, 2}, -std::numeric_limits<float>::infinity()),
       "Vertex 0 has a position that is not finite (-inf, 0, 0); glTF positions must be finite numbers"},
      {Plain({0, 1, 2, 2, 1, 3}), "Index 5 (in triangle 1) names vertex 3, but the mesh has 3 vertices"},
      {Textured(std::numeric_limits<float>::infinity()),
       "Vertex 1 has texture coordinates that are not finite (0.5, inf); glTF texture coordinates must be finite "
       "numbers"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Message);
    try {
      GlbBytes(Case.Mesh, "m");
      // Reached only when the writer accepted the mesh. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "no refusal";
    } catch (const Error& Failure) {
      // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
      EXPECT_STREQ(Failure.what(), Case.Message);
    }
  }
  // A trailing partial triangle may name anything: it goes into the extras only.
  const xmmesh Trailing = Plain({0, 1, 2, 9});
  EXPECT_EQ(GlbJson(GlbBytes(Trailing, "m"))["meshes"][0]["extras"]["xm"]["trailingIndices"], TJson::parse("[9]"));
  EXPECT_EQ(XmFileBytes(BackToXm(GlbBytes(Trailing, "m"))), XmFileBytes(Trailing));
}

TEST(GltfWriter, TheBytesDependOnTheMeshAndNameAlone) {
  const xmmesh Cube = samples::MakeCube();
  // The second cube is built afresh, so a time, an address or a random number in the output would
  // break the equality.
  EXPECT_EQ(GlbBytes(Cube, "cube"), GlbBytes(samples::MakeCube(), "cube"));
  EXPECT_EQ(GltfJsonText(Cube, "cube", "cube.bin"), GltfJsonText(samples::MakeCube(), "cube", "cube.bin"));
  EXPECT_NE(GlbBytes(Cube, "cube"), GlbBytes(Cube, "box"));
}

TEST(GltfWriter, SeparateFilesNameTheirBufferAsARelativeUri) {
  const TJson J = TJson::parse(GltfJsonText(samples::MakeCube(), "my cube", "my cube#1.bin"));
  // A bare '#' in a URI would start a fragment and cut the file name short, so it becomes %23 and
  // the blank %20. The node name is no URI and stays as given.
  EXPECT_EQ(J["buffers"][0]["uri"], "my%20cube%231.bin");
  EXPECT_EQ(J["nodes"][0]["name"], "my cube");
  // A name that is not UTF-8 still makes valid JSON.
  // Kept in a variable: neither compiler lets a cast drop parse's result.
  EXPECT_NO_THROW({
    const TJson Parsed = TJson::parse(GltfJsonText(samples::MakeCube(), "caf\xe9", "x.bin"));
    EXPECT_TRUE(Parsed.is_object());
  });
}

TEST(GltfRoundTrip, SamplesComeBackByteForByte) {
  const std::string Samples = std::string(std::getenv("MESHFERRY_SOURCE_DIR")) + "/samples";
  int Seen = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Samples)) {
    if (Entry.path().extension() != ".xm") continue;
    SCOPED_TRACE(Entry.path().string());
    ++Seen;
    xmmesh Mesh;
    openxm(Entry.path().string(), Mesh);
    // Compared with the file on disk rather than with the mesh written again, so a loss in openxm
    // would show as well.
    EXPECT_EQ(XmFileBytes(BackToXm(GlbBytes(Mesh, Entry.path().stem().string()))), ReadBytes(Entry.path().string()));
  }
  // Keeps the test from passing without having compared anything.
  EXPECT_GE(Seen, 3);
}

TEST(GltfRoundTrip, RandomMeshesOfBothLayoutsComeBackByteForByte) {
  // The fixed seed gives the same meshes on each run, so the round number in the trace is enough
  // to find a failing mesh again. Odd and even rounds take different layouts.
  std::mt19937 Random(21);
  for (int Round = 0; Round < 200; ++Round) {
    SCOPED_TRACE(Round);
    const xmmesh Mesh = testing::RandomMesh(Random, Round % 2 == 1);
    EXPECT_EQ(XmFileBytes(BackToXm(GlbBytes(Mesh, "random"))), XmFileBytes(Mesh));
  }
}

TEST(GltfRoundTrip, SeparateFilesComeBackByteForByteAndTheLargestIndexToo) {
  const TTempDir Folder;
  const xmmesh Grid = samples::MakeTexturedGrid(256);
  TGltfFilePair Files = MakeGltfFiles(Folder / "grid.gltf", Grid);
  // Both files must be in place before Load, because the JSON refers to the .bin by name.
  ASSERT_TRUE(CommitFile(*Files.Json, {}));
  ASSERT_TRUE(CommitFile(*Files.Bin, {}));
  EXPECT_EQ(GltfBinPath(Folder / "grid.gltf"), Folder / "grid.bin");
  EXPECT_EQ(XmFileBytes(TGltfDocument::Load(Folder / "grid.gltf").BuildXmMesh(0)), XmFileBytes(Grid));
  ASSERT_TRUE(CommitFile(*MakeGlbFile(Folder / "grid.glb", Grid), {}));
  // The mesh name comes from the file name without its extension, here "grid".
  EXPECT_EQ(ReadBytes(Folder / "grid.glb"), GlbBytes(Grid, "grid"));
}

}  // namespace
}  // namespace meshferry
