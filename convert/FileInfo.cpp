/*
 * Reads one XM, ASE, glTF or OBJ file for its facts and renders those facts as text. The extension
 * picks the format, and the constructor of TFileDescription runs that format's reader, turning an
 * exception into ReadFailure. XM, glTF and OBJ facts go whole into the summary, while an ASE
 * document stays loaded so that its objects and materials can be described on request. For ASE and
 * OBJ, what a conversion would write is found by building the XM mesh in memory and keeping its
 * counts, or the message it failed with. One template, InfoText, prints both a gathered TFileInfo
 * and a live TFileDescription, so the two texts share their wording.
 */
#include "convert/FileInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <sstream>

#include "ase/ASE.h"
#include "convert/AseToXm.h"
#include "convert/Directions.h"
#include "convert/GltfDirections.h"
#include "convert/ObjDirections.h"
#include "gltf/GltfDocument.h"
#include "obj/ObjDocument.h"
#include "obj/ObjToXm.h"
#include "numbers/NumberFormat.h"
#include "platform/FileNames.h"
#include "platform/Path.h"
#include "platform/ShownName.h"
#include "xm/XmReader.h"

namespace meshferry {

namespace {

// Points with a coordinate that is not a finite number are left out (and
// counted), so one bad vertex does not make the whole box meaningless.
class TBoundsBuilder {
 public:
  void Add(float X, float Y, float Z) {
    if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z)) {
      // Counts vertices, not coordinates: a point with two bad coordinates adds one.
      ++NotFinite_;
      return;
    }
    const std::array<float, 3> P{X, Y, Z};
    // The first finite point becomes both corners. Starting from a box of zeros would pull the
    // origin into the result, and points from 5 to 9 would give 0 to 9. With no finite point there
    // is no box at all.
    if (!Box_) Box_ = TBoundingBox{P, P};
    for (std::size_t K = 0; K < 3; ++K) {
      Box_->Min[K] = std::min(Box_->Min[K], P[K]);
      Box_->Max[K] = std::max(Box_->Max[K], P[K]);
    }
  }
  const std::optional<TBoundingBox>& Box() const { return Box_; }
  std::size_t NotFinite() const { return NotFinite_; }

 private:
  std::optional<TBoundingBox> Box_;
  std::size_t NotFinite_ = 0;
};

// Takes the first Count vertices, or as many as the vector holds when that is fewer: a count of 10
// over 8 vertices reads 8. The count may come straight from a file header, so the second bound
// keeps the loop inside the array.
template <class Vertex>
TBoundsBuilder BoundsOf(const std::vector<Vertex>& Vertices, std::size_t Count) {
  TBoundsBuilder Bounds;
  for (std::size_t I = 0; I < Count && I < Vertices.size(); ++I)
    Bounds.Add(Vertices[I].X, Vertices[I].Y, Vertices[I].Z);
  return Bounds;
}

// Adds nothing for a count of zero, so callers pass the count on without testing it.
void WarnOfNotFinite(std::size_t Count, std::vector<std::string>& Warnings) {
  if (Count)
    Warnings.push_back(std::to_string(Count) +
                       " vertex position(s) have a coordinate that is not a finite number (left out of the box)");
}

// One warning for all indices that name no vertex, with the first of them.
void WarnOfIndicesBeyond(const xmmesh& Mesh, std::vector<std::string>& Warnings) {
  // A negative count is taken as 0. Cast as it stands it would become a huge unsigned number, and
  // no index would be found beyond it.
  const auto Count = static_cast<std::size_t>(std::max(Mesh.Header.VertexCount, 0));
  std::size_t Beyond = 0, First = 0;
  for (std::size_t I = 0; I < Mesh.Indices.size(); ++I) {
    if (Mesh.Indices[I] < Count) continue;
    // The old value of Beyond is tested, so First is set once. With a vertex count of 4 and the
    // indices 0 1 2 2 5 7, Beyond ends at 2 and First at 4, and the warning says that index 4
    // names vertex 5.
    if (Beyond++ == 0) First = I;
  }
  if (Beyond == 0) return;
  Warnings.push_back(std::to_string(Beyond) + " of " + std::to_string(Mesh.Indices.size()) +
                     " indices name a vertex at or beyond the vertex count " + std::to_string(Count) +
                     " (the first: index " + std::to_string(First) + " names vertex " +
                     std::to_string(Mesh.Indices[First]) + ")");
}

