#pragma once
// What the fuzz targets compare round trips by: two meshes are the same when
// their headers, indices and the vertex records of their layout are the
// same bytes (a float NaN included, which == would call different).

#include <cstddef>
#include <cstring>

#include "xm/XmMesh.h"

namespace meshferry {

inline bool SameMesh(const xmmesh& A, const xmmesh& B) {
  const bool Textured = A.Header.VertexStride == kTexturedStride;
  if (Textured ? A.TexturedVertices.size() != B.TexturedVertices.size()
               : A.PlainVertices.size() != B.PlainVertices.size())
    return false;
  const std::size_t Bytes = Textured ? A.TexturedVertices.size() * sizeof(XmTexturedVertex)
                                     : A.PlainVertices.size() * sizeof(XmPlainVertex);
  const void* VerticesA = Textured ? static_cast<const void*>(A.TexturedVertices.data()) : A.PlainVertices.data();
  const void* VerticesB = Textured ? static_cast<const void*>(B.TexturedVertices.data()) : B.PlainVertices.data();
  return std::memcmp(&A.Header, &B.Header, sizeof A.Header) == 0 && A.Indices == B.Indices &&
         (Bytes == 0 || std::memcmp(VerticesA, VerticesB, Bytes) == 0);
}

}  // namespace meshferry
