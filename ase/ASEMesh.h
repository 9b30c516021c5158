#pragma once
// The *MESH block of a geometry object: five declared numbers and up to
// seven lists. Every list is keyed by the index its element lines carry: an
// element lands in the slot its line names, whatever the order of the lines,
// and a list is as long as its highest index plus one (slots no line named
// stay zero). The declared counts are kept as plain numbers and never
// compared with the lists; they only tell how much room to set aside.

#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

#include "ase/ASERecords.h"
#include "ase/TokenStream.h"

namespace meshferry {

namespace detail {
// The element accessors copy one slot and check nothing: their caller has
// compared the index with the list's length. A debug build still catches a
// caller's mistake.
template <class T>
const T& ElementAt(const std::vector<T>& Array, std::int32_t Index) {
  assert(Index >= 0 && static_cast<std::size_t>(Index) < Array.size());
  return Array[static_cast<std::size_t>(Index)];
}
}  // namespace detail

// *MESH_VERTEX_LIST: *MESH_VERTEX lines only.
class TASEMeshVertexList {
 public:
  std::vector<TASEVector> Vertices;

  void Parse(TTokenStream& Stream);
  void GetItem(std::int32_t Index, TASEVector& Item) const { Item = detail::ElementAt(Vertices, Index); }

};

// *MESH_FACE_LIST: *MESH_FACE lines of a fixed shape, with *MESH_SMOOTHING
// and *MESH_MTLID for the face read last; other tokens are passed over.
class TASEMeshFaceList {
 public:
  std::vector<TASEFace> Faces;

  void Parse(TTokenStream& Stream);
  void GetItem(std::int32_t Index, TASEFace& Item) const { Item = detail::ElementAt(Faces, Index); }
};

// *MESH_NORMALS: face normals keyed by face index; vertex normals in file
// order, each with the vertex index its line gives.
class TASEMeshNormals {
 public:
  std::vector<TASEVector> VertexNormals;
  std::vector<std::int32_t> VertexNormalIndices;
  std::vector<TASEVector> FaceNormals;

  void Parse(TTokenStream& Stream);
};

// *MESH_TVERTLIST: *MESH_TVERT lines only.
class TASEMeshTVertexList {
 public:
  std::vector<TASETVertex> TVertices;

  void Parse(TTokenStream& Stream);
  void GetItem(std::int32_t Index, TASETVertex& Item) const { Item = detail::ElementAt(TVertices, Index); }
};

// *MESH_CVERTLIST: *MESH_VERTCOL lines only; A of every colour stays 0.
class TASEMeshCVertexList {
 public:
  std::vector<TASEColor> CVertices;

  void Parse(TTokenStream& Stream);
};

// *MESH_TFACELIST: *MESH_TFACE lines only.
class TASEMeshTFaceList {
 public:
  std::vector<TASETFace> TFaces;

  void Parse(TTokenStream& Stream);
  void GetItem(std::int32_t Index, TASETFace& Item) const { Item = detail::ElementAt(TFaces, Index); }
};

// *MESH_CFACELIST: *MESH_CFACE lines only.
class TASEMeshCFaceList {
 public:
  std::vector<TASECFace> CFaces;

  void Parse(TTokenStream& Stream);
};

class TASEMesh {
 public:
  // Each list is none until its block has been read; a later block of the
  // same kind replaces it.
  std::unique_ptr<TASEMeshVertexList> VertexList;
  std::unique_ptr<TASEMeshFaceList> FaceList;
  std::unique_ptr<TASEMeshNormals> Normals;
  std::unique_ptr<TASEMeshTVertexList> TVertexList;
  std::unique_ptr<TASEMeshCVertexList> CVertexList;
  std::unique_ptr<TASEMeshTFaceList> TFaceList;
  std::unique_ptr<TASEMeshCFaceList> CFaceList;
  // Exactly what the file declares, negative values included.
  std::int32_t TimeValue = 0;
  std::int32_t NumVertex = 0;
  std::int32_t NumFaces = 0;
  std::int32_t NumTVertex = 0;
  std::int32_t NumCVertex = 0;

  void Parse(TTokenStream& Stream);
};

}  // namespace meshferry
