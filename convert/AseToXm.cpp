#include "convert/AseToXm.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "convert/ObjectChoice.h"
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

// The lists a textured mesh is built from, checked to reach their counts.
struct TTexturedLists {
  const TASEMeshFaceList& Faces;
  const TASEMeshTFaceList& TFaces;
  const TASEMeshVertexList& Vertices;
  const TASEMeshTVertexList& TVertices;
};

// Face J into Xm, every corner checked: each slot its texture-face corner
// names gets that texture vertex's U, V and the position of the geometric
// vertex at the same corner of the same face.
void StoreTexturedFace(xmmesh& Xm, std::int32_t J, const TTexturedLists& Lists, std::int32_t NumTVertex) {
  const TASETFace& T = Lists.TFaces.TFaces[static_cast<std::size_t>(J)];
  const TASEFace& F = Lists.Faces.Faces[static_cast<std::size_t>(J)];
  const std::uint16_t Slots[3] = {CornerIndex(T.A, J, kTFaceList), CornerIndex(T.B, J, kTFaceList),
                                  CornerIndex(T.C, J, kTFaceList)};
  const std::uint16_t Positions[3] = {CornerIndex(F.A, J, kFaceList), CornerIndex(F.B, J, kFaceList),
                                      CornerIndex(F.C, J, kFaceList)};
  for (std::size_t K = 0; K < 3; ++K) {
    // The slot names an output vertex, so it must lie below the declared
    // count (which the texture vertex list has been checked to reach).
    if (Slots[K] >= Xm.TexturedVertices.size())
      throw Error("texture face " + std::to_string(J) + " names texture vertex " + std::to_string(Slots[K]) +
                  ", but *MESH_NUMTVERTEX is " + std::to_string(NumTVertex));
    RequireInList(Positions[K], Lists.Vertices.Vertices.size(), J, kFaceList, kVertexList);
    const TASETVertex& UV = Lists.TVertices.TVertices[Slots[K]];
    const TASEVector& P = Lists.Vertices.Vertices[Positions[K]];
    Xm.TexturedVertices[Slots[K]] = {P.X, P.Y, P.Z, kWrittenAttrib, UV.U, UV.V};
  }
  StoreFaceIndices(Xm, std::size_t(J), Slots);
}

// The faces in order, later corners winning. A face whose six corners are
// all plain indices inside their lists (nearly every face of every file)
// is stored straight; any other goes through StoreTexturedFace, which takes
// negative corners as their bit pattern and raises what a wrong one is,
// so the result and the first error are the same as checking every face.
void StoreTexturedFaces(xmmesh& Xm, std::int32_t NumFaces, const TTexturedLists& Lists, std::int32_t NumTVertex) {
  const auto Inside = [](std::size_t Length) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(Length, std::size_t{1} << 16));
  };
  const std::uint32_t SlotEnd = Inside(Xm.TexturedVertices.size());
  const std::uint32_t PositionEnd = Inside(Lists.Vertices.Vertices.size());
  // Plain pointers in locals: the stores of the attribute bytes may alias
  // anything, and would make the compiler load every array's address anew.
  const TASEFace* Faces = Lists.Faces.Faces.data();
  const TASETFace* TFaces = Lists.TFaces.TFaces.data();
  const TASEVector* Vertices = Lists.Vertices.Vertices.data();
  const TASETVertex* TVertices = Lists.TVertices.TVertices.data();
  XmTexturedVertex* Records = Xm.TexturedVertices.data();
  std::uint16_t* Indices = Xm.Indices.data();
  for (std::int32_t J = 0; J < NumFaces; ++J) {
    const TASETFace& T = TFaces[J];
    const TASEFace& F = Faces[J];
    const std::uint32_t Slots[3] = {std::uint32_t(T.A), std::uint32_t(T.B), std::uint32_t(T.C)};
    const std::uint32_t Positions[3] = {std::uint32_t(F.A), std::uint32_t(F.B), std::uint32_t(F.C)};
    if ((Slots[0] >= SlotEnd) | (Slots[1] >= SlotEnd) | (Slots[2] >= SlotEnd) | (Positions[0] >= PositionEnd) |
        (Positions[1] >= PositionEnd) | (Positions[2] >= PositionEnd)) {
      StoreTexturedFace(Xm, J, Lists, NumTVertex);
      continue;
    }
    for (std::size_t K = 0; K < 3; ++K) {
      const TASETVertex& UV = TVertices[Slots[K]];
      const TASEVector& P = Vertices[Positions[K]];
      Records[Slots[K]] = {P.X, P.Y, P.Z, kWrittenAttrib, UV.U, UV.V};
      Indices[3 * std::size_t(J) + K] = static_cast<std::uint16_t>(Slots[K]);
    }
  }
}

