// The preview's content of glTF files: the XM mesh the conversion carries
// where it converts, the geometry as read and the conversion's reason where
// it refuses the mesh, and only the failure where the file cannot be read.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "convert/PreviewMesh.h"
#include "gltf/GltfDocument.h"
#include "platform/Error.h"
#include "support/GltfFixtures.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

using testing::TGltfBuilder;
using testing::TTempDir;
using testing::WriteBytes;
using TJson = TGltfBuilder::TJson;
using TKind = TObjectChoice::TKind;

// Positions counting 0, 1, 2, ... in X, texture coordinates counting in U,
// and a triangle over the first three vertices and one over the last three.
TJson CountingPrimitive(TGltfBuilder& B, std::size_t Vertices) {
  std::vector<float> Positions(3 * Vertices), Uvs(2 * Vertices);
  for (std::size_t I = 0; I < Vertices; ++I) Positions[3 * I] = Uvs[2 * I] = float(I);
  const auto Last = std::uint32_t(Vertices - 1);
  const int Indices =
      B.Data(std::vector<std::uint32_t>{0, 1, 2, Last - 2, Last - 1, Last}, TGltfBuilder::kUnsignedInt, 1, "SCALAR");
  return {{"attributes", {{"POSITION", B.Floats(Positions, 3)}, {"TEXCOORD_0", B.Floats(Uvs, 2)}}},
          {"indices", Indices}};
}

// Objects of the vertex counts given, each a mesh of its own under a node
// that lifts it by one in Z.
std::string CountingObjects(const std::vector<std::size_t>& Counts) {
  TGltfBuilder B;
  std::vector<int> Roots;
  for (const std::size_t Count : Counts) {
    const int Mesh = B.Mesh(TJson::array({CountingPrimitive(B, Count)}));
    Roots.push_back(B.Add("nodes", {{"mesh", Mesh}, {"translation", {0, 0, 1}}}));
  }
  B.Scene(Roots);
  return B.Glb();
}

std::string ConversionRefusal(const std::string& Path, const std::vector<std::size_t>& Chosen) {
  try {
    TGltfDocument::Load(Path).BuildXmMesh(Chosen);
  } catch (const Error& Refused) {
    return Refused.what();
  }
  return "(it converts)";
}

TEST(GltfPreview, AMeshTheConversionRefusesShowsWholeWithTheConversionsReason) {
  const struct {
    const char* Name;
    std::vector<std::size_t> Objects;
    // The choice as kind and number (a table of whole choices makes GCC 12
    // in Release see their names as uninitialised).
    TKind Kind;
    std::size_t Number;
    std::vector<std::size_t> Shown;
    std::size_t Vertices;
    std::string Refusal;
  } Cases[] = {
      {"one primitive of 70,000", {70000}, TKind::FirstTopLevel, 0, {0}, 70000,
       "Primitive 0 of object 0 \"node 0\" has 70000 vertices; an XM mesh holds at most 65,536"},
      {"the chosen object of 66,000", {3, 66000}, TKind::ByNumber, 1, {1}, 66000,
       "Primitive 0 of object 1 \"node 1\" has 66000 vertices; an XM mesh holds at most 65,536"},
      {"three merged, 70,000 in all", {30000, 20000, 20000}, TKind::Merge, 0, {0, 1, 2}, 70000,
       "Merged after the objects before it, object 2 \"node 2\" brings the vertex count to 70000; an XM mesh "
       "holds at most 65,536"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TTempDir Folder;
    WriteBytes(Folder / "big.glb", CountingObjects(Case.Objects));
    const TPreviewContent Content = ReadPreview(Folder / "big.glb", TObjectChoice{Case.Kind, "", Case.Number});
    EXPECT_EQ(Content.Failure, "");
    EXPECT_EQ(Content.Refusal, Case.Refusal);
    EXPECT_EQ(Content.Refusal, ConversionRefusal(Folder / "big.glb", Case.Shown)) << "as the conversion words it";
    EXPECT_EQ(Content.Shown, Case.Shown);
    EXPECT_EQ(Content.Objects.size(), Case.Objects.size());
    const TShownMesh& Mesh = Content.Mesh;
    ASSERT_EQ(Mesh.Positions.size(), Case.Vertices);
    ASSERT_EQ(Mesh.TexCoords.size(), Case.Vertices);
    ASSERT_EQ(Mesh.Triangles.size(), 2 * Case.Shown.size());
    // The last object's last triangle, its last vertex lifted by its node.
    const auto Last = std::uint32_t(Case.Vertices - 1);
    EXPECT_EQ(Mesh.Triangles.back(), (std::array<std::uint32_t, 3>{Last - 2, Last - 1, Last}));
    const float LastX = float(Case.Objects[Case.Shown.back()] - 1);
    EXPECT_EQ(Mesh.Positions.back(), (std::array<float, 3>{LastX, 0, 1}));
    EXPECT_EQ(Mesh.TexCoords.back(), (std::array<float, 2>{LastX, 0}));
  }
}

// A mirrored node and a merge: the content is the XM mesh's, as before.
TEST(GltfPreview, AMeshThatConvertsShowsTheConvertedXmMesh) {
  TGltfBuilder B;
  const int Position = B.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, 3);
  const int Indices = B.Data(std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3}, TGltfBuilder::kUnsignedShort, 1, "SCALAR");
  B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}, {"indices", Indices}}}));
  B.Add("nodes", {{"mesh", 0}, {"scale", {-1, 2, 1}}, {"translation", {3, 0, 0}}});
  B.Add("nodes", {{"mesh", 0}});
  B.Scene({0, 1});
  const TTempDir Folder;
  WriteBytes(Folder / "two.glb", B.Glb());
  const TGltfDocument Document = TGltfDocument::Load(Folder / "two.glb");
  const struct {
    const char* Name;
    TKind Kind;
    std::vector<std::size_t> Chosen;
  } Cases[] = {{"the mirrored one", TKind::FirstTopLevel, {0}}, {"both merged", TKind::Merge, {0, 1}}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TPreviewContent Content = ReadPreview(Folder / "two.glb", TObjectChoice{Case.Kind, "", 0});
    const TShownMesh Expected = ShownMeshOf(Document.BuildXmMesh(Case.Chosen));
    EXPECT_EQ(Content.Failure, "");
    EXPECT_EQ(Content.Refusal, "");
    EXPECT_EQ(Content.Mesh.Positions, Expected.Positions);
    EXPECT_EQ(Content.Mesh.TexCoords, Expected.TexCoords);
    EXPECT_EQ(Content.Mesh.Triangles, Expected.Triangles);
  }
  // The mirror reversed the first object's corners.
  EXPECT_EQ(ReadPreview(Folder / "two.glb").Mesh.Triangles[0], (std::array<std::uint32_t, 3>{0, 2, 1}));
}

