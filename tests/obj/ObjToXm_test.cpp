/*
 * Feeds OBJ texts through the reader and the mesh builders and checks the vertices, indices and
 * header counts that come out. Two numberings recur: lists are kept in file order where corners
 * name only positions, or equal position and texture numbers, within the object's own lines;
 * otherwise a vertex is made at the first use of a new pair. OBJ text counts from 1, the expected
 * indices from 0. Limits are checked through the source line and detail of the error.
 */
#include "obj/ObjToXm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "obj/ObjError.h"

namespace meshferry {
namespace {

// Flattens the vertices into arrays, which compare whole with ==. Attrib is left out of the
// result, so it is checked here on the way.
std::vector<std::array<float, 5>> TexturedOf(const xmmesh& Mesh) {
  std::vector<std::array<float, 5>> Values;
  for (const XmTexturedVertex& V : Mesh.TexturedVertices) {
    EXPECT_EQ(V.Attrib, kWrittenAttrib);
    Values.push_back({V.X, V.Y, V.Z, V.U, V.V});
  }
  return Values;
}

xmmesh Merged(const std::string& Text) { return BuildMergedObjXmMesh(ReadObjText(Text)); }

// Pairs are numbered as met: 3/3, 4/4 and 1/1 become 0, 1 and 2, then 2/2 is 3, 3/1 is 4 and 2/1
// is 5. Position 5 is named by no face and gets no vertex.
TEST(ObjToXm, EachPairOfPositionAndTextureIsOneVertexInTheOrderFacesFirstNameIt) {
  const xmmesh Mesh = Merged(
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 9 9 9\n"
      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
      "f 3/3 4/4 1/1\n"
      "f 3/3 1/1 2/2\n"   // two pairs again, one new
      "f 3/1 1/1 2/1\n");  // position 3 and 2 with another texture coordinate
  EXPECT_EQ(Mesh.Header.VertexStride, kTexturedStride);
  EXPECT_EQ(Mesh.Header.MeshType, kWrittenMeshType);
  EXPECT_EQ(Mesh.Header.VertexCount, 6);
  EXPECT_EQ(Mesh.Header.FaceCount, 3);
  EXPECT_EQ(Mesh.Header.IndexCount, 9);
  EXPECT_EQ(Mesh.Indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 4, 2, 5}));
  // V is turned over, 1 minus the value in the text: vertex 0 has vt 1 1 and comes out with V 0.
  EXPECT_EQ(TexturedOf(Mesh), (std::vector<std::array<float, 5>>{{1, 1, 0, 1, 0},
                                                                  {0, 1, 0, 0, 0},
                                                                  {0, 0, 0, 0, 1},
                                                                  {1, 0, 0, 1, 1},
                                                                  {1, 1, 0, 0, 1},
                                                                  {1, 0, 0, 0, 1}}));
}

TEST(ObjToXm, SameNumbersForPositionAndTextureKeepTheListsAsTheyStand) {
  // Vertex 2 (the third) is named by no face and stays, in its place.
  const xmmesh Mesh = Merged("o kept\nv 0 0 0\nv 1 0 0\nv 5 5 5\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0.5 0.5\nvt 0 1\n"
                             "f 4/4 1/1 2/2\n");
  EXPECT_EQ(Mesh.Header.VertexCount, 4);
  EXPECT_EQ(Mesh.Indices, (std::vector<std::uint16_t>{3, 0, 1}));
  EXPECT_EQ(TexturedOf(Mesh)[2], (std::array<float, 5>{5, 5, 5, 0.5f, 0.5f}));
  // One corner that pairs other numbers: the order of first use instead.
  const xmmesh Paired = Merged("v 0 0 0\nv 1 0 0\nv 5 5 5\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0.5 0.5\nvt 0 1\n"
                               "f 4/4 1/1 2/3\n");
  // The corner 2/3 is enough to drop the unused third position: only 4/4, 1/1 and 2/3 become
  // vertices.
  EXPECT_EQ(Paired.Header.VertexCount, 3);
  EXPECT_EQ(Paired.Indices, (std::vector<std::uint16_t>{0, 1, 2}));
}