// The two checks are independent and both can warn. An index count of 7 with a face count of 3
// leaves 1 index over (7 % 3), and 3 differs from the 2 whole triangles (7 / 3).
void WarnOfShapeOfIndices(const XmHeader& H, std::vector<std::string>& Warnings) {
  if (H.IndexCount % 3 != 0)
    Warnings.push_back("the index count " + std::to_string(H.IndexCount) + " is not a multiple of 3: the last " +
                       std::to_string(H.IndexCount % 3) + " index(es) form no whole triangle");
  if (H.FaceCount != H.IndexCount / 3)
    Warnings.push_back("the header's face count " + std::to_string(H.FaceCount) + " differs from the " +
                       std::to_string(H.IndexCount / 3) + " triangles of its indices");
}

// Caps a length at INT32_MAX, so a longer list shows that number instead of wrapping to a negative
// one.
std::int32_t SizeOf(std::size_t Size) { return static_cast<std::int32_t>(std::min<std::size_t>(Size, INT32_MAX)); }

// The entries of a list that a line names.
template <class List>
std::int32_t ListedOf(const List& Of, std::size_t Length) {
  return SizeOf(Of.Named.CountBelow(Length));
}

// Entry.Object must not be null, but its mesh and Entry.Group may be. An object without a mesh
// returns early with HasMesh false and its counts at 0; a mesh without one of its lists leaves
// that list's count at 0.
TAseObjectFacts DescribeObject(const TGeomObjectEntry& Entry) {
  TAseObjectFacts Facts;
  Facts.Number = Entry.Number;
  Facts.Name = Entry.Object->NodeName;
  if (Entry.Group) Facts.Group = Entry.Group->Name;
  const TASEMesh* Mesh = Entry.Object->Mesh.get();
  if (!Mesh) return Facts;
  Facts.HasMesh = true;
  Facts.DeclaredVertices = Mesh->NumVertex;
  Facts.DeclaredFaces = Mesh->NumFaces;
  Facts.DeclaredTextureVertices = Mesh->NumTVertex;
  if (Mesh->VertexList) {
    Facts.ListedVertices = ListedOf(*Mesh->VertexList, Mesh->VertexList->Vertices.size());
    Facts.Bounds = BoundsOf(Mesh->VertexList->Vertices, Mesh->VertexList->Vertices.size()).Box();
  }
  if (Mesh->FaceList) Facts.ListedFaces = ListedOf(*Mesh->FaceList, Mesh->FaceList->Faces.size());
  if (Mesh->TVertexList)
    Facts.ListedTextureVertices = ListedOf(*Mesh->TVertexList, Mesh->TVertexList->TVertices.size());
  // Follows the declared count, not the listed one: a mesh that declares 4 texture vertices and
  // lists none still counts as having them.
  Facts.HasTextureVertices = Mesh->NumTVertex != 0;
  return Facts;
}

// Empty map slots and maps without a bitmap are skipped, so a bitmap's place in the list is not
// its slot number. Sub-materials are only counted; their own maps are not looked into.
TAseMaterialFacts DescribeMaterial(const TASEMaterial& Material) {
  TAseMaterialFacts Facts{Material.Name, Material.MaterialClass, {}, Material.SubMaterials.size()};
  for (const auto& Map : Material.Maps)
    if (Map && !Map->Bitmap.empty()) Facts.Bitmaps.push_back(Map->Bitmap);
  return Facts;
}