// One output vertex per texture vertex (StoreTexturedFaces); slots no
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
  // Required in this order, which decides the message when several are missing.
  const TTexturedLists Lists{Require(Mesh.FaceList, kFaceList), Require(Mesh.TFaceList, kTFaceList),
                             Require(Mesh.VertexList, kVertexList), TVertices};
  RequireEntries(Lists.Faces.Faces.size(), Mesh.NumFaces, "*MESH_NUMFACES", kFaceList);
  RequireEntries(Lists.TFaces.TFaces.size(), Mesh.NumFaces, "*MESH_NUMFACES", kTFaceList);
  Xm.TexturedVertices.resize(static_cast<std::size_t>(Mesh.NumTVertex));
  Xm.Indices.resize(3 * static_cast<std::size_t>(Mesh.NumFaces));
  StoreTexturedFaces(Xm, Mesh.NumFaces, Lists, Mesh.NumTVertex);
  return Xm;
}

xmmesh BuildObjectMesh(const TASEMesh& Mesh) {
  return Mesh.NumTVertex != 0 ? BuildTextured(Mesh) : BuildPlain(Mesh);
}

// --- The file's faults that a build writes as they stand.

// "1 of the 98 faces written has no *MESH_FACE line (the first: face 20)
// and was written as zeros".
std::string UnnamedText(std::size_t Missing, std::size_t Written, std::size_t First, const char* Noun,
                        const std::string& Nouns, std::string_view Line) {
  const bool One = Missing == 1;
  return std::to_string(Missing) + " of the " + std::to_string(Written) + " " + Nouns + " " + (One ? "has" : "have") +
         " no " + std::string(Line) + " line (the first: " + Noun + " " + std::to_string(First) + ") and " +
         (One ? "was" : "were") + " written as zeros";
}

// The slots below Written of a list that no line names.
void FindUnnamed(const TNamedSlots& Named, std::size_t Written, const char* Noun, const char* Nouns,
                 std::string_view Line, std::vector<std::string>& Faults) {
  const std::size_t Missing = Written - Named.CountBelow(Written);
  if (Missing > 0)
    Faults.push_back(
        UnnamedText(Missing, Written, Named.FirstUnnamedBelow(Written), Noun, std::string(Nouns) + " written", Line));
}

// The same for the vertices a textured mesh takes its positions from: those
// the faces' corners name, each counted once.
void FindUnnamedCorners(const TASEMeshVertexList& Vertices, const TASEMeshFaceList& Faces, std::int32_t NumFaces,
                        std::vector<std::string>& Faults) {
  const std::size_t Length = Vertices.Vertices.size();
  if (Vertices.Named.CountBelow(Length) == Length) return;  // nearly every file
  std::vector<bool> Used(Length);
  for (std::int32_t J = 0; J < NumFaces; ++J) {
    const TASEFace& F = Faces.Faces[static_cast<std::size_t>(J)];
    for (std::int32_t Corner : {F.A, F.B, F.C}) {
      const std::uint16_t Slot = CornerIndex(Corner, J, kFaceList);
      if (Slot < Length) Used[Slot] = true;
    }
  }
  std::size_t Missing = 0, First = Length;
  for (std::size_t Slot = 0; Slot < Length; ++Slot) {
    if (!Used[Slot] || Vertices.Named.Has(Slot)) continue;
    First = std::min(First, Slot);
    ++Missing;
  }
  if (Missing > 0)
    Faults.push_back(UnnamedText(Missing, static_cast<std::size_t>(std::count(Used.begin(), Used.end(), true)), First,
                                 "vertex", "vertices the faces name", "*MESH_VERTEX"));
}

