#include "xm/XmMesh.h"

#include "platform/Error.h"

namespace meshferry {

xmmesh CurrentMesh;

void CheckMeshIsWhole(const xmmesh& Mesh) {
  const XmHeader& H = Mesh.Header;
  const bool Textured = H.VertexStride == kTexturedStride;
  const std::size_t Have = Textured ? Mesh.TexturedVertices.size() : Mesh.PlainVertices.size();
  if ((!Textured && H.VertexStride != kPlainStride) || H.VertexCount < 0 || H.IndexCount < 0 ||
      Have < static_cast<std::size_t>(H.VertexCount) || Mesh.Indices.size() < static_cast<std::size_t>(H.IndexCount))
    throw Error("The mesh to write is incomplete: its arrays are shorter than its header says");
}

}  // namespace meshferry