// Runs the real build and keeps only the result's counts, so the plan follows whatever BuildXmMesh
// does. Looking up the object and building the mesh both stand inside the try: a failure of either
// becomes Plan.Failure, and Writes stays false.
TAseToXmPlan PlanAseToXm(const TASEFile& Document, const std::vector<TGeomObjectEntry>& Objects) {
  TAseToXmPlan Plan;
  try {
    const TASEGeomObject& First = Document.GeomObject(0);
    const xmmesh Mesh = BuildXmMesh(Document);
    Plan.Writes = true;
    Plan.Name = First.NodeName;
    // The plan's number counts grouped objects too, as the printed list does. If objects 0 and 1
    // stand in a group and 2 does not, Plan.Object is 2. This must name the same object as
    // GeomObject(0) above, which gives the plan its name.
    for (const TGeomObjectEntry& Entry : Objects)
      if (!Entry.Group) {
        Plan.Object = Entry.Number;
        break;
      }
    Plan.Textured = Mesh.Header.VertexStride == kTexturedStride;
    Plan.Vertices = Mesh.Header.VertexCount;
    Plan.Triangles = Mesh.Header.FaceCount;
  } catch (const std::exception& Failure) {
    Plan.Failure = Failure.what();
  }
  return Plan;
}

// The materials that stand in the list, in slot order (slots no block
// filled are not materials).
std::vector<const TASEMaterial*> ListMaterials(const TASEFile& Document) {
  std::vector<const TASEMaterial*> Materials;
  if (Document.MaterialList)
    for (const auto& Material : Document.MaterialList->Materials)
      if (Material) Materials.push_back(Material.get());
  return Materials;
}

// The facts of a document but its objects' and materials'.
TAseFacts SummarizeAse(const TASEFile& Document, const std::vector<TGeomObjectEntry>& Objects) {
  TAseFacts Facts;
  Facts.Encoding = EncodingName(Document.Encoding);
  Facts.AseToXm = PlanAseToXm(Document, Objects);
  return Facts;
}

// Reading an XM file: whole or not at all.
void DescribeXmFile(TFileInfo& Info) {
  xmmesh Mesh;
  try {
    openxm(Info.Path, Mesh);
  } catch (const std::exception& Failure) {
    Info.ReadFailure = Failure.what();
    Info.ReadFailurePlace = PlaceOf(Failure);
    return;
  }
  Info.Xm = DescribeXm(Mesh, Info.Warnings);
}

// What a conversion's first object would write, as the plan of ase2xm says it.
TAseToXmPlan PlanOfFirst(const std::vector<TMeshObjectFacts>& Objects, const std::string& NoneFailure) {
  // Only the first object decides. When it cannot be written the plan fails with its message, even
  // if a later object could be. NoneFailure is used just for an empty list.
  TAseToXmPlan Plan;
  if (Objects.empty()) {
    Plan.Failure = NoneFailure;
    return Plan;
  }
  const TMeshObjectFacts& First = Objects.front();
  Plan.Writes = First.Writes;
  Plan.Object = First.Number;
  Plan.Name = First.Name;
  Plan.Textured = First.Textured;
  Plan.Vertices = First.Vertices;
  Plan.Triangles = First.Triangles;
  Plan.Failure = First.Failure;
  return Plan;
}

// The message a conversion of a file without objects fails with.
std::string NoObjectFailure(const TChoiceWords& Words) {
  // Asks for a choice among no objects purely to catch the message it raises, so the wording stays
  // in one place and is not copied here. Should nothing be raised, the text is empty.
  try {
    ChosenNumbers({}, {}, 0, Words);
  } catch (const std::exception& Failure) {
    return Failure.what();
  }
  return {};
}

void DescribeGltfFile(TFileInfo& Info) {
  try {
    const TGltfDocument Document = TGltfDocument::Load(Info.Path);
    TGltfFacts Facts;
    Facts.Generator = Document.Generator();
    Facts.ExtensionsUsed = Document.ExtensionsUsed();
    Facts.ExtensionsRequired = Document.ExtensionsRequired();
    for (const TGltfObject& Object : Document.Objects()) {
      TMeshObjectFacts O;
      O.Number = Object.Number;
      O.Name = Object.Name;
      O.Primitives = Object.Primitives;
      // A span of one number, so each object is judged as if converted alone. A problem comes back
      // in Outcome.Problem and stays with that object, while an exception here would end the whole
      // file's description.
      const TGltfConversion Outcome = Document.Describe(std::span<const std::size_t>(&Object.Number, 1));
      O.Writes = Outcome.Writable;
      O.Failure = Outcome.Problem;
      O.Textured = Outcome.Textured;
      O.Vertices = Outcome.VertexCount;
      O.Triangles = Outcome.FaceCount;
      Facts.Objects.push_back(std::move(O));
    }
    Facts.ToXm = PlanOfFirst(Facts.Objects, NoObjectFailure(GltfChoiceWords()));
    Info.Gltf = std::move(Facts);
  } catch (const std::exception& Failure) {
    Info.ReadFailure = Failure.what();
    Info.ReadFailurePlace = PlaceOf(Failure);
  }
}

