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

// Which slots of a list a line has named; the slot rule leaves the others
// zero, which a converter writes but should say. Lines name their slots in
// order in nearly every file, so only a file that breaks the order pays for
// a bit per slot.
class TNamedSlots {
 public:
  void Name(std::int32_t Slot);
  // Every slot below Count is named: a list read whole in order.
  void NameAll(std::size_t Count);
  // The named slots below End, each once.
  std::size_t CountBelow(std::size_t End) const;
  bool Has(std::size_t Slot) const { return Bits_.empty() ? Slot < InOrder_ : Slot < Bits_.size() && Bits_[Slot]; }
  // The first slot below End that no line names; End when there is none.
  std::size_t FirstUnnamedBelow(std::size_t End) const;

 private:
  // Slots below it are all named; beyond it, Bits_ says.
  std::size_t InOrder_ = 0;
  std::vector<bool> Bits_;
};

// *MESH_VERTEX_LIST: *MESH_VERTEX lines only.
class TASEMeshVertexList {
 public:
  std::vector<TASEVector> Vertices;
  // The slots of Vertices that a line named.
  TNamedSlots Named;

  void Parse(TTokenStream& Stream);
  void GetItem(std::int32_t Index, TASEVector& Item) const { Item = detail::ElementAt(Vertices, Index); }

};

// *MESH_FACE_LIST: *MESH_FACE lines of a fixed shape, with *MESH_SMOOTHING
// and *MESH_MTLID for the face read last; other tokens are passed over.
class TASEMeshFaceList {
 public:
  std::vector<TASEFace> Faces;
  // The slots of Faces that a line named.
  TNamedSlots Named;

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
  // The slots of TVertices that a line named.
  TNamedSlots Named;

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
  // The slots of TFaces that a line named.
  TNamedSlots Named;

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
