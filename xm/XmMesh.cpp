/*
 * Holds the mesh shared by the whole process, derives the header of a mesh to be written, and
 * compares a mesh's arrays with its header before a writer reads them.
 */
#include "xm/XmMesh.h"

#include "platform/Error.h"

namespace meshferry {

xmmesh CurrentMesh;

XmHeader WrittenHeader(bool Textured, std::int32_t VertexCount, std::int32_t FaceCount) {
  XmHeader H;
  H.MeshType = kWrittenMeshType;
  H.FaceCount = FaceCount;
  H.VertexFormat = Textured ? kTexturedVertexFormat : kPlainVertexFormat;
  H.VertexStride = Textured ? kTexturedStride : kPlainStride;
  H.VertexCount = VertexCount;
  // FaceCount may be at most 715827882, the largest whose triple fits an int32.
  H.IndexCount = 3 * FaceCount;
  return H;
}

void CheckMeshIsWhole(const xmmesh& Mesh) {
  const XmHeader& H = Mesh.Header;
  const bool Textured = H.VertexStride == kTexturedStride;
  const std::size_t Have = Textured ? Mesh.TexturedVertices.size() : Mesh.PlainVertices.size();
  // Arrays longer than the counts pass; the surplus is simply not written.
  if ((!Textured && H.VertexStride != kPlainStride) || H.VertexCount < 0 || H.IndexCount < 0 ||
      Have < static_cast<std::size_t>(H.VertexCount) || Mesh.Indices.size() < static_cast<std::size_t>(H.IndexCount))
    throw Error("The mesh to write is incomplete: its arrays are shorter than its header says");
}

}  // namespace meshferry