// Number is an index into Document.Objects and must be in range. The build has a try of its own,
// so an object that cannot be built records its failure and the caller goes on to the next.
TMeshObjectFacts DescribeObjObject(const TObjDocument& Document, std::size_t Number) {
  const TObjObject& Object = Document.Objects[Number];
  TMeshObjectFacts O;
  O.Number = Number;
  O.Name = Object.Name;
  O.Line = Object.Line;
  O.Positions = Object.Positions.Size();
  O.TextureCoordinates = Object.Textures.Size();
  O.Faces = Object.Faces.Size();
  try {
    const xmmesh Mesh = BuildObjXmMesh(Document, Number);
    O.Writes = true;
    O.Textured = Mesh.Header.VertexStride == kTexturedStride;
    O.Vertices = Mesh.Header.VertexCount;
    O.Triangles = Mesh.Header.FaceCount;
  } catch (const std::exception& Failure) {
    const TErrorPlace Place = PlaceOf(Failure);
    // The facts of an object have no field for a place, so a known one is put in front of the
    // message itself.
    O.Failure = Place.Known() ? PlaceText(Place) + ": " + Failure.what() : Failure.what();
  }
  return O;
}

// "2 "l" lines passed over (the first on line 7)".
std::string PassedOverText(const TObjPassedOver& Passed) {
  return std::to_string(Passed.Count) + " \"" + Passed.Statement + "\" line" + (Passed.Count == 1 ? "" : "s") +
         " passed over (the first on line " + std::to_string(Passed.FirstLine) + ")";
}

void DescribeObjFile(TFileInfo& Info, TExecutor& Executor) {
  try {
    const TObjDocument Document = LoadObjFile(Info.Path, Executor);
    TObjFacts Facts;
    Facts.Positions = static_cast<std::uint32_t>(Document.Positions.size());
    Facts.TextureCoordinates = static_cast<std::uint32_t>(Document.Textures.size());
    Facts.Normals = Document.NormalCount;
    Facts.Faces = static_cast<std::uint32_t>(Document.Faces.size());
    Facts.ObjectsByName = Document.ObjectsByName;
    for (std::size_t Number = 0; Number < Document.Objects.size(); ++Number)
      Facts.Objects.push_back(DescribeObjObject(Document, Number));
    Facts.ToXm = PlanOfFirst(Facts.Objects, NoObjectFailure(ObjChoiceWords()));
    // Reached only after all objects are described, so a file that fails earlier adds no such
    // warnings to its ReadFailure.
    for (const TObjPassedOver& Passed : Document.PassedOver) Info.Warnings.push_back(PassedOverText(Passed));
    Info.Obj = std::move(Facts);
  } catch (const std::exception& Failure) {
    Info.ReadFailure = Failure.what();
    Info.ReadFailurePlace = PlaceOf(Failure);
  }
}

}  // namespace

// to_chars writes no terminating null, so the string is cut at the pointer it returns.
// kMaxNumberText must leave room for the longest text a float can give.
std::string ShortestFloatText(float Value) {
  char Text[kMaxNumberText];
  const auto Result = std::to_chars(Text, Text + sizeof Text, Value);
  return std::string(Text, Result.ptr);
}