TEST(ObjToXm, WithoutTextureCoordinatesTheVerticesArePlain) {
  // Negative numbers count back from the last position read: with four, -2 is index 2, -3 is 1 and
  // -4 is 0. Naming a normal does not make the mesh textured.
  const xmmesh Mesh = Merged("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 7 7 7\nvn 0 0 1\nf 1//1 2//1 3//1\nf -2 -3 -4\n");
  EXPECT_EQ(Mesh.Header.VertexStride, kPlainStride);
  EXPECT_EQ(Mesh.Header.VertexFormat, kPlainVertexFormat);
  ASSERT_EQ(Mesh.PlainVertices.size(), 4u);  // the lists kept: every corner names only positions
  EXPECT_EQ(Mesh.PlainVertices[3].X, 7);
  EXPECT_EQ(Mesh.PlainVertices[3].Attrib, kWrittenAttrib);
  EXPECT_EQ(Mesh.Indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 0}));
}

TEST(ObjToXm, ACornerWithoutTextureInATexturedMeshGetsUAndVZero) {
  const xmmesh Mesh = Merged("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nf 1/1 2/1 3/1\nf 1 2 3\n");
  EXPECT_EQ(Mesh.Header.VertexCount, 6);
  // A position without texture is a pair of its own, so the second face shares no vertex with the
  // first. Its V is a plain 0, not the 1 that turning over a vt of 0 would give.
  EXPECT_EQ(TexturedOf(Mesh)[3], (std::array<float, 5>{0, 0, 0, 0, 0}));
  EXPECT_EQ(TexturedOf(Mesh)[0], (std::array<float, 5>{0, 0, 0, 0.5f, 0.5f}));
}

TEST(ObjToXm, PolygonsAreCutConvexOnesAsAFan) {
  const xmmesh Mesh = Merged("v 0 0 0\nv 1 0 0\nv 2 0.5 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4 5\n"
                             "v 0 0 1\nv 1 0.3 1\nv 2 0 1\nv 1 2 1\nf 6 7 8 9\n");
  ASSERT_EQ(Mesh.Header.FaceCount, 5);
  const std::vector<std::uint16_t> Fan = {0, 1, 2, 0, 2, 3, 0, 3, 4};
  EXPECT_EQ(std::vector<std::uint16_t>(Mesh.Indices.begin(), Mesh.Indices.begin() + 9), Fan);
  // The dart's notch is its second corner: the cut starts from there.
  const std::vector<std::uint16_t> Dart(Mesh.Indices.begin() + 9, Mesh.Indices.end());
  ASSERT_EQ(Dart.size(), 6u);
  std::set<std::vector<std::uint16_t>> Triangles;
  for (std::size_t T = 0; T < 6; T += 3) {
    std::vector<std::uint16_t> Corners(Dart.begin() + T, Dart.begin() + T + 3);
    // Each in the polygon's winding: a turn of the sorted corners.
    std::rotate(Corners.begin(), std::min_element(Corners.begin(), Corners.end()), Corners.end());
    Triangles.insert(Corners);
  }
  // The dart's corners are indices 5 to 8 and its notch is 6. The diagonal 5-7 would run outside,
  // so the cut must be 6-8. A set leaves the order of the triangles open.
  EXPECT_EQ(Triangles, (std::set<std::vector<std::uint16_t>>{{5, 6, 8}, {6, 7, 8}}));
}