// A fault of the file is the failure alone, however many vertices it has;
// geometry more than the file's data could need leaves the mesh's place to
// that reason and keeps the conversion's beside it (the 2,024 bytes of
// data are the views the accessors of zeros no longer read).
TEST(GltfPreview, AFileThatCannotBeReadShowsOnlyItsFailure) {
  const auto Edited = [](std::size_t Vertices, const std::function<void(TGltfBuilder&)>& Edit) {
    TGltfBuilder B;
    B.Mesh(TJson::array({CountingPrimitive(B, Vertices)}));
    B.Add("nodes", {{"mesh", 0}});
    Edit(B);
    return B.Glb();
  };
  const auto IndexPastTheEnd = [](TGltfBuilder& B) {
    const int Indices = B.Data(std::vector<std::uint32_t>{0, 70000, 2}, TGltfBuilder::kUnsignedInt, 1, "SCALAR");
    B.Json["meshes"][0]["primitives"][0]["indices"] = Indices;
  };
  const auto Points = [](TGltfBuilder& B) { B.Json["meshes"][0]["primitives"][0]["mode"] = 0; };
  const auto Zeros = [](TGltfBuilder& B) {
    B.Json["accessors"][1].erase("bufferView");
    B.Json["accessors"][1]["count"] = 1048576;
    B.Json["accessors"][2]["count"] = 1048576;
    B.Json["accessors"][2].erase("bufferView");
  };
  const std::string Primitive = "Primitive 0 of object 0 \"node 0\"";
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Failure, Refusal;
  } Cases[] = {
      {"an index past 70,000 vertices", Edited(70000, IndexPastTheEnd),
       Primitive + ": index 1 is 70000, but the primitive has 70000 vertices", ""},
      {"points", Edited(70000, Points),
       Primitive + " is drawn as points; only triangles, strips and fans make an XM mesh", ""},
      {"an accessor past its view", Edited(100, [](TGltfBuilder& B) { B.Json["accessors"][1]["count"] = 101; }),
       Primitive + ": accessor 1: its 101 elements reach past the end of buffer view 1 (1200 bytes)", ""},
      {"a million vertices of no data", Edited(100, Zeros),
       Primitive + " brings the geometry to 25165848 bytes, more than a file of 2024 bytes of data could need",
       Primitive + " has 1048576 vertices; an XM mesh holds at most 65,536"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TTempDir Folder;
    WriteBytes(Folder / "broken.glb", Case.Bytes);
    const TPreviewContent Content = ReadPreview(Folder / "broken.glb");
    EXPECT_EQ(Content.Failure, Case.Failure);
    EXPECT_EQ(Content.Refusal, Case.Refusal);
    EXPECT_TRUE(Content.Mesh.Positions.empty());
    EXPECT_TRUE(Content.Mesh.Triangles.empty());
  }
}

}  // namespace
}  // namespace meshferry