namespace {

// Both corners are written lowest first, as in "(0, 0, 0) to (1, 2.5, 1)".
std::string BoxText(const std::optional<TBoundingBox>& Box) {
  if (!Box) return "none (no vertices)";
  std::string Text = "(";
  for (std::size_t K = 0; K < 3; ++K) Text += (K ? ", " : "") + ShortestFloatText(Box->Min[K]);
  Text += ") to (";
  for (std::size_t K = 0; K < 3; ++K) Text += (K ? ", " : "") + ShortestFloatText(Box->Max[K]);
  return Text + ")";
}

// Shared by the layout line, the plans and the object lines, so a layout is worded alike in each.
const char* LayoutName(bool Textured) {
  return Textured ? "24-byte vertices with texture coordinates" : "16-byte vertices";
}

void XmText(std::ostream& Out, const TXmFacts& Xm) {
  const XmHeader& H = Xm.Header;
  char Format[16];
  // "0x", eight digits and the terminating null take 11 of the 16 bytes. The cast is there because
  // %X expects an unsigned int. A format of 10 prints as 0x0000000A.
  std::snprintf(Format, sizeof Format, "0x%08X", static_cast<unsigned>(H.VertexFormat));
  Out << "  header: mesh type " << H.MeshType << ", face count " << H.FaceCount << ", vertex format " << Format
      << ", vertex stride " << H.VertexStride << ", vertex count " << H.VertexCount << ", index count "
      << H.IndexCount << "\n";
  Out << "  layout: " << LayoutName(Xm.Textured) << "\n";
  // The triangles come from the index count, not from the header's face count printed above, so
  // the two lines can differ: 7 indices give 2 triangles whatever the header claims.
  Out << "  vertices: " << H.VertexCount << ", triangles: " << Xm.Triangles << "\n";
  Out << "  bounding box: " << BoxText(Xm.Bounds) << "\n";
  if (Xm.Indices)
    Out << "  indices: " << Xm.Indices->Min << " to " << Xm.Indices->Max << "\n";
  else
    Out << "  indices: none\n";
}

// An object without a mesh ends its line early and gets no bounding box line, since its counts
// would be meaningless zeros.
void ObjectText(std::ostream& Out, const TAseObjectFacts& O) {
  Out << "    " << O.Number << ": \"" << O.Name << "\"" << (O.Group ? " in group \"" + *O.Group + "\"" : "");
  if (!O.HasMesh) {
    Out << ", no mesh\n";
    return;
  }
  Out << ", vertices " << O.DeclaredVertices << " declared / " << O.ListedVertices << " listed, faces "
      << O.DeclaredFaces << " / " << O.ListedFaces << ", texture vertices " << O.DeclaredTextureVertices << " / "
      << O.ListedTextureVertices << "\n";
  Out << "       bounding box: " << BoxText(O.Bounds) << "\n";
}

// The sub-material count is left out when it is 0, and each bitmap adds its own part: "Hull"
// (Standard), bitmap "hull.bmp".
void MaterialText(std::ostream& Out, const TAseMaterialFacts& M) {
  Out << "    \"" << M.Name << "\" (" << M.Class << ")";
  if (M.SubMaterials) Out << ", " << M.SubMaterials << " sub-material(s)";
  for (const std::string& Bitmap : M.Bitmaps) Out << ", bitmap \"" << Bitmap << "\"";
  Out << "\n";
}

// Gives the same line as ToXmText does with "ase2xm" for its command. A change of wording has to
// be made in both to keep them alike.
void PlanText(std::ostream& Out, const TAseToXmPlan& Plan) {
  if (Plan.Writes)
    Out << "  ase2xm writes: object " << Plan.Object << " \"" << Plan.Name << "\", " << LayoutName(Plan.Textured)
        << ", " << Plan.Vertices << " vertices, " << Plan.Triangles << " triangles\n";
  else
    Out << "  ase2xm fails: " << Plan.Failure << "\n";
}

// An empty list prints "none", and the loop then adds nothing.
void ListText(std::ostream& Out, const char* Label, const std::vector<std::string>& Names) {
  Out << "  " << Label << ": ";
  if (Names.empty()) Out << "none";
  for (std::size_t I = 0; I < Names.size(); ++I) Out << (I ? ", " : "") << Names[I];
  Out << "\n";
}

// ", writes 24-byte vertices with texture coordinates, 4 vertices, 2
// triangles" or ", cannot be written: <why>".
void MeshObjectOutcomeText(std::ostream& Out, const TMeshObjectFacts& O) {
  // Continues a line that the caller has begun and ends it, which is why both branches start with
  // a comma and finish with a newline.
  if (O.Writes)
    Out << ", writes " << LayoutName(O.Textured) << ", " << O.Vertices << " vertices, " << O.Triangles
        << " triangles\n";
  else
    Out << ", cannot be written: " << O.Failure << "\n";
}

void ToXmText(std::ostream& Out, const char* Command, const TAseToXmPlan& Plan) {
  if (Plan.Writes)
    Out << "  " << Command << " writes: object " << Plan.Object << " \"" << Plan.Name << "\", "
        << LayoutName(Plan.Textured) << ", " << Plan.Vertices << " vertices, " << Plan.Triangles << " triangles\n";
  else
    Out << "  " << Command << " fails: " << Plan.Failure << "\n";
}

void GltfText(std::ostream& Out, const TGltfFacts& Gltf) {
  Out << "  generator: " << (Gltf.Generator.empty() ? "none" : Gltf.Generator) << "\n";
  ListText(Out, "extensions used", Gltf.ExtensionsUsed);
  ListText(Out, "extensions required", Gltf.ExtensionsRequired);
  Out << "  objects: " << Gltf.Objects.size() << "\n";
  for (const TMeshObjectFacts& O : Gltf.Objects) {
    Out << "    " << O.Number << ": \"" << O.Name << "\", " << O.Primitives << " primitive(s)";
    MeshObjectOutcomeText(Out, O);
  }
  ToXmText(Out, "gltf2xm", Gltf.ToXm);
}

void ObjText(std::ostream& Out, const TObjFacts& Obj) {
  Out << "  vertices: " << Obj.Positions << ", texture coordinates: " << Obj.TextureCoordinates
      << ", normals: " << Obj.Normals << ", faces: " << Obj.Faces << "\n";
  Out << "  objects: " << Obj.Objects.size() << (Obj.ObjectsByName ? " (by \"o\" lines)" : "") << "\n";
  for (const TMeshObjectFacts& O : Obj.Objects) {
    Out << "    " << O.Number << ": \"" << O.Name << "\"";
    if (O.Line) Out << " (line " << O.Line << ")";
    Out << ", vertices " << O.Positions << ", texture coordinates " << O.TextureCoordinates << ", faces "
        << O.Faces;
    MeshObjectOutcomeText(Out, O);
  }
  ToXmText(Out, "obj2xm", Obj.ToXm);
}

// The text of a file's facts, its objects and materials taken one at a time
// from Source (gathered facts or a description).
template <class Source>
void InfoText(std::ostream& Out, const TFileInfo& Info, const Source& Facts) {
  // Source needs ObjectCount, Object, MaterialCount and Material, which TGatheredFacts and
  // TFileDescription both have. They are called only when Info.Ase is set. An ASE file that failed
  // partway prints its failure and, below it, the objects read until then.
  Out << ShownName(Info.Path) << ": " << FormatName(Info.Format) << "\n";
  // The place as a compiler gives it, "ship.ase:12: <message>", when known.
  if (!Info.ReadFailure.empty())
    Out << "  cannot be read: "
        << (Info.ReadFailurePlace.Known() ? MessageAt(ShownName(Info.Path), Info.ReadFailurePlace, Info.ReadFailure)
                                          : Info.ReadFailure)
        << "\n";
  if (Info.Xm) XmText(Out, *Info.Xm);
  if (Info.Ase) {
    Out << "  encoding: " << Info.Ase->Encoding << "\n";
    Out << "  geometry objects: " << Facts.ObjectCount() << "\n";
    // When Source is a TFileDescription, Object returns a temporary that is gone after the
    // statement, so the facts of only one object are held at a time.
    for (std::size_t I = 0; I < Facts.ObjectCount(); ++I) ObjectText(Out, Facts.Object(I));
    Out << "  materials: " << Facts.MaterialCount() << "\n";
    for (std::size_t I = 0; I < Facts.MaterialCount(); ++I) MaterialText(Out, Facts.Material(I));
    PlanText(Out, Info.Ase->AseToXm);
  }
  if (Info.Gltf) GltfText(Out, *Info.Gltf);
  if (Info.Obj) ObjText(Out, *Info.Obj);
  for (const std::string& Warning : Info.Warnings) Out << "  warning: " << Warning << "\n";
}

// Facts gathered whole, seen as a source of objects and materials.
struct TGatheredFacts {
  // A reference, so this view must not outlive the TFileInfo it was made from. Object and Material
  // use Ase unchecked: the index must be below the matching count, which is 0 when there are no
  // ASE facts.
  const std::optional<TAseFacts>& Ase;
  std::size_t ObjectCount() const { return Ase ? Ase->Objects.size() : 0; }
  const TAseObjectFacts& Object(std::size_t Index) const { return Ase->Objects[Index]; }
  std::size_t MaterialCount() const { return Ase ? Ase->Materials.size() : 0; }
  const TAseMaterialFacts& Material(std::size_t Index) const { return Ase->Materials[Index]; }
};

}  // namespace

