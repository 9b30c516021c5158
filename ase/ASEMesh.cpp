#include "ase/ASEMesh.h"

#include <algorithm>
#include <array>
#include <new>
#include <string_view>

#include "ase/BlockReader.h"
#include "ase/ParallelLists.h"
#include "platform/Error.h"

namespace meshferry {

namespace {

constexpr std::string_view kVertexLine = "*MESH_VERTEX";
constexpr std::string_view kFaceLine = "*MESH_FACE";
constexpr std::string_view kTVertexLine = "*MESH_TVERT";
constexpr std::string_view kCVertexLine = "*MESH_VERTCOL";
constexpr std::string_view kTFaceLine = "*MESH_TFACE";
constexpr std::string_view kCFaceLine = "*MESH_CFACE";
constexpr std::string_view kFaceNormalLine = "*MESH_FACENORMAL";
constexpr std::string_view kVertexNormalLine = "*MESH_VERTEXNORMAL";

// --- The five strict element lists: "<keyword> <index> <three values>"
// lines and nothing else.

template <class Element>
struct TElementLines {
  std::vector<Element>& Array;
  TNamedSlots* Named;  // none for the lists no converter writes
  std::string_view Keyword;
  Element (*ReadElement)(TTokenStream&);
};

// The index and all three values convert before anything is stored, so a
// line that fails leaves the list as it was.
template <class Element>
void ReadElementLine(TElementLines<Element>& Lines, TTokenStream& Stream) {
  const TElementIndex Index = ReadElementIndex(Stream);
  const Element Item = Lines.ReadElement(Stream);
  SlotAt(Stream, Lines.Array, Lines.Keyword, Index) = Item;
  if (Lines.Named) Lines.Named->Name(Index.Value);
}

template <class Element>
void ReadStrictList(TTokenStream& Stream, std::vector<Element>& Array, TNamedSlots* Named, std::string_view Keyword,
                    const char* MessagePrefix, Element (*ReadElement)(TTokenStream&)) {
  TElementLines<Element> Lines{Array, Named, Keyword, ReadElement};
  const std::array<TKeywordAction<TElementLines<Element>>, 1> Table{{{Keyword, &ReadElementLine<Element>}}};
  ReadBlock(Stream, Lines, Table, MessagePrefix);
}

TASEVector ReadVector(TTokenStream& Stream) {
  TASEVector Vector;
  ReadVectorInto(Stream, Vector);
  return Vector;
}

TASETVertex ReadTVertex(TTokenStream& Stream) {
  TASETVertex Vertex;
  Vertex.U = ReadSingle(Stream);
  Vertex.V = ReadSingle(Stream);
  Vertex.W = ReadSingle(Stream);
  return Vertex;
}

// A is not part of the line and stays 0.
TASEColor ReadCVertex(TTokenStream& Stream) {
  TASEColor Color;
  ReadColorInto(Stream, Color);
  return Color;
}

template <class Face>
Face ReadCorners(TTokenStream& Stream) {
  Face Corners;
  Corners.A = ReadInteger(Stream);
  Corners.B = ReadInteger(Stream);
  Corners.C = ReadInteger(Stream);
  return Corners;
}

// --- The face list.

struct TFaceLines {
  TASEMeshFaceList& List;
  // The face read last, which *MESH_SMOOTHING and *MESH_MTLID amend;
  // -1 until the block's first face line.
  std::int32_t Current = -1;

