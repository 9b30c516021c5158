// KHR_draco_mesh_compression: a primitive compressed with Draco's own
// encoder reads back with its triangles, texture coordinates and Attrib
// bytes.

#include <gtest/gtest.h>

#include <draco/compression/encode.h>
#include <draco/mesh/triangle_soup_mesh_builder.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "gltf/GltfDocument.h"
#include "platform/Error.h"
#include "samples/SampleMeshes.h"
#include "support/GltfFixtures.h"

namespace meshferry {
namespace {

using testing::TGltfBuilder;
using TJson = TGltfBuilder::TJson;

// One triangle's corners as records, turned so the least comes first (the
// winding kept), for comparing meshes whose vertices were renumbered.
using TTriangle = std::array<std::array<float, 5>, 3>;

// Gives a mesh a form that does not depend on vertex numbering or triangle order, so two meshes
// can be compared with ==. Indices are resolved into TexturedVertices, so the mesh must be a
// textured one.
std::vector<TTriangle> TrianglesOf(const xmmesh& Mesh) {
  std::vector<TTriangle> Triangles;
  // Adding 2 to T, rather than subtracting it from the unsigned size, keeps an empty index list
  // from wrapping around; an incomplete last triangle is ignored.
  for (std::size_t T = 0; T + 2 < Mesh.Indices.size(); T += 3) {
    TTriangle Corners;
    for (std::size_t K = 0; K < 3; ++K) {
      const XmTexturedVertex& V = Mesh.TexturedVertices[Mesh.Indices[T + K]];
      Corners[K] = {V.X, V.Y, V.Z, V.U, V.V};
    }
    // Corners (b, c, a) with a the least become (a, b, c). Sorting them instead would make a
    // triangle equal to its mirror image.
    std::rotate(Corners.begin(), std::min_element(Corners.begin(), Corners.end()), Corners.end());
    Triangles.push_back(Corners);
  }
  std::sort(Triangles.begin(), Triangles.end());
  return Triangles;
}

// Takes a grid through Draco's encoder and a .glb built around the result, then compares
// triangles, because Draco may renumber vertices and reorder faces.
TEST(GltfDraco, ACompressedPrimitiveReadsBackWithItsTriangles) {
  const xmmesh Grid = samples::MakeTexturedGrid(8);
  const int Faces = Grid.Header.FaceCount;
  draco::TriangleSoupMeshBuilder Builder;
  Builder.Start(Faces);
  const int Position = Builder.AddAttribute(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32);
  const int TexCoord = Builder.AddAttribute(draco::GeometryAttribute::TEX_COORD, 2, draco::DT_FLOAT32);
  for (int F = 0; F < Faces; ++F) {
    const auto& A = Grid.TexturedVertices[Grid.Indices[3 * F]];
    const auto& B = Grid.TexturedVertices[Grid.Indices[3 * F + 1]];
    const auto& C = Grid.TexturedVertices[Grid.Indices[3 * F + 2]];
    // Draco copies three floats from the address of X and two from the address of U, so this
    // relies on X, Y, Z and U, V lying next to each other in the vertex.
    Builder.SetAttributeValuesForFace(Position, draco::FaceIndex(F), &A.X, &B.X, &C.X);
    Builder.SetAttributeValuesForFace(TexCoord, draco::FaceIndex(F), &A.U, &B.U, &C.U);
  }
  // Finalize merges corners with equal values, so the point count is taken from the finished mesh
  // further down, not assumed to be 3 * Faces.
  const std::unique_ptr<draco::Mesh> Mesh = Builder.Finalize();
  ASSERT_TRUE(Mesh);
  draco::Encoder Encoder;
  Encoder.SetSpeedOptions(5, 5);  // no quantization: positions are kept exactly
  draco::EncoderBuffer Encoded;
  ASSERT_TRUE(Encoder.EncodeMeshToBuffer(*Mesh, &Encoded).ok());

  TGltfBuilder B;
  const int View = B.View(std::string(Encoded.data(), Encoded.size()));
  const int Points = static_cast<int>(Mesh->num_points());
  // The accessors name no buffer view: they declare only type and count, and the values come from
  // the compressed data. 5126 is glTF's code for float and 5123 for unsigned short.
  const int PositionAccessor = B.Add("accessors", {{"componentType", 5126}, {"count", Points}, {"type", "VEC3"}});
  const int UvAccessor = B.Add("accessors", {{"componentType", 5126}, {"count", Points}, {"type", "VEC2"}});
  const int Indices = B.Add("accessors", {{"componentType", 5123}, {"count", 3 * Faces}, {"type", "SCALAR"}});
  // The extension refers to attributes by Draco's unique ids, which are stored in the encoded
  // data, and not by their position in the mesh.
  const TJson Draco = {{"bufferView", View},
                       {"attributes",
                        {{"POSITION", Mesh->attribute(Position)->unique_id()},
                         {"TEXCOORD_0", Mesh->attribute(TexCoord)->unique_id()}}}};
  B.Mesh(TJson::array({{{"attributes", {{"POSITION", PositionAccessor}, {"TEXCOORD_0", UvAccessor}}},
                        {"indices", Indices},
                        {"extensions", {{"KHR_draco_mesh_compression", Draco}}}}}));
  B.Json["extensionsUsed"] = {"KHR_draco_mesh_compression"};
  B.Json["extensionsRequired"] = {"KHR_draco_mesh_compression"};
  B.Add("nodes", {{"mesh", 0}, {"name", "grid"}});
  const xmmesh Read = TGltfDocument::FromBytes(B.Glb(), "", "draco.glb").BuildXmMesh(0);
  EXPECT_EQ(Read.Header.FaceCount, Faces);
  // Exact float comparison holds only because the encoder was given no quantization.
  EXPECT_EQ(TrianglesOf(Read), TrianglesOf(Grid));
}

// Found by the fuzz target: Draco data whose attribute is stored as bools,
// which Draco reads as bools whatever their bytes (undefined for any but 0
// and 1), is refused before a value is read.
TEST(GltfDraco, AnAttributeOfBoolsIsRefusedBeforeItIsRead) {
  // MESHFERRY_SOURCE_DIR must name the root of the source tree; the fixture is then found whatever
  // the working directory.
  const std::string Path =
      std::string(std::getenv("MESHFERRY_SOURCE_DIR")) + "/tests/gltf/fixtures/draco-bool-attribute.glb";
  // Loading stays outside the try block: the file must open and list its object, so that the
  // refusal comes from building the mesh.
  const TGltfDocument Document = TGltfDocument::Load(Path);
  ASSERT_EQ(Document.Objects().size(), 1u);
  try {
    Document.BuildXmMesh(0);
    ADD_FAILURE() << "built";
  } catch (const Error& Failure) {
    // The two fragments are checked separately, which leaves the wording between them, and
    // whatever precedes them, open.
    EXPECT_NE(std::string(Failure.what()).find(": its Draco "), std::string::npos) << Failure.what();
    EXPECT_NE(std::string(Failure.what()).find(" holds values of a type that glTF has no place for"), std::string::npos)
        << Failure.what();
  }
}

}  // namespace
}  // namespace meshferry