// Only the file name is matched, so a folder called "old.ase" has no say. The masks come from the
// table of directions, so an extension added to one of these rows is recognised here too. The
// first match wins.
TFileFormat FormatOfName(const std::string& Path) {
  const std::string Name = SplitPath(Path).Name;
  if (MatchesMask(Name, Directions()[kXmToAseRow].SourceMask)) return TFileFormat::Xm;
  if (MatchesMask(Name, Directions()[kAseToXmRow].SourceMask)) return TFileFormat::Ase;
  if (MatchesMask(Name, Directions()[kGltfToXmRow].SourceMask)) return TFileFormat::Gltf;
  if (MatchesMask(Name, Directions()[kObjToXmRow].SourceMask)) return TFileFormat::Obj;
  return TFileFormat::Unknown;
}

// The switch has no default, which lets a compiler warn when a new format is not handled. Unknown
// falls through to the return below.
const char* FormatName(TFileFormat Format) {
  switch (Format) {
    case TFileFormat::Xm:
      return "XM";
    case TFileFormat::Ase:
      return "ASE";
    case TFileFormat::Gltf:
      return "glTF";
    case TFileFormat::Obj:
      return "OBJ";
    case TFileFormat::Unknown:
      break;
  }
  return "unknown";
}

// The stride decides which vertex array is read; a stride other than the textured one means
// PlainVertices. Warnings are appended to what the caller's list already holds: positions first,
// then indices out of range, then the counts that do not fit together.
TXmFacts DescribeXm(const xmmesh& Mesh, std::vector<std::string>& Warnings) {
  TXmFacts Facts;
  Facts.Header = Mesh.Header;
  Facts.Textured = Mesh.Header.VertexStride == kTexturedStride;
  Facts.Triangles = Mesh.Header.IndexCount / 3;
  const auto Count = static_cast<std::size_t>(std::max(Mesh.Header.VertexCount, 0));
  const TBoundsBuilder Bounds =
      Facts.Textured ? BoundsOf(Mesh.TexturedVertices, Count) : BoundsOf(Mesh.PlainVertices, Count);
  Facts.Bounds = Bounds.Box();
  WarnOfNotFinite(Bounds.NotFinite(), Warnings);
  // For an empty array minmax_element returns the end iterator twice, which must not be
  // dereferenced, so Indices stays unset and prints as "none".
  if (!Mesh.Indices.empty()) {
    const auto [Low, High] = std::minmax_element(Mesh.Indices.begin(), Mesh.Indices.end());
    Facts.Indices = TIndexRange{*Low, *High};
  }
  WarnOfIndicesBeyond(Mesh, Warnings);
  WarnOfShapeOfIndices(Mesh.Header, Warnings);
  return Facts;
}

