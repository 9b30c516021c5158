/*
 * Builds one mesh from a scope, which is either one object's ranges or the whole document's. Build
 * first settles whether the vertices are textured and whether the file's lists can serve as they
 * stand; by that answer it readies a vertex table with TakeLists or PrepareSearch, and then asks
 * the same table for Listed or Find, never a mix. It walks the faces in file order, turning
 * corners into 16-bit indices and passing polygons of more than three corners through a cutter.
 * Vertices and header come last, because Find may add vertices until the last face.
 */
#include "obj/ObjToXm.h"

#include <algorithm>
#include <limits>
#include <new>

#include "obj/ObjError.h"
#include "obj/Triangulate.h"
#include "platform/Error.h"

namespace meshferry {

namespace {

// Indices are 16-bit, so the last vertex that can be named is 65535. The narrowing casts in Find
// and Listed rely on this limit.
constexpr std::size_t kMostVertices = 65536;
// 2147483647 / 3 gives 715827882, so three indices for each triangle, 2147483646, still fit a
// signed 32-bit count.
constexpr std::uint64_t kMostTriangles = std::numeric_limits<std::int32_t>::max() / 3;

// What one mesh is made of: the faces, and the lines that its part of the
// file holds.
struct TScope {
  std::string Label;  // "object 2 \"Rock\"", "the merged mesh"
  // Half-open ranges of numbers that count from 0 through the whole document, not from the start
  // of the object.
  TObjRange Positions, Textures, Faces;
};

// Texture lines in the scope are enough, even if no face names them. Without any, the corners are
// searched, since a face may name a coordinate that stands outside the scope.
bool IsTextured(const TObjDocument& Document, const TScope& Scope) {
  if (Scope.Textures.Size() > 0) return true;
  for (std::uint32_t F = Scope.Faces.Begin; F < Scope.Faces.End; ++F) {
    const TObjFace& Face = Document.Faces[F];
    for (std::uint32_t C = 0; C < Face.CornerCount; ++C)
      if (Document.Corners[Face.FirstCorner + C].Texture != TObjCorner::kNoTexture) return true;
  }
  return false;
}

// Whether the faces name only the scope's own positions, each with the
// texture coordinate of the same number (for a textured mesh, whose lists
// must then be the same lines): then the lists are the XM vertices as they
// stand.
bool KeepsListOrder(const TObjDocument& Document, const TScope& Scope, bool Textured) {
  // Both kinds are numbered through the whole document, so the ranges themselves must match:
  // positions 8 to 12 with textures 8 to 12 pass, but with textures 6 to 10 no number would mean
  // the same vertex in both lists.
  if (Textured && (Scope.Textures.Begin != Scope.Positions.Begin || Scope.Textures.End != Scope.Positions.End))
    return false;
  for (std::uint32_t F = Scope.Faces.Begin; F < Scope.Faces.End; ++F) {
    const TObjFace& Face = Document.Faces[F];
    for (std::uint32_t C = 0; C < Face.CornerCount; ++C) {
      const TObjCorner& Corner = Document.Corners[Face.FirstCorner + C];
      if (!Scope.Positions.Contains(Corner.Position)) return false;
      if (Textured && Corner.Texture != Corner.Position) return false;
    }
  }
  // A scope without faces also ends here, and so keeps its listed vertices.
  return true;
}

// The XM vertices of a mesh as they are made, and the numbers of the pairs
// that made them.
class TVertexTable {
 public:
  // Keeps references, so the document and the scope must outlive the table.
  TVertexTable(const TObjDocument& Document, const TScope& Scope, bool Textured)
      : Document_(Document), Scope_(Scope), Textured_(Textured) {}

  // Every position of the scope with the texture coordinate of its number.
  void TakeLists() {
    // The line reported is that of the first position over the limit, the 65537th of the scope.
    const std::uint32_t Count = Scope_.Positions.Size();
    if (Count > kMostVertices)
      throw TObjLineError(Document_.PositionLines[Scope_.Positions.Begin + kMostVertices], TooMany());
    // Adding in list order makes the vertex number equal to the position's offset in the scope,
    // which Listed counts on. NextSame_ is not filled here, so Find cannot follow.
    for (std::uint32_t I = Scope_.Positions.Begin; I < Scope_.Positions.End; ++I)
      Add({static_cast<std::int32_t>(I), Textured_ ? static_cast<std::int32_t>(I) : TObjCorner::kNoTexture});
  }

  // Gets ready to find the pairs of the scope's faces.
  void PrepareSearch() {
    // Worked in 64 bits so that the size below cannot overflow; a Highest still at -1 means that
    // there were no corners. The heads cover only the span of positions named: faces naming 5000
    // to 5007 need 8 heads, however long the file is.
    std::int64_t Lowest = std::numeric_limits<std::int64_t>::max(), Highest = -1;
    ForEachCorner([&](const TObjCorner& Corner) {
      Lowest = std::min<std::int64_t>(Lowest, Corner.Position);
      Highest = std::max<std::int64_t>(Highest, Corner.Position);
    });
    if (Highest < 0) return;
    Lowest_ = static_cast<std::uint32_t>(Lowest);
    First_.assign(static_cast<std::size_t>(Highest - Lowest + 1), kNone);
  }