// 16-byte faces keep corners beyond the vertices written: an XM file of
// such faces, converted to ASE and back, stays the same file.
void FindCornersBeyond(const TASEMeshFaceList& Faces, std::int32_t NumFaces, std::int32_t NumVertex,
                       std::vector<std::string>& Faults) {
  std::size_t Beyond = 0;
  std::int32_t First = 0, Named = 0;
  for (std::int32_t J = 0; J < NumFaces; ++J) {
    const TASEFace& F = Faces.Faces[static_cast<std::size_t>(J)];
    for (std::int32_t Corner : {F.A, F.B, F.C}) {
      const std::uint16_t Index = CornerIndex(Corner, J, kFaceList);
      if (Index < NumVertex) continue;
      if (Beyond++ == 0) First = J, Named = Index;
      break;
    }
  }
  if (Beyond == 0) return;
  Faults.push_back(std::to_string(Beyond) + " of the " + std::to_string(NumFaces) + " faces written " +
                   (Beyond == 1 ? "names" : "name") + " a vertex beyond the " + std::to_string(NumVertex) +
                   " vertices written (the first: face " + std::to_string(First) + " names vertex " +
                   std::to_string(Named) + ")");
}

// What the build of Mesh (BuildObjectMesh) writes of its faults, in the
// order of the lists it reads.
void FindMeshFaults(const TASEMesh& Mesh, std::vector<std::string>& Faults) {
  const auto Written = [](std::int32_t Count, std::size_t Length) {
    return std::min(static_cast<std::size_t>(std::max(Count, 0)), Length);
  };
  const TASEMeshFaceList* Faces = Mesh.FaceList.get();
  const std::int32_t NumFaces = Faces ? static_cast<std::int32_t>(Written(Mesh.NumFaces, Faces->Faces.size())) : 0;
  if (Mesh.NumTVertex == 0) {
    if (const TASEMeshVertexList* Vertices = Mesh.VertexList.get())
      FindUnnamed(Vertices->Named, Written(Mesh.NumVertex, Vertices->Vertices.size()), "vertex", "vertices",
                  "*MESH_VERTEX", Faults);
    if (NumFaces == 0) return;
    FindUnnamed(Faces->Named, static_cast<std::size_t>(NumFaces), "face", "faces", "*MESH_FACE", Faults);
    FindCornersBeyond(*Faces, NumFaces, std::max(Mesh.NumVertex, 0), Faults);
    return;
  }
  const TASEMeshVertexList* Vertices = Mesh.VertexList.get();
  const TASEMeshTFaceList* TFaces = Mesh.TFaceList.get();
  if (NumFaces > 0 && Vertices) FindUnnamedCorners(*Vertices, *Faces, NumFaces, Faults);
  if (NumFaces > 0)
    FindUnnamed(Faces->Named, static_cast<std::size_t>(NumFaces), "face", "faces", "*MESH_FACE", Faults);
  if (const TASEMeshTVertexList* TVertices = Mesh.TVertexList.get())
    FindUnnamed(TVertices->Named, Written(Mesh.NumTVertex, TVertices->TVertices.size()), "texture vertex",
                "texture vertices", "*MESH_TVERT", Faults);
  if (NumFaces > 0 && TFaces)
    FindUnnamed(TFaces->Named, Written(NumFaces, TFaces->TFaces.size()), "texture face", "texture faces", "*MESH_TFACE",
                Faults);
}

// --- Choosing the objects.

// "geometry object 1 "Crate"".
std::string ObjectLabel(const TGeomObjectEntry& Entry) {
  return ChoosableLabel({Entry.Number, Entry.Object->NodeName, {}}, {"geometry object", "scene", {}});
}

std::string Capitalised(std::string Text) {
  if (!Text.empty()) Text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Text[0])));
  return Text;
}

// The scene's objects as the shared chooser lists them, and its words.
std::vector<TChoosable> Choosables(const std::vector<TGeomObjectEntry>& Entries) {
  std::vector<TChoosable> Objects;
  Objects.reserve(Entries.size());
  for (const TGeomObjectEntry& Entry : Entries)
    Objects.push_back({Entry.Number, Entry.Object->NodeName, Entry.Group ? Entry.Group->Name : std::string()});
  return Objects;
}

