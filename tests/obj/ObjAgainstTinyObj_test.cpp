// The reader against tinyobjloader on valid files: the same positions,
// texture coordinates, faces and objects, and the triangles of the XM mesh
// those of a fan over tinyobjloader's polygons (all convex here: the cutting
// of concave ones is tested on its own). The numbers are multiples of 1/64,
// which any reader reads exactly.

#include <tiny_obj_loader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>

#include "ObjScanCompare.h"
#include "obj/ObjDocument.h"
#include "obj/ObjToXm.h"

namespace meshferry {
namespace {

struct TTinyResult {
  tinyobj::attrib_t Attrib;
  std::vector<tinyobj::shape_t> Shapes;
};

TTinyResult LoadWithTinyObj(const std::string& Text) {
  std::istringstream In(Text);
  TTinyResult Result;
  std::vector<tinyobj::material_t> Materials;
  std::string Warnings, Errors;
  EXPECT_TRUE(tinyobj::LoadObj(&Result.Attrib, &Result.Shapes, &Materials, &Warnings, &Errors, &In, nullptr,
                               /*triangulate=*/false, /*default_vcols_fallback=*/false))
      << Errors;
  return Result;
}

struct TTinyCorner {
  std::array<float, 3> Position;
  std::array<float, 2> Texture;  // as XM holds it
};

TTinyCorner CornerOf(const TTinyResult& Tiny, const tinyobj::index_t& Index) {
  TTinyCorner Corner{};
  const auto V = static_cast<std::size_t>(Index.vertex_index);
  Corner.Position = {Tiny.Attrib.vertices[3 * V], Tiny.Attrib.vertices[3 * V + 1], Tiny.Attrib.vertices[3 * V + 2]};
  if (Index.texcoord_index >= 0) {
    const auto T = static_cast<std::size_t>(Index.texcoord_index);
    Corner.Texture = {Tiny.Attrib.texcoords[2 * T], float(1.0 - double(Tiny.Attrib.texcoords[2 * T + 1]))};
  }
  return Corner;
}

// Compares everything both readers give; ObjectsToo when the file's parts
// are all of one kind and all have faces, where both make the same objects.
void ExpectSameAsTinyObj(const std::string& Text, bool ObjectsToo) {
  const TTinyResult Tiny = LoadWithTinyObj(Text);
  const TObjDocument Document = testing::ReadBothWays(Text);

  ASSERT_EQ(3 * Document.Positions.size(), Tiny.Attrib.vertices.size());
  for (std::size_t I = 0; I < Document.Positions.size(); ++I)
    for (std::size_t K = 0; K < 3; ++K) ASSERT_EQ(Document.Positions[I][K], Tiny.Attrib.vertices[3 * I + K]) << I;
  ASSERT_EQ(2 * Document.Textures.size(), Tiny.Attrib.texcoords.size());
  for (std::size_t I = 0; I < Document.Textures.size(); ++I) {
    ASSERT_EQ(Document.Textures[I][0], Tiny.Attrib.texcoords[2 * I]) << I;
    ASSERT_EQ(Document.Textures[I][1], float(1.0 - double(Tiny.Attrib.texcoords[2 * I + 1]))) << I;
  }
  ASSERT_EQ(3 * Document.NormalCount, Tiny.Attrib.normals.size());

  // The polygons, in file order, and the fan over each.
  std::vector<TTinyCorner> Fan;
  std::size_t Face = 0;
  bool AnyTexture = !Document.Textures.empty();
  for (const tinyobj::shape_t& Shape : Tiny.Shapes) {
    std::size_t Next = 0;
    for (unsigned char Count : Shape.mesh.num_face_vertices) {
      ASSERT_LT(Face, Document.Faces.size());
      const TObjFace& Ours = Document.Faces[Face++];
      ASSERT_EQ(Ours.CornerCount, Count);
      for (std::size_t C = 0; C < Count; ++C) {
        const tinyobj::index_t& Index = Shape.mesh.indices[Next + C];
        const TObjCorner& Corner = Document.Corners[Ours.FirstCorner + C];
        ASSERT_EQ(Corner.Position, Index.vertex_index);
        ASSERT_EQ(Corner.Texture, Index.texcoord_index);
        AnyTexture |= Index.texcoord_index >= 0;
      }
      for (std::size_t C = 1; C + 1 < Count; ++C)
        for (std::size_t K : {std::size_t{0}, C, C + 1}) Fan.push_back(CornerOf(Tiny, Shape.mesh.indices[Next + K]));
      Next += Count;
    }
  }
  ASSERT_EQ(Face, Document.Faces.size());

  const xmmesh Mesh = BuildMergedObjXmMesh(Document);
  ASSERT_EQ(Mesh.Header.VertexStride, AnyTexture ? kTexturedStride : kPlainStride);
  ASSERT_EQ(Mesh.Indices.size(), Fan.size());
  for (std::size_t I = 0; I < Fan.size(); ++I) {
    const std::uint16_t Index = Mesh.Indices[I];
    if (AnyTexture) {
      const XmTexturedVertex& V = Mesh.TexturedVertices.at(Index);
      ASSERT_EQ((std::array<float, 3>{V.X, V.Y, V.Z}), Fan[I].Position) << "corner " << I;
      ASSERT_EQ((std::array<float, 2>{V.U, V.V}), Fan[I].Texture) << "corner " << I;
    } else {
      const XmPlainVertex& V = Mesh.PlainVertices.at(Index);
      ASSERT_EQ((std::array<float, 3>{V.X, V.Y, V.Z}), Fan[I].Position) << "corner " << I;
    }
  }

  if (!ObjectsToo) return;
  ASSERT_EQ(Document.Objects.size(), Tiny.Shapes.size());
  for (std::size_t I = 0; I < Tiny.Shapes.size(); ++I) {
    EXPECT_EQ(Document.Objects[I].Name, Tiny.Shapes[I].name);
    EXPECT_EQ(Document.Objects[I].Faces.Size(), Tiny.Shapes[I].mesh.num_face_vertices.size());
  }
}

TEST(ObjAgainstTinyObj, SmallFilesOfEachFeature) {
  const std::string Square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
  const std::string Uv = "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
  struct TCase {
    const char* Name;
    std::string Text;
    bool ObjectsToo;
  };
  const TCase Cases[] = {
      {"triangle", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true},
      {"quad", Square + "f 1 2 3 4\n", true},
      {"textured quad", Square + Uv + "f 1/1 2/2 3/3 4/4\n", true},
      {"normals", Square + Uv + "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1//1 3//1 4//1\n", true},
      {"relative", Square + Uv + "f -4/-4 -3/-3 -2/-2 -1/-1\n", true},
      {"hexagon", "v 2 0 0\nv 1 1.75 0\nv -1 1.75 0\nv -2 0 0\nv -1 -1.75 0\nv 1 -1.75 0\nf 1 2 3 4 5 6\n", true},
      {"tilted pentagon", "v 0 0 0\nv 1 0 1\nv 1.5 1 1.5\nv 0.5 2 0.5\nv -0.5 1 -0.5\nf 1 2 3 4 5\n", true},
      {"objects", "o first\n" + Square + "f 1 2 3\no second\nv 5 5 5\nf -1 1 2\nf 2 3 -1\n", true},
      {"groups", "g left\n" + Square + "f 1 2 3\ng right\nf 1 3 4\n", true},
      {"before the first object", Square + "f 1 2 3\no later\nf 1 3 4\n", true},
      {"weights, colours, w", "v 0 0 0 1\nv 1 0 0 0.5 0.25 0.75\nv 0 1 0\nvt 0.5\nvt 0.25 0.5 1\nf 1/1 2/2 3/1\n", true},
      {"smoothing, comments, blanks", "# head\n\n" + Square + "s 1\n   \n# x\nf 1 2 3\ns off\nf 1 3 4\n", true},
      {"CRLF and tabs", "v\t0 0 0\r\nv 1\t0 0\r\nv 0 1 0\r\nf 1\t2 3\r\n", true},
      {"vertices after faces", Square + "f 1 2 3\nv 9 9 9\nf 5 1 2\n", true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ExpectSameAsTinyObj(Case.Text, Case.ObjectsToo);
  }
}

// A random valid file: positions, texture coordinates and normals in
// multiples of 1/64, triangles over any positions, convex polygons over
// positions made for them, corners of every form, numbers from the start
// and back from the end, parts of "o" or "g" lines.
class TRandomObj {
 public:
  explicit TRandomObj(unsigned Seed) : Random_(Seed) {}

  std::string Make(bool& ObjectsToo) {
    const unsigned Parts = Random_() % 3;  // none, "o", "g"
    ObjectsToo = true;
    Text_.clear();
    Positions_ = Textures_ = Normals_ = 0;
    const int Statements = 20 + int(Random_() % 200);
    bool FaceInPart = false;
    for (int I = 0; I < Statements; ++I) {
      switch (Random_() % 10) {
        case 0:
        case 1: Position(); break;
        case 2: Texture(); break;
        case 3: Normal(); break;
        case 4:
          if (Parts != 0 && FaceInPart) {
            Text_ += (Parts == 1 ? "o " : "g ") + Name() + "\n";
            FaceInPart = false;
          }
          break;
        case 5: Text_ += Random_() % 2 ? "# note\n" : Random_() % 2 ? "s 1\n" : "\n"; break;
        case 6: FaceInPart |= Polygon(); break;
        default: FaceInPart |= Triangle(); break;
      }
    }
    // A part without a face: tinyobjloader keeps no shape for it either, but
    // the objects differ when no part has a face.
    if (!FaceInPart && Parts != 0) ObjectsToo = false;
    return Text_;
  }

 private:
  // Multiples of 1/64 have short decimals, written out whole.
  static std::string Exact(double Value) {
    std::ostringstream Out;
    Out << std::setprecision(12) << Value;
    return Out.str();
  }
  std::string Number() { return Exact((int(Random_() % 4001) - 2000) / 64.0); }
  std::string Name() { return "part" + std::to_string(Random_() % 1000); }
  void Position() {
    Text_ += "v " + Number() + " " + Number() + " " + Number() + "\n";
    ++Positions_;
  }
  void Texture() {
    Text_ += "vt " + Number() + " " + Number() + "\n";
    ++Textures_;
  }
  void Normal() {
    Text_ += "vn " + Number() + " " + Number() + " " + Number() + "\n";
    ++Normals_;
  }

  // A number naming element Index (from 0) of a list of Count, from the
  // start or back from the end.
  std::string Reference(unsigned Index, unsigned Count) {
    return std::to_string(Random_() % 3 == 0 ? int(Index) - int(Count) : int(Index) + 1);
  }

  // The corners of a face in one form, over the given positions.
  void Face(const std::vector<unsigned>& Positions) {
    const unsigned Form = Random_() % 4;  // v, v/vt, v//vn, v/vt/vn
    const bool WithTexture = (Form == 1 || Form == 3) && Textures_ > 0;
    const bool WithNormal = (Form == 2 || Form == 3) && Normals_ > 0;
    Text_ += "f";
    for (unsigned P : Positions) {
      Text_ += " " + Reference(P, Positions_);
      if (WithTexture || WithNormal) Text_ += "/";
      if (WithTexture) Text_ += Reference(unsigned(Random_() % Textures_), Textures_);
      if (WithNormal) Text_ += "/" + Reference(unsigned(Random_() % Normals_), Normals_);
    }
    Text_ += "\n";
  }

  bool Triangle() {
    if (Positions_ == 0) return false;
    Face({unsigned(Random_() % Positions_), unsigned(Random_() % Positions_), unsigned(Random_() % Positions_)});
    return true;
  }

  // A regular polygon of 4 to 8 corners in a random plane, on the grid of
  // 1/64, large enough that the grid leaves it convex.
  bool Polygon() {
    const unsigned Count = 4 + unsigned(Random_() % 5);
    const double Tilt = double(Random_() % 100) / 30, Radius = 8 + double(Random_() % 32);
    std::vector<unsigned> Corners;
    for (unsigned I = 0; I < Count; ++I) {
      const double Angle = 6.283185307179586 * I / Count;
      const double X = Radius * std::cos(Angle), Y = Radius * std::sin(Angle);
      const auto Grid = [](double Value) { return Exact(std::round(Value * 64) / 64); };
      Text_ += "v " + Grid(X) + " " + Grid(Y * std::cos(Tilt)) + " " + Grid(Y * std::sin(Tilt)) + "\n";
      Corners.push_back(Positions_++);
    }
    Face(Corners);
    return true;
  }

  std::mt19937 Random_;
  std::string Text_;
  unsigned Positions_ = 0, Textures_ = 0, Normals_ = 0;
};

TEST(ObjAgainstTinyObj, RandomFiles) {
  for (unsigned Seed = 0; Seed < 300; ++Seed) {
    TRandomObj Maker(Seed);
    bool ObjectsToo = false;
    const std::string Text = Maker.Make(ObjectsToo);
    SCOPED_TRACE("seed " + std::to_string(Seed) + ":\n" + Text);
    ExpectSameAsTinyObj(Text, ObjectsToo);
  }
}

}  // namespace
}  // namespace meshferry