  // The XM index of the corner's pair, a new vertex when it is new.
  std::uint16_t Find(const TObjCorner& Corner, std::uint32_t Line) {
    // The corner must be one that PrepareSearch saw, or it falls outside First_. The reference
    // stays good through the additions below, as they grow only Pairs_ and NextSame_.
    std::uint32_t& Head = First_[static_cast<std::uint32_t>(Corner.Position) - Lowest_];
    // Walks the vertices already made from this position, newest first. If position 7 came with
    // textures 3 and then 4 as vertices 0 and 1, the head is 1, NextSame_[1] is 0 and NextSame_[0]
    // is kNone.
    for (std::uint32_t I = Head; I != kNone; I = NextSame_[I])
      if (Pairs_[I].Texture == Corner.Texture) return static_cast<std::uint16_t>(I);
    // Checked only after the search, so a full table still finds its old pairs.
    if (Pairs_.size() == kMostVertices) throw TObjLineError(Line, TooMany());
    const auto Index = static_cast<std::uint32_t>(Pairs_.size());
    Add(Corner);
    // Must grow together with Pairs_, as one vertex number indexes both.
    NextSame_.push_back(Head);
    Head = Index;
    return static_cast<std::uint16_t>(Index);
  }

  // Checks nothing: KeepsListOrder has shown the position to be in the scope, and TakeLists that
  // the offset fits 16 bits. With a scope that begins at 100, position 103 is vertex 3.
  std::uint16_t Listed(const TObjCorner& Corner) const {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(Corner.Position) - Scope_.Positions.Begin);
  }

  // Fills only the list that suits the stride, in vertex number order, and leaves the other empty.
  void Into(xmmesh& Mesh) const {
    if (Textured_)
      for (const TObjCorner& Pair : Pairs_) {
        const auto& P = Document_.Positions[static_cast<std::size_t>(Pair.Position)];
        std::array<float, 2> UV{0, 0};
        if (Pair.Texture != TObjCorner::kNoTexture) UV = Document_.Textures[static_cast<std::size_t>(Pair.Texture)];
        Mesh.TexturedVertices.push_back({P[0], P[1], P[2], kWrittenAttrib, UV[0], UV[1]});
      }
    else
      for (const TObjCorner& Pair : Pairs_) {
        const auto& P = Document_.Positions[static_cast<std::size_t>(Pair.Position)];
        Mesh.PlainVertices.push_back({P[0], P[1], P[2], kWrittenAttrib});
      }
  }

  std::size_t Count() const { return Pairs_.size(); }

  template <class Visit>
  void ForEachCorner(const Visit& Visitor) const {
    for (std::uint32_t F = Scope_.Faces.Begin; F < Scope_.Faces.End; ++F) {
      const TObjFace& Face = Document_.Faces[F];
      for (std::uint32_t C = 0; C < Face.CornerCount; ++C) Visitor(Document_.Corners[Face.FirstCorner + C]);
    }
  }

 private:
  // Cannot clash with a vertex number, as those stay below kMostVertices.
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  std::string TooMany() const {
    return Scope_.Label + " needs more than " + std::to_string(kMostVertices) + " vertices here; an XM file holds at most " +
           std::to_string(kMostVertices);
  }

  void Add(const TObjCorner& Pair) { Pairs_.push_back(Pair); }

  const TObjDocument& Document_;
  const TScope& Scope_;
  bool Textured_;
  // The place of a pair in this list is its XM vertex number.
  std::vector<TObjCorner> Pairs_;
  // For each vertex, the one made before it from the same position, or kNone.
  std::vector<std::uint32_t> NextSame_;
  // For each position, counted from Lowest_, the newest vertex made from it, or kNone.
  std::vector<std::uint32_t> First_;
  std::uint32_t Lowest_ = 0;
};

// The triangles of the scope's faces, as corner numbers within each face.
class TFaceCutter {
 public:
  // One budget of steps serves all the faces cut by this object, so many costly faces together can
  // use it up, not just a single one.
  TFaceCutter(const TObjDocument& Document, std::uint64_t Corners)
      : Document_(Document),
        StepsLeft_(kTriangulationBaseSteps + kTriangulationStepsPerCorner * static_cast<std::int64_t>(Corners)),
        Corners_(Corners) {}

  // A polygon of more than three corners: a triangle is its own cut.
  const std::vector<std::uint32_t>& Cut(const TObjFace& Face) {
    // Triangulate appends, so the last face's triangles must go first. The list returned is
    // therefore good only until the next call.
    Triangles_.clear();
    Points_.clear();
    for (std::uint32_t C = 0; C < Face.CornerCount; ++C)
      Points_.push_back(Document_.Positions[static_cast<std::size_t>(Document_.Corners[Face.FirstCorner + C].Position)]);
    // Only clipping a concave face takes from StepsLeft_; a convex one is fanned for nothing.
    switch (Triangulate(Points_, Triangles_, StepsLeft_)) {
      case TTriangulation::Cut: break;
      case TTriangulation::TooManyConcaveCorners:
        throw TObjLineError(Face.Line, "a face of " + std::to_string(Face.CornerCount) +
                                           " corners that is not convex; concave faces of at most " +
                                           std::to_string(kMostConcaveCorners) + " corners are cut into triangles");
      case TTriangulation::OutOfSteps:
        throw TObjLineError(Face.Line, "a face of " + std::to_string(Face.CornerCount) +
                                           " corners that is not convex asks for more work to cut into triangles "
                                           "than a file of this size could need (its faces have " +
                                           std::to_string(Corners_) + " corners)");
    }
    return Triangles_;
  }