TChoiceWords AseWords(const TASEFile& Document) { return {"geometry object", "scene", WhereGeomObjectsAre(Document)}; }

const TGeomObjectEntry& EntryOf(const std::vector<TGeomObjectEntry>& Entries, const TASEGeomObject& Object) {
  return *std::find_if(Entries.begin(), Entries.end(),
                       [&Object](const TGeomObjectEntry& Entry) { return Entry.Object == &Object; });
}

// One chosen object's mesh; its failures say which object they are about.
xmmesh BuildChosen(const TGeomObjectEntry& Entry) {
  if (!Entry.Object->Mesh) throw Error(Capitalised(ObjectLabel(Entry)) + " has no *MESH block");
  try {
    return BuildObjectMesh(*Entry.Object->Mesh);
  } catch (const Error& Failure) {
    throw Error(Capitalised(ObjectLabel(Entry)) + ": " + Failure.what());
  }
}

void AppendVertices(xmmesh& Merged, const xmmesh& Part, bool Textured) {
  if (!Textured) {
    Merged.PlainVertices.insert(Merged.PlainVertices.end(), Part.PlainVertices.begin(), Part.PlainVertices.end());
  } else if (Part.Header.VertexStride == kTexturedStride) {
    Merged.TexturedVertices.insert(Merged.TexturedVertices.end(), Part.TexturedVertices.begin(),
                                   Part.TexturedVertices.end());
  } else {
    // An object without texture coordinates gets U and V 0.
    for (const XmPlainVertex& P : Part.PlainVertices)
      Merged.TexturedVertices.push_back({P.X, P.Y, P.Z, P.Attrib, 0, 0});
  }
}

// The objects' meshes one after the other: vertices appended, each object's
// indices moved past the vertices before it. One textured object makes the
// whole mesh textured.
xmmesh BuildMerged(const std::vector<TGeomObjectEntry>& Chosen) {
  std::vector<xmmesh> Parts;
  for (const TGeomObjectEntry& Entry : Chosen) Parts.push_back(BuildChosen(Entry));
  const bool Textured = std::any_of(Parts.begin(), Parts.end(),
                                    [](const xmmesh& Part) { return Part.Header.VertexStride == kTexturedStride; });
  std::int64_t Vertices = 0, Faces = 0;
  for (const xmmesh& Part : Parts) {
    Vertices += Part.Header.VertexCount;
    Faces += Part.Header.FaceCount;
  }
  if (3 * Faces > std::numeric_limits<std::int32_t>::max() || Vertices > std::numeric_limits<std::int32_t>::max())
    throw Error("The merged mesh has " + std::to_string(Vertices) + " vertices and " + std::to_string(Faces) +
                " faces, more than an XM header can count");
  xmmesh Merged;
  Merged.Header = WrittenHeader(Textured, static_cast<std::int32_t>(Vertices), static_cast<std::int32_t>(Faces));
  if (Textured)
    Merged.TexturedVertices.reserve(static_cast<std::size_t>(Vertices));
  else
    Merged.PlainVertices.reserve(static_cast<std::size_t>(Vertices));
  Merged.Indices.reserve(3 * static_cast<std::size_t>(Faces));
  std::int64_t Offset = 0;
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    AppendVertices(Merged, Parts[I], Textured);
    for (std::size_t K = 0; K < Parts[I].Indices.size(); ++K) {
      const std::int64_t Corner = Offset + Parts[I].Indices[K];
      if (Corner > 65535)
        throw Error("face " + std::to_string(K / 3) + " of " + ObjectLabel(Chosen[I]) + " has corner " +
                    std::to_string(Corner) + " in the merged mesh, which a 16-bit XM index cannot hold");
      Merged.Indices.push_back(static_cast<std::uint16_t>(Corner));
    }
    Offset += Parts[I].Header.VertexCount;
  }
  return Merged;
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
  TLoadedAse(const std::string& Path, TRecordHome Home, const TJobOptions& Options)
      : Scope_(Home == TRecordHome::ProcessWide),
        Document_(Home == TRecordHome::ProcessWide ? *CurrentDocument : Owned_),
        Choice_(Options.Object) {
    Document_.LoadFromFile(Path, TReadOptions{.Executor = Options.Executor, .Progress = Options.Progress});
    // An object the user named must be there before the file counts as loaded.
    if (Choice_.Kind != TObjectChoice::TKind::FirstTopLevel) ChosenObjects(Document_, Choice_);
  }
  std::unique_ptr<TAtomicOutputFile> Make(const TOutputPath& Path) const override {
    return MakeXmFile(Path, BuildXmMesh(Document_, Choice_));
  }
  std::string LeftOut() const override { return LeftOutObjects(Document_, Choice_); }
  std::vector<std::string> Faults() const override { return WrittenFaults(Document_, Choice_); }

 private:
  TCurrentDocumentScope Scope_;
  TASEFile Owned_;
  TASEFile& Document_;
  TObjectChoice Choice_;
};

}  // namespace