TEST(ObjToXm, AnObjectAloneTakesItsOwnLinesAndMergingTakesTheWholeFile) {
  const TObjDocument Document = ReadObjText(
      "o first\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
      "o second\nv 5 0 0\nv 6 0 0\nv 6 1 0\nv 5 1 0\nf 4 5 6 7\n");
  ASSERT_EQ(Document.Objects.size(), 2u);
  const xmmesh Second = BuildObjXmMesh(Document, 1);
  ASSERT_EQ(Second.Header.VertexCount, 4);
  EXPECT_EQ(Second.PlainVertices[0].X, 5);
  EXPECT_EQ(Second.Indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
  const xmmesh All = BuildMergedObjXmMesh(Document);
  EXPECT_EQ(All.Header.VertexCount, 7);
  EXPECT_EQ(All.Indices, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
  // An object whose faces reach into another's lines: order of first use.
  const TObjDocument Shared = ReadObjText("o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\no b\nv 9 9 9\nf 4 3 2\n");
  // Object b owns only position 4, yet its face also names 3 and 2. They are numbered as met, so
  // vertex 0 is the one at 9.
  const xmmesh B = BuildObjXmMesh(Shared, 1);
  EXPECT_EQ(B.Header.VertexCount, 3);
  EXPECT_EQ(B.PlainVertices[0].X, 9);
  EXPECT_EQ(B.Indices, (std::vector<std::uint16_t>{0, 1, 2}));
  EXPECT_EQ(ObjObjectLabel(Shared, 1), "object 1 \"b\"");
}

// Builds the merged mesh or object 0. The text is parsed outside the try, so a parse error cannot
// pass for the limit under test.
void ExpectLimit(const std::string& Text, bool Merge, std::uint32_t Line, const std::string& Detail) {
  const TObjDocument Document = ReadObjText(Text);
  try {
    Merge ? BuildMergedObjXmMesh(Document) : BuildObjXmMesh(Document, 0);
    ADD_FAILURE() << "built";
  } catch (const TObjLineError& Failure) {
    EXPECT_EQ(Failure.Line(), Line);
    EXPECT_EQ(Failure.Detail(), Detail);
  }
}

TEST(ObjToXm, XmLimitsFailWhereTheyArePassed) {
  std::string Listed = "o big\n";
  for (int I = 0; I < 65537; ++I) Listed += "v " + std::to_string(I) + " 0 0\n";
  // Line 1 is the "o" line: vertex 65537 stands on line 65538.
  ExpectLimit(Listed + "f 1 2 3\n", false, 65538,
              "object 0 \"big\" needs more than 65536 vertices here; an XM file holds at most 65536");
  std::string Paired = Listed + "vt 0 0\n";
  for (int I = 1; I + 2 <= 65537; I += 3)
    Paired += "f " + std::to_string(I) + "/1 " + std::to_string(I + 1) + "/1 " + std::to_string(I + 2) + "/1\n";
  // 65535 vertices so far, on the lines from 65540 on: the second corner of
  // the next face makes vertex 65537.
  Paired += "f 65536/1 65537/1 1/1\n";
  ExpectLimit(Paired, true, 65540 + 21845,
              "the merged mesh needs more than 65536 vertices here; an XM file holds at most 65536");
  std::string Star = "v 0 0 0\n";
  std::string Face = "f";
  for (int I = 0; I < 1100; ++I) {
    const double Radius = I % 2 ? 0.5 : 1, Angle = 6.283185307179586 * I / 1100;
    Star += "v " + std::to_string(Radius * std::cos(Angle)) + " " + std::to_string(Radius * std::sin(Angle)) + " 0\n";
    Face += " " + std::to_string(I + 2);
  }
  ExpectLimit(Star + "g star\n" + Face + "\n", false, 1103,
              "a face of 1100 corners that is not convex; concave faces of at most 1024 corners are cut into triangles");
}

// Concave faces of a thousand corners, each of which takes the clipping
// millions of steps: a few are cut, and a file of many is refused at the
// face where the work passes what a file of its size could need, not cut
// for hours.
TEST(ObjToXm, TheWorkOfCuttingConcaveFacesStaysInProportionToTheFile) {
  // The largest concave face that is still cut, so the refusal below comes from the total work and
  // not from the corner limit.
  constexpr int kCorners = 1024;
  std::string Star;
  std::string Face = "f";
  for (int I = 0; I < kCorners; ++I) {
    const double Radius = I % 2 ? 0.5 : 1, Angle = 6.283185307179586 * I / kCorners;
    Star += "v " + std::to_string(Radius * std::cos(Angle)) + " " + std::to_string(Radius * std::sin(Angle)) + " 0\n";
    Face += " " + std::to_string(I + 1);
  }
  Face += "\n";
  const xmmesh Few = Merged(Star + Face + Face);
  EXPECT_EQ(Few.Header.FaceCount, 2 * (kCorners - 2));
  std::string Many = Star;
  constexpr int kFaces = 400;
  for (int I = 0; I < kFaces; ++I) Many += Face;
  try {
    Merged(Many);
    ADD_FAILURE() << "cut";
  } catch (const TObjLineError& Failure) {
    EXPECT_GT(Failure.Line(), std::uint32_t{kCorners + 2});
    EXPECT_LE(Failure.Line(), std::uint32_t{kCorners + kFaces});
    EXPECT_EQ(Failure.Detail(), "a face of 1024 corners that is not convex asks for more work to cut into triangles "
                                "than a file of this size could need (its faces have " +
                                    std::to_string(kFaces * kCorners) + " corners)");
  }
}

}  // namespace
}  // namespace meshferry
