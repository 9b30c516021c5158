// Feeds arbitrary bytes to the glTF reader as a .glb or .gltf (told apart
// by the first bytes, as for a file). A load either raises meshferry::Error
// or lists objects; each object, and all of them merged, either raises or
// gives a whole XM mesh. A mesh the glTF writer takes must come back from
// its own .glb byte for byte. The geometry as read either raises or is
// whole, and where the XM mesh was made too it holds that mesh's positions,
// texture coordinates and corners; anything else is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "gltf/GltfDocument.h"
#include "gltf/GltfWriter.h"
#include "platform/Error.h"
#include "SameMesh.h"

namespace {

using namespace meshferry;

void Require(bool Condition) {
  if (!Condition) std::abort();
}


// Mesh is the XM mesh of the same choice, or null where that was refused.
void CheckGeometry(const TGltfDocument& Document, const std::vector<std::size_t>& Chosen, const xmmesh* Mesh) {
  TGltfGeometry Geometry;
  try {
    Geometry = Document.ReadGeometry(Chosen);
  } catch (const Error&) {
    return;
  }
  const std::size_t Count = Geometry.Positions.size();
  Require(Geometry.TexCoords.empty() || Geometry.TexCoords.size() == Count);
  for (const auto& Triangle : Geometry.Triangles)
    for (const std::uint32_t Corner : Triangle) Require(Corner < Count);
  if (!Mesh) return;
  const bool Textured = Mesh->Header.VertexStride == kTexturedStride;
  Require(Count == (Textured ? Mesh->TexturedVertices.size() : Mesh->PlainVertices.size()));
  Require(Count == 0 || Textured == !Geometry.TexCoords.empty());
  for (std::size_t I = 0; I < Count; ++I) {
    const float Xm[5] = {Textured ? Mesh->TexturedVertices[I].X : Mesh->PlainVertices[I].X,
                         Textured ? Mesh->TexturedVertices[I].Y : Mesh->PlainVertices[I].Y,
                         Textured ? Mesh->TexturedVertices[I].Z : Mesh->PlainVertices[I].Z,
                         Textured ? Mesh->TexturedVertices[I].U : 0, Textured ? Mesh->TexturedVertices[I].V : 0};
    Require(std::memcmp(Geometry.Positions[I].data(), Xm, 3 * sizeof(float)) == 0);
    if (Textured) Require(std::memcmp(Geometry.TexCoords[I].data(), Xm + 3, 2 * sizeof(float)) == 0);
  }
  // The XM mesh's indices are the triangles' corners and at most two
  // trailing ones its extras recorded.
  Require(Mesh->Indices.size() >= 3 * Geometry.Triangles.size() &&
          Mesh->Indices.size() - 3 * Geometry.Triangles.size() <= 2);
  for (std::size_t T = 0; T < Geometry.Triangles.size(); ++T)
    for (std::size_t K = 0; K < 3; ++K) Require(Mesh->Indices[3 * T + K] == Geometry.Triangles[T][K]);
}

void CheckMesh(const TGltfDocument& Document, const std::vector<std::size_t>& Chosen) {
  xmmesh Mesh;
  try {
    Mesh = Document.BuildXmMesh(Chosen);
  } catch (const Error&) {
    CheckGeometry(Document, Chosen, nullptr);
    return;
  }
  CheckMeshIsWhole(Mesh);
  CheckGeometry(Document, Chosen, &Mesh);
  std::string Glb;
  try {
    Glb = GlbBytes(Mesh, "fuzz");
  } catch (const Error&) {
    return;  // no whole triangle, a coordinate that is not finite
  }
  const xmmesh Again = TGltfDocument::FromBytes(Glb, "", "again.glb").BuildXmMesh(0);
  Require(SameMesh(Mesh, Again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  try {
    const TGltfDocument Document = TGltfDocument::FromBytes(Bytes, "", "fuzz.glb");
    std::vector<std::size_t> All(Document.Objects().size());
    std::iota(All.begin(), All.end(), std::size_t{0});
    for (const std::size_t Object : All) CheckMesh(Document, {Object});
    if (All.size() > 1) CheckMesh(Document, All);
  } catch (const Error&) {
  }
  return 0;
}