// Describes everything at once, for a document the caller has already loaded. The returned facts
// own their strings and lists, so they can outlive the document.
TAseFacts DescribeAse(const TASEFile& Document) {
  const std::vector<TGeomObjectEntry> Objects = ListGeomObjects(Document);
  TAseFacts Facts = SummarizeAse(Document, Objects);
  for (const TGeomObjectEntry& Entry : Objects) Facts.Objects.push_back(DescribeObject(Entry));
  for (const TASEMaterial* Material : ListMaterials(Document)) Facts.Materials.push_back(DescribeMaterial(*Material));
  return Facts;
}

// Materials points into Document, so the lists hold good only while Document stays alive and
// unchanged; they are made after loading ends.
struct TFileDescription::TDocument {
  TASEFile Document;
  std::vector<TGeomObjectEntry> Objects;
  std::vector<const TASEMaterial*> Materials;
};

TFileDescription::TFileDescription(const std::string& Path, TExecutor& Executor) {
  // Path and Format are set before the switch because the readers take the path from the summary.
  Summary_.Path = Path;
  Summary_.Format = FormatOfName(Path);
  switch (Summary_.Format) {
    case TFileFormat::Xm:
      DescribeXmFile(Summary_);
      break;
    case TFileFormat::Ase:
      DescribeAseFile(Executor);
      break;
    case TFileFormat::Gltf:
      DescribeGltfFile(Summary_);
      break;
    case TFileFormat::Obj:
      DescribeObjFile(Summary_, Executor);
      break;
    case TFileFormat::Unknown:
      Summary_.ReadFailure = "neither an XM (.xm) nor an ASE (.ase) file";
      break;
  }
}

