#include "convert/AseToXm.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "xm/XmWriter.h"

namespace meshferry {

std::unique_ptr<TASEFile> CurrentDocument;

namespace {

// What a list is called in messages, with the keyword of its block.
struct TListName {
  const char* Noun;     // "vertex", "texture vertex", ...
  const char* Keyword;  // "*MESH_VERTEX_LIST", ...
};

constexpr TListName kVertexList{"vertex", "*MESH_VERTEX_LIST"};
constexpr TListName kFaceList{"face", "*MESH_FACE_LIST"};
constexpr TListName kTVertexList{"texture vertex", "*MESH_TVERTLIST"};
constexpr TListName kTFaceList{"texture face", "*MESH_TFACELIST"};

template <class List>
const List& Require(const std::unique_ptr<List>& Field, TListName Name) {
  if (!Field) throw Error(std::string("The mesh has no ") + Name.Keyword + " block, but it is needed to write the XM file");
  return *Field;
}

void RequireCount(std::int32_t Count, const char* Keyword) {
  if (Count < 0) throw Error(std::string(Keyword) + " is " + std::to_string(Count) + "; a count cannot be negative");
}

// The declared count must not reach beyond the list it counts.
void RequireEntries(std::size_t Length, std::int32_t Count, const char* Keyword, TListName Name) {
  if (static_cast<std::size_t>(Count) > Length)
    throw Error(std::string(Keyword) + " is " + std::to_string(Count) + ", but the " + Name.Noun + " list has " +
                std::to_string(Length) + " entries");
}

// A corner number as a 16-bit XM index. Older converters wrote indices of
// 32768 and above as negative numbers; those are taken as their bit pattern.
std::uint16_t CornerIndex(std::int32_t Corner, std::int32_t Face, TListName Of) {
  if (Corner < -32768 || Corner > 65535)
    throw Error(std::string(Of.Noun) + " " + std::to_string(Face) + " has corner " + std::to_string(Corner) +
                ", which a 16-bit XM index cannot hold");
  return static_cast<std::uint16_t>(Corner < 0 ? Corner + 65536 : Corner);
}

void RequireInList(std::uint16_t Index, std::size_t Length, std::int32_t Face, TListName Of, TListName Names) {
  if (Index >= Length)
    throw Error(std::string(Of.Noun) + " " + std::to_string(Face) + " names " + Names.Noun + " " +
                std::to_string(Index) + ", but the " + Names.Noun + " list has " + std::to_string(Length) + " entries");
}

void StoreFaceIndices(xmmesh& Xm, std::size_t Face, const std::uint16_t (&Corners)[3]) {
  for (std::size_t K = 0; K < 3; ++K) Xm.Indices[3 * Face + K] = Corners[K];
}

// Checked before anything is sized, so a hostile count cannot ask for memory.
xmmesh BuildPlain(const TASEMesh& Mesh) {
  RequireCount(Mesh.NumVertex, "*MESH_NUMVERTEX");
  RequireCount(Mesh.NumFaces, "*MESH_NUMFACES");
  const TASEMeshVertexList* Vertices = nullptr;
  const TASEMeshFaceList* Faces = nullptr;
  if (Mesh.NumVertex > 0) {
    Vertices = &Require(Mesh.VertexList, kVertexList);
    RequireEntries(Vertices->Vertices.size(), Mesh.NumVertex, "*MESH_NUMVERTEX", kVertexList);
  }
  if (Mesh.NumFaces > 0) {
    Faces = &Require(Mesh.FaceList, kFaceList);
    RequireEntries(Faces->Faces.size(), Mesh.NumFaces, "*MESH_NUMFACES", kFaceList);
  }
  xmmesh Xm;
  Xm.Header = WrittenHeader(false, Mesh.NumVertex, Mesh.NumFaces);
  Xm.PlainVertices.resize(static_cast<std::size_t>(Mesh.NumVertex));
  for (std::size_t I = 0; I < Xm.PlainVertices.size(); ++I) {
    const TASEVector& P = Vertices->Vertices[I];
    Xm.PlainVertices[I] = {P.X, P.Y, P.Z, kWrittenAttrib};
  }
  Xm.Indices.resize(3 * static_cast<std::size_t>(Mesh.NumFaces));
  for (std::int32_t J = 0; J < Mesh.NumFaces; ++J) {
    const TASEFace& F = Faces->Faces[static_cast<std::size_t>(J)];
    StoreFaceIndices(Xm, std::size_t(J),
                     {CornerIndex(F.A, J, kFaceList), CornerIndex(F.B, J, kFaceList), CornerIndex(F.C, J, kFaceList)});
  }
  return Xm;
}

// One output vertex per texture vertex: each slot a texture-face corner
// names gets that texture vertex's U, V and the position of the geometric
// vertex at the same corner of the same face. Later corners win; slots no
// corner names stay all zero.
xmmesh BuildTextured(const TASEMesh& Mesh) {
  RequireCount(Mesh.NumTVertex, "*MESH_NUMTVERTEX");
  RequireCount(Mesh.NumFaces, "*MESH_NUMFACES");
  // A declared count beyond the list would only write zero records (one
  // line could ask for gigabytes of them).
  const TASEMeshTVertexList& TVertices = Require(Mesh.TVertexList, kTVertexList);
  RequireEntries(TVertices.TVertices.size(), Mesh.NumTVertex, "*MESH_NUMTVERTEX", kTVertexList);
  xmmesh Xm;
  Xm.Header = WrittenHeader(true, Mesh.NumTVertex, Mesh.NumFaces);
  if (Mesh.NumFaces == 0) {
    Xm.TexturedVertices.resize(static_cast<std::size_t>(Mesh.NumTVertex));
    return Xm;
  }
  const TASEMeshFaceList& Faces = Require(Mesh.FaceList, kFaceList);
  const TASEMeshTFaceList& TFaces = Require(Mesh.TFaceList, kTFaceList);
  const TASEMeshVertexList& Vertices = Require(Mesh.VertexList, kVertexList);
  RequireEntries(Faces.Faces.size(), Mesh.NumFaces, "*MESH_NUMFACES", kFaceList);
  RequireEntries(TFaces.TFaces.size(), Mesh.NumFaces, "*MESH_NUMFACES", kTFaceList);
  Xm.TexturedVertices.resize(static_cast<std::size_t>(Mesh.NumTVertex));
  Xm.Indices.resize(3 * static_cast<std::size_t>(Mesh.NumFaces));
  for (std::int32_t J = 0; J < Mesh.NumFaces; ++J) {
    const TASETFace& T = TFaces.TFaces[static_cast<std::size_t>(J)];
    const TASEFace& F = Faces.Faces[static_cast<std::size_t>(J)];
    const std::uint16_t Slots[3] = {CornerIndex(T.A, J, kTFaceList), CornerIndex(T.B, J, kTFaceList),
                                    CornerIndex(T.C, J, kTFaceList)};
    const std::uint16_t Positions[3] = {CornerIndex(F.A, J, kFaceList), CornerIndex(F.B, J, kFaceList),
                                        CornerIndex(F.C, J, kFaceList)};
    for (std::size_t K = 0; K < 3; ++K) {
      // The slot names an output vertex, so it must lie below the declared
      // count (which the texture vertex list has been checked to reach).
      if (Slots[K] >= Xm.TexturedVertices.size())
        throw Error("texture face " + std::to_string(J) + " names texture vertex " + std::to_string(Slots[K]) +
                    ", but *MESH_NUMTVERTEX is " + std::to_string(Mesh.NumTVertex));
      RequireInList(Positions[K], Vertices.Vertices.size(), J, kFaceList, kVertexList);
      const TASETVertex& UV = TVertices.TVertices[Slots[K]];
      const TASEVector& P = Vertices.Vertices[Positions[K]];
      Xm.TexturedVertices[Slots[K]] = {P.X, P.Y, P.Z, kWrittenAttrib, UV.U, UV.V};
    }
    StoreFaceIndices(Xm, std::size_t(J), Slots);
  }
  return Xm;
}

// Holds a fresh CurrentDocument for as long as it lives, when Active; also
// when a failure ends the job.
class TCurrentDocumentScope {
 public:
  explicit TCurrentDocumentScope(bool Active) : Active_(Active) {
    if (Active_) CurrentDocument = std::make_unique<TASEFile>();
  }
  ~TCurrentDocumentScope() {
    if (Active_) CurrentDocument.reset();
  }
  TCurrentDocumentScope(const TCurrentDocumentScope&) = delete;
  TCurrentDocumentScope& operator=(const TCurrentDocumentScope&) = delete;