 private:
  const TObjDocument& Document_;
  std::int64_t StepsLeft_;
  std::uint64_t Corners_;
  std::vector<std::array<float, 3>> Points_;
  std::vector<std::uint32_t> Triangles_;
};

xmmesh Build(const TObjDocument& Document, const TScope& Scope) {
  const bool Textured = IsTextured(Document, Scope);
  const bool Listed = KeepsListOrder(Document, Scope, Textured);
  TVertexTable Vertices(Document, Scope, Textured);
  if (Listed)
    Vertices.TakeLists();
  else
    Vertices.PrepareSearch();
  xmmesh Mesh;
  std::uint64_t CornerCount = 0;
  for (std::uint32_t F = Scope.Faces.Begin; F < Scope.Faces.End; ++F) CornerCount += Document.Faces[F].CornerCount;
  // Three indices for each corner but two of a face: the index list is made
  // in its final size, not in the regrowths that would hold twice as much.
  const std::uint64_t IndexCount = 3 * (CornerCount - 2 * std::uint64_t{Scope.Faces.Size()});
  // A quad and a triangle have 7 corners, giving 3 * (7 - 4) = 9 indices. Past the limit nothing
  // is reserved, so that the loop can report the face's line instead of failing on a huge
  // allocation.
  if (IndexCount <= 3 * kMostTriangles) Mesh.Indices.reserve(static_cast<std::size_t>(IndexCount));
  TFaceCutter Cutter(Document, CornerCount);
  std::uint64_t Triangles = 0;
  std::vector<std::uint16_t> Corners;
  for (std::uint32_t F = Scope.Faces.Begin; F < Scope.Faces.End; ++F) {
    const TObjFace& Face = Document.Faces[F];
    Corners.clear();
    for (std::uint32_t C = 0; C < Face.CornerCount; ++C) {
      const TObjCorner& Corner = Document.Corners[Face.FirstCorner + C];
      Corners.push_back(Listed ? Vertices.Listed(Corner) : Vertices.Find(Corner, Face.Line));
    }
    // Fan and ear clipping both make two triangles fewer than corners, so this count agrees with
    // the indices. Each face must have at least three corners. Counting before the cut spares the
    // work on a face that passes the limit.
    Triangles += Face.CornerCount - 2;
    if (Triangles > kMostTriangles)
      throw TObjLineError(Face.Line, Scope.Label + " needs more than " + std::to_string(kMostTriangles) +
                                         " triangles here; an XM header counts at most " +
                                         std::to_string(kMostTriangles));
    // The cutter answers with places in the face, which Corners turns into vertex numbers: for
    // corners 4 5 6 7, the fan 0 1 2, 0 2 3 becomes 4 5 6, 4 6 7.
    if (Face.CornerCount == 3)
      Mesh.Indices.insert(Mesh.Indices.end(), Corners.begin(), Corners.end());
    else
      for (std::uint32_t Corner : Cutter.Cut(Face)) Mesh.Indices.push_back(Corners[Corner]);
  }
  Vertices.Into(Mesh);
  Mesh.Header = WrittenHeader(Textured, static_cast<std::int32_t>(Vertices.Count()), static_cast<std::int32_t>(Triangles));
  return Mesh;
}

// Only a failed allocation is reworded; line errors pass through unchanged.
xmmesh BuildGuarded(const TObjDocument& Document, const TScope& Scope) {
  try {
    return Build(Document, Scope);
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
}

std::uint32_t Length(std::size_t Size) { return static_cast<std::uint32_t>(Size); }

}  // namespace

std::string ObjObjectLabel(const TObjDocument& Document, std::size_t Number) {
  return "object " + std::to_string(Number) + " \"" + Document.Objects[Number].Name + "\"";
}

xmmesh BuildObjXmMesh(const TObjDocument& Document, std::size_t Number) {
  // The checked access comes before ObjObjectLabel, which indexes without a check.
  const TObjObject& Object = Document.Objects.at(Number);
  return BuildGuarded(Document, {ObjObjectLabel(Document, Number), Object.Positions, Object.Textures, Object.Faces});
}

// All ranges begin at 0, so a textured file can keep its list order only if it has as many texture
// coordinates as positions.
xmmesh BuildMergedObjXmMesh(const TObjDocument& Document) {
  return BuildGuarded(Document, {"the merged mesh", {0, Length(Document.Positions.size())},
                                 {0, Length(Document.Textures.size())}, {0, Length(Document.Faces.size())}});
}

}  // namespace meshferry