std::vector<TChoosable> AseChoosables(const TASEFile& Document) { return Choosables(ListGeomObjects(Document)); }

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

std::vector<TGeomObjectEntry> ChosenObjects(const TASEFile& Document, const TObjectChoice& Choice) {
  std::vector<TGeomObjectEntry> All = ListGeomObjects(Document);
  // Only the default needs the first top-level object, which raises when there is none.
  const std::size_t First =
      Choice.Kind == TObjectChoice::TKind::FirstTopLevel ? EntryOf(All, Document.GeomObject(0)).Number : 0;
  std::vector<TGeomObjectEntry> Chosen;
  for (std::size_t Number : ChosenNumbers(Choosables(All), Choice, First, AseWords(Document)))
    Chosen.push_back(All[Number]);
  return Chosen;
}

xmmesh BuildXmMesh(const TASEFile& Document, const TObjectChoice& Choice) {
  if (Choice.Kind == TObjectChoice::TKind::FirstTopLevel) return BuildXmMesh(Document);
  const std::vector<TGeomObjectEntry> Chosen = ChosenObjects(Document, Choice);
  try {
    return Choice.Kind == TObjectChoice::TKind::Merge ? BuildMerged(Chosen) : BuildChosen(Chosen.front());
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
}

std::string LeftOutObjects(const TASEFile& Document, const TObjectChoice& Choice) {
  if (Choice.Kind != TObjectChoice::TKind::FirstTopLevel) return {};
  const std::vector<TGeomObjectEntry> All = ListGeomObjects(Document);
  if (All.size() <= 1 || Document.GeomObjects.empty()) return {};
  return LeftOutText(Choosables(All), Choice, EntryOf(All, Document.GeomObject(0)).Number, AseWords(Document));
}

std::vector<std::string> WrittenFaults(const TASEFile& Document, const TObjectChoice& Choice) {
  std::vector<std::string> Faults;
  if (Choice.Kind == TObjectChoice::TKind::FirstTopLevel) {
    const TASEGeomObject& Object = Document.GeomObject(0);
    if (Object.Mesh) FindMeshFaults(*Object.Mesh, Faults);
    return Faults;
  }
  for (const TGeomObjectEntry& Entry : ChosenObjects(Document, Choice)) {
    if (!Entry.Object->Mesh) continue;
    std::vector<std::string> OfObject;
    FindMeshFaults(*Entry.Object->Mesh, OfObject);
    for (const std::string& Fault : OfObject) Faults.push_back(Capitalised(ObjectLabel(Entry)) + ": " + Fault);
  }
  return Faults;
}

bool SaveasXMfile(const std::string& Path, TJobHost& Host) {
  return SaveAfterAsking(Path, Host, [&](const TReplaceQuestion& Question) {
    return WriteXmFile(Path, BuildXmMesh(*CurrentDocument), Question);
  });
}

std::unique_ptr<TLoadedSource> LoadAseSource(const std::string& Path, TRecordHome Home,
                                             const TJobOptions& Options) {
  return std::make_unique<TLoadedAse>(Path, Home, Options);
}

void ConvertAseToXm(const std::string& SourceFolder, const std::string& FileName,
                    const std::string& TargetFolder, TJobHost& Host) {
  RunJob(Directions()[kAseToXmRow], SourceFolder, FileName, TargetFolder, Host, TRecordHome::ProcessWide);
}

}  // namespace meshferry