 private:
  bool Active_;
};

// The document of one job: CurrentDocument from the job's start to its end,
// or a document of the job's own.
class TLoadedAse final : public TLoadedSource {
 public:
  TLoadedAse(const std::string& Path, TRecordHome Home)
      : Scope_(Home == TRecordHome::ProcessWide),
        Document_(Home == TRecordHome::ProcessWide ? *CurrentDocument : Owned_) {
    Document_.LoadFromFile(Path);
  }
  std::unique_ptr<TAtomicOutputFile> Make(const std::string& Path) const override {
    return MakeXmFile(Path, BuildXmMesh(Document_));
  }

 private:
  TCurrentDocumentScope Scope_;
  TASEFile Owned_;
  TASEFile& Document_;
};

}  // namespace

xmmesh BuildXmMesh(const TASEFile& Document) {
  const TASEGeomObject& Object = Document.GeomObject(0);
  if (!Object.Mesh) throw Error("The first geometry object has no *MESH block");
  const TASEMesh& Mesh = *Object.Mesh;
  try {
    return Mesh.NumTVertex != 0 ? BuildTextured(Mesh) : BuildPlain(Mesh);
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
}

bool SaveasXMfile(const std::string& Path, TJobHost& Host) {
  return SaveAfterAsking(Path, Host, [&](const TReplaceQuestion& Question) {
    return WriteXmFile(Path, BuildXmMesh(*CurrentDocument), Question);
  });
}

std::unique_ptr<TLoadedSource> LoadAseSource(const std::string& Path, TRecordHome Home) {
  return std::make_unique<TLoadedAse>(Path, Home);
}

void ConvertAseToXm(const std::string& SourceFolder, const std::string& FileName,
                    const std::string& TargetFolder, TJobHost& Host) {
  RunJob(Directions()[kAseToXmRow], SourceFolder, FileName, TargetFolder, Host, TRecordHome::ProcessWide);
}

}  // namespace meshferry