// Defined here and not in the header because destroying the unique_ptr needs the complete
// TDocument, which the header only declares.
TFileDescription::~TFileDescription() = default;

// An ASE file keeps what it read before a failure.
void TFileDescription::DescribeAseFile(TExecutor& Executor) {
  // Made for ASE files alone; a null Document_ is how ObjectCount and MaterialCount know to return
  // 0 for the others.
  Document_ = std::make_unique<TDocument>();
  try {
    Document_->Document.LoadFromFile(Summary_.Path, TReadOptions{.Executor = &Executor});
  } catch (const std::exception& Failure) {
    Summary_.ReadFailure = Failure.what();
    Summary_.ReadFailurePlace = PlaceOf(Failure);
  }
  // Runs after a failed load as well, so that the objects and materials read before the failure
  // are still listed.
  Document_->Objects = ListGeomObjects(Document_->Document);
  Document_->Materials = ListMaterials(Document_->Document);
  if (Summary_.ReadFailure.empty()) {
    Summary_.Ase = SummarizeAse(Document_->Document, Document_->Objects);
    // What ase2xm would warn of, it would write without a word here.
    if (Summary_.Ase->AseToXm.Writes)
      for (std::string& Fault : WrittenFaults(Document_->Document, {})) Summary_.Warnings.push_back(std::move(Fault));
  } else {
    // No build is tried on a document read in part: the plan keeps Writes false and takes the read
    // failure as its reason. Ase is set all the same, since InfoText prints objects and materials
    // only when it is.
    Summary_.Ase = TAseFacts{EncodingName(Document_->Document.Encoding), {}, {}, {}};
    Summary_.Ase->AseToXm.Failure = Summary_.ReadFailure;
  }
}

std::size_t TFileDescription::ObjectCount() const { return Document_ ? Document_->Objects.size() : 0; }

// Index must be below ObjectCount(). Each call describes the object anew and walks its vertices
// for the box, so keep the result if it is needed twice.
TAseObjectFacts TFileDescription::Object(std::size_t Index) const { return DescribeObject(Document_->Objects[Index]); }

std::size_t TFileDescription::MaterialCount() const { return Document_ ? Document_->Materials.size() : 0; }

TAseMaterialFacts TFileDescription::Material(std::size_t Index) const {
  return DescribeMaterial(*Document_->Materials[Index]);
}

// The summary is copied, since File and its document end with this function. The loops then fill
// the two lists the summary leaves empty; without ASE facts there is nothing to add.
TFileInfo DescribeFile(const std::string& Path, TExecutor& Executor) {
  const TFileDescription File(Path, Executor);
  TFileInfo Info = File.Summary();
  if (Info.Ase) {
    for (std::size_t I = 0; I < File.ObjectCount(); ++I) Info.Ase->Objects.push_back(File.Object(I));
    for (std::size_t I = 0; I < File.MaterialCount(); ++I) Info.Ase->Materials.push_back(File.Material(I));
  }
  return Info;
}

std::string FileInfoText(const TFileInfo& Info) {
  std::ostringstream Out;
  InfoText(Out, Info, TGatheredFacts{Info.Ase});
  std::string Text = Out.str();
  // Drops the last newline. InfoText always writes at least the line with the name and format, so
  // the text is never empty here, as pop_back requires.
  Text.pop_back();
  return Text;
}

// Passes File itself as the source, so its objects are described while they are being written, and
// the last newline stays.
void WriteFileInfoText(std::ostream& Out, const TFileDescription& File) { InfoText(Out, File.Summary(), File); }

}  // namespace meshferry
