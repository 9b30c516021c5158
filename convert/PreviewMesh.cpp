/*
 * Turns a model file into triangles for a picture, choosing a reader by the format FormatOfName
 * gives for its name. The ASE, glTF and OBJ readers first load the document and record its objects
 * and the chosen ones, then attempt the conversion to an XM mesh; when that raises, they gather
 * raw geometry and keep the reason as the refusal. Converted meshes pass through ShownMeshOf.
 * Errors a reader lets out end in ReadPreview, which turns them into the failure text.
 */
#include "convert/PreviewMesh.h"

#include <algorithm>
#include <exception>

#include "ase/ASE.h"
#include "ase/AseWriter.h"
#include "convert/AseToXm.h"
#include "convert/FileInfo.h"
#include "convert/GltfDirections.h"
#include "convert/ObjDirections.h"
#include "gltf/GltfDocument.h"
#include "obj/ObjToXm.h"
#include "platform/Error.h"
#include "xm/XmReader.h"

namespace meshferry {

namespace {

template <class TVertex>
void TakePositions(const std::vector<TVertex>& Vertices, std::size_t Count, TShownMesh& Shown) {
  // Count comes from the file's header and may promise more vertices than were stored; the smaller
  // number wins.
  Count = std::min(Count, Vertices.size());
  Shown.Positions.reserve(Count);
  for (std::size_t I = 0; I < Count; ++I) Shown.Positions.push_back({Vertices[I].X, Vertices[I].Y, Vertices[I].Z});
}

// Positions must be filled before this is called, since a triangle with a corner outside them is
// dropped silently. The 64-bit parameters let negative and large corners arrive unwrapped, so the
// range test sees their real values.
void AddTriangle(TShownMesh& Shown, std::int64_t A, std::int64_t B, std::int64_t C) {
  const auto Inside = [&Shown](std::int64_t V) { return V >= 0 && std::size_t(V) < Shown.Positions.size(); };
  if (Inside(A) && Inside(B) && Inside(C))
    Shown.Triangles.push_back({std::uint32_t(A), std::uint32_t(B), std::uint32_t(C)});
}

// --- The geometry as read, for a mesh the conversion refuses.

// An ASE object's vertices and faces as they stand; a corner outside the
// list drops its face.
void AppendAseGeometry(const TASEMesh& Mesh, TShownMesh& Shown) {
  if (!Mesh.VertexList) return;
  // Corners count from the object's own first vertex, so they are shifted past the objects
  // appended before: with 8 positions present, corner 1 becomes 9. Negative corners have to be
  // rejected before the shift, or -1 would become 7, a vertex of the previous object.
  const std::int64_t Offset = std::int64_t(Shown.Positions.size());
  for (const TASEVector& P : Mesh.VertexList->Vertices) Shown.Positions.push_back({P.X, P.Y, P.Z});
  if (!Mesh.FaceList) return;
  const std::size_t Faces = std::min(std::size_t(std::max(Mesh.NumFaces, 0)), Mesh.FaceList->Faces.size());
  for (std::size_t J = 0; J < Faces; ++J) {
    const TASEFace& F = Mesh.FaceList->Faces[J];
    // The vertices of this object are the last ones: a corner beyond them
    // is beyond the mesh.
    if (std::min({F.A, F.B, F.C}) < 0) continue;
    AddTriangle(Shown, Offset + F.A, Offset + F.B, Offset + F.C);
  }
}

// An OBJ object's faces cut as fans: the shape of a convex polygon, and
// near enough for a concave one in a picture.
void AppendObjGeometry(const TObjDocument& Document, const TObjRange& Faces, TShownMesh& Shown) {
  for (std::uint32_t J = Faces.Begin; J < Faces.End; ++J) {
    const TObjFace& Face = Document.Faces[J];
    const TObjCorner* Corners = Document.Corners.data() + Face.FirstCorner;
    // Corners 0 to 4 give (0,1,2), (0,2,3) and (0,3,4); a face with fewer than three corners gives
    // nothing.
    for (std::uint32_t K = 2; K < Face.CornerCount; ++K)
      AddTriangle(Shown, Corners[0].Position, Corners[K - 1].Position, Corners[K].Position);
  }
}

// --- One reader each: the objects, the converted mesh and the fallback.

void ReadXm(const std::string& Path, TPreviewContent& Content) {
  xmmesh Mesh;
  openxm(Path, Mesh);
  Content.Mesh = ShownMeshOf(Mesh);
}

void ReadAse(const std::string& Path, const TObjectChoice& Choice, TExecutor& Executor, TPreviewContent& Content) {
  TASEFile Document;
  Document.LoadFromFile(Path, TReadOptions{.Executor = &Executor});
  // Axis, objects and chosen numbers are set outside the try, so they are still there when the
  // conversion is refused.
  Content.Up = UpAxisOf(Document);
  Content.Objects = AseChoosables(Document);
  const std::vector<TGeomObjectEntry> Chosen = ChosenObjects(Document, Choice);
  for (const TGeomObjectEntry& Entry : Chosen) Content.Shown.push_back(Entry.Number);
  try {
    Content.Mesh = ShownMeshOf(BuildXmMesh(Document, Choice));
  } catch (const Error& Refused) {
    Content.Refusal = Refused.what();
    for (const TGeomObjectEntry& Entry : Chosen)
      if (Entry.Object->Mesh) AppendAseGeometry(*Entry.Object->Mesh, Content.Mesh);
  }
}

// A fault of the file raises from the geometry as it did from the
// conversion, and becomes the failure alone; geometry too large to read
// leaves the mesh's place to its reason, the conversion's beside it.
void ReadGltf(const std::string& Path, const TObjectChoice& Choice, TPreviewContent& Content) {
  const TGltfDocument Document = TGltfDocument::Load(Path);
  Content.Objects = GltfChoosables(Document);
  Content.Shown = ChosenNumbers(Content.Objects, Choice, 0, GltfChoiceWords());
  try {
    Content.Mesh = ShownMeshOf(Document.BuildXmMesh(Content.Shown));
  } catch (const Error& Refused) {
    const std::string Reason = Refused.what();
    try {
      TGltfGeometry Geometry = Document.ReadGeometry(Content.Shown);
      Content.Mesh = {std::move(Geometry.Positions), std::move(Geometry.TexCoords), std::move(Geometry.Triangles)};
    } catch (const TGltfGeometryTooLarge& TooLarge) {
      Content.Failure = TooLarge.what();
    }
    // Set only once the geometry has been dealt with: any other error from ReadGeometry leaves
    // before this line, so the failure stands without a refusal.
    Content.Refusal = Reason;
  }
}

void ReadObj(const std::string& Path, const TObjectChoice& Choice, TExecutor& Executor, TPreviewContent& Content) {
  const TObjDocument Document = LoadObjFile(Path, Executor);
  Content.Objects = ObjChoosables(Document);
  Content.Shown = ChosenNumbers(Content.Objects, Choice, 0, ObjChoiceWords());
  const bool Merged = Choice.Kind == TObjectChoice::TKind::Merge;
  try {
    Content.Mesh =
        ShownMeshOf(Merged ? BuildMergedObjXmMesh(Document) : BuildObjXmMesh(Document, Content.Shown.front()));
  } catch (const std::exception& Refused) {
    Content.Refusal = Refused.what();
    // Corners index the positions of the whole document, so all of them are copied even when one
    // object is shown; they must be in place before the faces, which are checked against them.
    Content.Mesh.Positions = Document.Positions;
    if (Merged)
      AppendObjGeometry(Document, {0, std::uint32_t(Document.Faces.size())}, Content.Mesh);
    else
      AppendObjGeometry(Document, Document.Objects[Content.Shown.front()].Faces, Content.Mesh);
  }
}

}  // namespace

TShownMesh ShownMeshOf(const xmmesh& Mesh) {
  TShownMesh Shown;
  // A negative count is taken as zero, as the cast alone would make it huge.
  const std::size_t Count = std::size_t(std::max(Mesh.Header.VertexCount, 0));
  if (Mesh.Header.VertexStride == kTexturedStride) {
    TakePositions(Mesh.TexturedVertices, Count, Shown);
    Shown.TexCoords.reserve(Shown.Positions.size());
    // Bounded by the positions actually taken, which keeps one pair per position and stays inside
    // the vertex list.
    for (std::size_t I = 0; I < Shown.Positions.size(); ++I)
      Shown.TexCoords.push_back({Mesh.TexturedVertices[I].U, Mesh.TexturedVertices[I].V});
  } else {
    TakePositions(Mesh.PlainVertices, Count, Shown);
  }
  Shown.Triangles.reserve(Mesh.Indices.size() / 3);
  // An incomplete last group is ignored: 7 indices give two triangles.
  for (std::size_t I = 0; I + 2 < Mesh.Indices.size(); I += 3)
    AddTriangle(Shown, Mesh.Indices[I], Mesh.Indices[I + 1], Mesh.Indices[I + 2]);
  return Shown;
}

TUpAxis UpAxisOf(const TASEFile& Document) {
  // The comment's whole text must match; a scene without it counts as Z up.
  for (const auto& Comment : Document.Comments)
    if (Comment->Text == kXmToAseComment) return TUpAxis::Y;
  return TUpAxis::Z;
}

TPreviewContent ReadPreview(const std::string& Path, const TObjectChoice& Choice, TExecutor& Executor) {
  TPreviewContent Content;
  try {
    switch (FormatOfName(Path)) {
      case TFileFormat::Xm:
        ReadXm(Path, Content);
        break;
      case TFileFormat::Ase:
        ReadAse(Path, Choice, Executor, Content);
        break;
      case TFileFormat::Gltf:
        ReadGltf(Path, Choice, Content);
        break;
      case TFileFormat::Obj:
        ReadObj(Path, Choice, Executor, Content);
        break;
      case TFileFormat::Unknown:
        throw Error("\"" + Path + "\" is neither an XM (.xm) nor an ASE (.ase) file");
    }
  } catch (const std::exception& Failure) {
    // Drops whatever a reader had stored in the mesh before failing; objects and axis already
    // recorded remain.
    Content.Mesh = {};
    Content.Failure = Failure.what();
  }
  // Nothing to show: the reason stands in the mesh's place.
  if (Content.Failure.empty() && Content.Mesh.Triangles.empty() && !Content.Refusal.empty()) {
    // Positions without triangles count as nothing to show. A file that converts to an empty mesh
    // has no refusal, so both texts stay empty.
    Content.Failure = Content.Refusal;
    Content.Refusal.clear();
  }
  return Content;
}

}  // namespace meshferry