  TASEFace& CurrentFace(const char* MisplacedMessage) {
    if (Current < 0) throw Error(MisplacedMessage);
    return List.Faces[static_cast<std::size_t>(Current)];
  }
};

// The writer's face index carries a colon ("12:"); an index without one is
// taken whole rather than losing its last digit.
std::string_view WithoutColon(std::string_view Token) {
  if (!Token.empty() && Token.back() == ':') Token.remove_suffix(1);
  return Token;
}

// A face line has a fixed shape: the index, six label/value pairs (the
// labels A: B: C: AB: BC: CA: are never looked at) and one more token,
// which in a standard line is *MESH_SMOOTHING. Its value then comes up as a
// token of its own and is passed over, so Smoothing stays 0 in that form.
void ReadFaceLine(TFaceLines& Lines, TTokenStream& Stream) {
  const TElementIndex Index = ReadElementIndex(Stream, &WithoutColon);
  TASEFace Face;
  for (std::int32_t* Corner : {&Face.A, &Face.B, &Face.C}) {
    Stream.NextToken();
    *Corner = ReadInteger(Stream);
  }
  for (bool* Edge : {&Face.AB, &Face.BC, &Face.CA}) {
    Stream.NextToken();
    *Edge = ReadFlag(Stream);
  }
  Stream.NextToken();
  SlotAt(Stream, Lines.List.Faces, kFaceLine, Index) = Face;
  Lines.List.Named.Name(Index.Value);
  Lines.Current = Index.Value;
}

// The value converts before the placement is judged.
constexpr std::array<TKeywordAction<TFaceLines>, 3> kFaceListKeywords{{
    {kFaceLine, &ReadFaceLine},
    {"*MESH_SMOOTHING",
     [](TFaceLines& Lines, TTokenStream& Stream) {
       const std::int32_t Value = ReadInteger(Stream);
       Lines.CurrentFace("Misplaced *MESH_SMOOTHING tag?").Smoothing = Value;
     }},
    {"*MESH_MTLID",
     [](TFaceLines& Lines, TTokenStream& Stream) {
       const std::int32_t Value = ReadInteger(Stream);
       Lines.CurrentFace("Misplaced *MESH_MTLID tag?").MtlId = Value;
     }},
}};

// --- Normals.

constexpr std::array<TKeywordAction<TASEMeshNormals>, 2> kNormalsKeywords{{
    {kFaceNormalLine,
     [](TASEMeshNormals& Normals, TTokenStream& Stream) {
       const TElementIndex Index = ReadElementIndex(Stream);
       const TASEVector Normal = ReadVector(Stream);
       SlotAt(Stream, Normals.FaceNormals, kFaceNormalLine, Index) = Normal;
     }},
    // Vertex normals keep file order, each with the vertex its line names;
    // the entry is in place before its coordinates are read.
    {kVertexNormalLine,
     [](TASEMeshNormals& Normals, TTokenStream& Stream) {
       const TElementIndex Vertex = ReadElementIndex(Stream);
       RefuseNegativeIndex(Stream, kVertexNormalLine, Vertex);
       const auto Count = static_cast<std::int64_t>(Normals.VertexNormals.size()) + 1;
       SetLength(Normals.VertexNormals, Count);
       SetLength(Normals.VertexNormalIndices, Count);
       Normals.VertexNormalIndices.back() = Vertex.Value;
       ReadVectorInto(Stream, Normals.VertexNormals.back());
     }},
}};

// --- Room for the lists. A list block usually follows the count that
// declares its length; reserving that much spares the regrowth (and the
// doubled memory) of a million-element array. No more is reserved than the
// rest of the text could fill with its shortest lines, and what a wrong
// count reserved too much is given back after the block.

// The shortest line: the keyword and each value one byte, each after a separator.
constexpr std::size_t ShortestLine(std::string_view Keyword, std::size_t Values) {
  return Keyword.size() + 2 * Values + 1;
}

template <class Element>
void ReserveDeclared(std::vector<Element>& Array, std::int64_t Declared, const TTokenStream& Stream,
                     std::size_t LineBytes) {
  const std::int64_t Count = std::min(Declared, static_cast<std::int64_t>(Stream.RemainingBytes() / LineBytes));
  if (Count <= 0) return;
  try {
    Array.reserve(static_cast<std::size_t>(Count));
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
}

template <class Element>
void ReleaseUnused(std::vector<Element>& Array) {
  if (Array.capacity() > Array.size()) Array.shrink_to_fit();
}

// Which arrays of a list a declared count sizes, and their shortest lines.
template <class F>
void ForEachDeclaredArray(TASEMeshVertexList& List, const TASEMesh& Mesh, F&& Do) {
  Do(List.Vertices, Mesh.NumVertex, ShortestLine(kVertexLine, 4));
}
template <class F>
void ForEachDeclaredArray(TASEMeshFaceList& List, const TASEMesh& Mesh, F&& Do) {
  Do(List.Faces, Mesh.NumFaces, ShortestLine(kFaceLine, 14));
}
template <class F>
void ForEachDeclaredArray(TASEMeshNormals& List, const TASEMesh& Mesh, F&& Do) {
  const std::int64_t Corners = 3 * std::int64_t{Mesh.NumFaces};
  Do(List.FaceNormals, Mesh.NumFaces, ShortestLine(kFaceNormalLine, 4));
  Do(List.VertexNormals, Corners, ShortestLine(kVertexNormalLine, 4));
  Do(List.VertexNormalIndices, Corners, ShortestLine(kVertexNormalLine, 4));
}
template <class F>
void ForEachDeclaredArray(TASEMeshTVertexList& List, const TASEMesh& Mesh, F&& Do) {
  Do(List.TVertices, Mesh.NumTVertex, ShortestLine(kTVertexLine, 4));
}
template <class F>
void ForEachDeclaredArray(TASEMeshCVertexList& List, const TASEMesh& Mesh, F&& Do) {
  Do(List.CVertices, Mesh.NumCVertex, ShortestLine(kCVertexLine, 4));
}
// Texture and colour faces have no count of their own the mesh keeps; there
// is one per face.
template <class F>
void ForEachDeclaredArray(TASEMeshTFaceList& List, const TASEMesh& Mesh, F&& Do) {
  Do(List.TFaces, Mesh.NumFaces, ShortestLine(kTFaceLine, 4));
}
template <class F>
void ForEachDeclaredArray(TASEMeshCFaceList& List, const TASEMesh& Mesh, F&& Do) {
  Do(List.CFaces, Mesh.NumFaces, ShortestLine(kCFaceLine, 4));
}

// Large regular lists of the four kinds the XM writer reads are read on
// several threads; the rest, and any list that is not regular, in order.
template <class List>
bool ReadInParallel(TTokenStream& Stream, List& Placed) {
  if constexpr (requires { ReadListInParallel(Stream, Placed); }) {
    return ReadListInParallel(Stream, Placed);
  } else {
    return false;
  }
}

template <class List>
void ParseMeshList(std::unique_ptr<List>& Field, const TASEMesh& Mesh, TTokenStream& Stream) {
  List& Placed = Place(Field, Stream);
  ForEachDeclaredArray(Placed, Mesh, [&Stream](auto& Array, std::int64_t Declared, std::size_t LineBytes) {
    ReserveDeclared(Array, Declared, Stream, LineBytes);
  });
  if (!ReadInParallel(Stream, Placed)) Placed.Parse(Stream);
  ForEachDeclaredArray(Placed, Mesh, [](auto& Array, std::int64_t, std::size_t) { ReleaseUnused(Array); });
}

constexpr std::array<TKeywordAction<TASEMesh>, 12> kMeshKeywords{{
    {"*TIMEVALUE", [](TASEMesh& Mesh, TTokenStream& Stream) { Mesh.TimeValue = ReadInteger(Stream); }},
    {"*MESH_NUMVERTEX", [](TASEMesh& Mesh, TTokenStream& Stream) { Mesh.NumVertex = ReadInteger(Stream); }},
    {"*MESH_NUMFACES", [](TASEMesh& Mesh, TTokenStream& Stream) { Mesh.NumFaces = ReadInteger(Stream); }},
    {"*MESH_VERTEX_LIST", [](TASEMesh& Mesh, TTokenStream& Stream) { ParseMeshList(Mesh.VertexList, Mesh, Stream); }},
    {"*MESH_FACE_LIST", [](TASEMesh& Mesh, TTokenStream& Stream) { ParseMeshList(Mesh.FaceList, Mesh, Stream); }},
    {"*MESH_TVERTLIST", [](TASEMesh& Mesh, TTokenStream& Stream) { ParseMeshList(Mesh.TVertexList, Mesh, Stream); }},
    {"*MESH_CVERTLIST", [](TASEMesh& Mesh, TTokenStream& Stream) { ParseMeshList(Mesh.CVertexList, Mesh, Stream); }},
    {"*MESH_TFACELIST", [](TASEMesh& Mesh, TTokenStream& Stream) { ParseMeshList(Mesh.TFaceList, Mesh, Stream); }},
    {"*MESH_CFACELIST", [](TASEMesh& Mesh, TTokenStream& Stream) { ParseMeshList(Mesh.CFaceList, Mesh, Stream); }},
    {"*MESH_NUMTVERTEX", [](TASEMesh& Mesh, TTokenStream& Stream) { Mesh.NumTVertex = ReadInteger(Stream); }},
    {"*MESH_NUMCVERTEX", [](TASEMesh& Mesh, TTokenStream& Stream) { Mesh.NumCVertex = ReadInteger(Stream); }},
    {"*MESH_NORMALS", [](TASEMesh& Mesh, TTokenStream& Stream) { ParseMeshList(Mesh.Normals, Mesh, Stream); }},
}};

}  // namespace

void TNamedSlots::Name(std::int32_t Slot) {
  const auto At = static_cast<std::size_t>(Slot);
  if (Bits_.empty()) {
    if (At == InOrder_) ++InOrder_;
    if (At <= InOrder_) return;
  }
  // Out of order: from here on a bit per slot, the run in order included.
  if (Bits_.size() <= At) Bits_.resize(std::max(At + 1, InOrder_), false);
  std::fill(Bits_.begin(), Bits_.begin() + static_cast<std::ptrdiff_t>(InOrder_), true);
  InOrder_ = 0;
  Bits_[At] = true;
}

void TNamedSlots::NameAll(std::size_t Count) {
  Bits_.clear();
  InOrder_ = Count;
}

std::size_t TNamedSlots::CountBelow(std::size_t End) const {
  if (Bits_.empty()) return std::min(InOrder_, End);
  const auto Stop = Bits_.begin() + static_cast<std::ptrdiff_t>(std::min(Bits_.size(), End));
  return static_cast<std::size_t>(std::count(Bits_.begin(), Stop, true));
}

std::size_t TNamedSlots::FirstUnnamedBelow(std::size_t End) const {
  if (Bits_.empty()) return std::min(InOrder_, End);
  const auto Stop = Bits_.begin() + static_cast<std::ptrdiff_t>(std::min(Bits_.size(), End));
  return static_cast<std::size_t>(std::find(Bits_.begin(), Stop, false) - Bits_.begin());
}

void TASEMeshVertexList::Parse(TTokenStream& Stream) {
  ReadStrictList(Stream, Vertices, &Named, kVertexLine, "Invalid token in vertex list! (\"", &ReadVector);
}

void TASEMeshTVertexList::Parse(TTokenStream& Stream) {
  ReadStrictList(Stream, TVertices, &Named, kTVertexLine, "Invalid token in tvertex list! (\"", &ReadTVertex);
}

void TASEMeshCVertexList::Parse(TTokenStream& Stream) {
  ReadStrictList(Stream, CVertices, nullptr, kCVertexLine, "Invalid token in cvertex list! (\"", &ReadCVertex);
}

void TASEMeshTFaceList::Parse(TTokenStream& Stream) {
  ReadStrictList(Stream, TFaces, &Named, kTFaceLine, "Invalid token in tface list! (\"", &ReadCorners<TASETFace>);
}

void TASEMeshCFaceList::Parse(TTokenStream& Stream) {
  ReadStrictList(Stream, CFaces, nullptr, kCFaceLine, "Invalid token in cface list! (\"", &ReadCorners<TASECFace>);
}

void TASEMeshFaceList::Parse(TTokenStream& Stream) {
  TFaceLines Lines{*this};
  ReadBlock(Stream, Lines, kFaceListKeywords);
}

void TASEMeshNormals::Parse(TTokenStream& Stream) { ReadBlock(Stream, *this, kNormalsKeywords); }

void TASEMesh::Parse(TTokenStream& Stream) { ReadBlock(Stream, *this, kMeshKeywords); }

}  // namespace meshferry
