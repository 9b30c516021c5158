/*
 * Checks how the text of an object block becomes a geometry object with an optional node transform
 * and mesh. Most tests pass one braced block to a shared parse helper and look at the fields or
 * the exact failure message. The nested parts exist only if their keyword was met, so tests assert
 * the pointer before reading through it where a missing part is possible.
 */
#include <gtest/gtest.h>

#include <string>

#include "AseTestSupport.h"

namespace meshferry {
namespace {

using testing::ErrorOf;
using testing::Parsed;
using testing::ParseError;

// The three values of row 0 land in Matrix[0][0], Matrix[1][0] and Matrix[2][0]. The other entries
// show that the matrix starts as the identity, so a row left out of the file keeps its identity
// values.
TEST(NodeTM, RowsOfTheFileBecomeColumnsOfTheMatrix) {
  const auto Node = Parsed<TASENodeTM>("{ *TM_ROW0 1 2 3 }");
  const TASEMatrix Expected{{{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}, {0, 0, 0, 1}}};
  EXPECT_EQ(Node.Matrix, Expected);
  // No *TM_SCALE: the scale stays (0, 0, 0).
  EXPECT_EQ(Node.Scale.X, 0.0f);
  EXPECT_EQ(Node.Scale.Z, 0.0f);
}

// A file row has only three values, so Matrix[3][3] keeps its 1 and Matrix[3][1] its 0. Rows may
// come in any order, and the lower-case keyword counts as a repeat of the same row.
TEST(NodeTM, RowThreeOfEachColumnIsFixed) {
  const auto Node = Parsed<TASENodeTM>("{ *TM_ROW3 7 8 9 *TM_ROW1 4 5 6 *tm_row1 1 1 1 }");
  EXPECT_EQ(Node.Matrix[0][3], 7.0f);
  EXPECT_EQ(Node.Matrix[2][3], 9.0f);
  EXPECT_EQ(Node.Matrix[3][3], 1.0f);
  EXPECT_EQ(Node.Matrix[0][1], 1.0f);  // the later line wins
  EXPECT_EQ(Node.Matrix[3][1], 0.0f);
}

TEST(NodeTM, EveryVectorAndAngle) {
  const auto Node = Parsed<TASENodeTM>(
      "{ *NODE_NAME \"Box  01\" *INHERIT_POS 1 0 1 *INHERIT_ROT 0 1 0 *INHERIT_SCL 1 1 0 *TM_POS 1 2 3"
      " *TM_ROTAXIS 0 0 1 *TM_ROTANGLE 0.5 *TM_SCALE 2 2 2 *TM_SCALEAXIS 1 0 0 *TM_SCALEAXISANG 0.25 }");
  // The run of two spaces inside the quoted name comes out as one.
  EXPECT_EQ(Node.NodeName, "Box 01");
  EXPECT_EQ(Node.InheritPos.Z, 1.0f);
  EXPECT_EQ(Node.InheritRot.Y, 1.0f);
  EXPECT_EQ(Node.InheritScl.Z, 0.0f);
  EXPECT_EQ(Node.Pos.Y, 2.0f);
  EXPECT_EQ(Node.RotAxis.Z, 1.0f);
  EXPECT_EQ(Node.RotAngle, 0.5f);
  EXPECT_EQ(Node.Scale.X, 2.0f);
  EXPECT_EQ(Node.ScaleAxis.X, 1.0f);
  EXPECT_EQ(Node.ScaleAxisAng, 0.25f);
}

struct TFlagCase {
  std::string Token;
  bool Value;
};

class PropertyFlags : public ::testing::TestWithParam<TFlagCase> {};

// The token's text decides, not its numeric value: "0.0" and "00" are both zero as numbers and
// still give true.
TEST_P(PropertyFlags, AreTrueUnlessExactlyZero) {
  const auto Object = Parsed<TASEGeomObject>("{ *PROP_CASTSHADOW " + GetParam().Token + " *PROP_RECVSHADOW " +
                                             GetParam().Token + " *PROP_MOTIONBLUR " + GetParam().Token + " }");
  EXPECT_EQ(Object.CastShadow, GetParam().Value);
  EXPECT_EQ(Object.RecvShadow, GetParam().Value);
  EXPECT_EQ(Object.MotionBlur, GetParam().Value);
}

INSTANTIATE_TEST_SUITE_P(Tokens, PropertyFlags,
                         ::testing::Values(TFlagCase{"0", false}, TFlagCase{"1", true}, TFlagCase{"0.0", true},
                                           TFlagCase{"00", true}));

// The inner name must stay with the node block. *MATERIAL_REF comes after that block to show that
// its closing brace hands control back to the object.
TEST(GeomObject, NamesOfObjectAndNodeAreSeparate) {
  const auto Object = Parsed<TASEGeomObject>(
      "{ *NODE_NAME \"Outer   Name\" *NODE_TM { *NODE_NAME \"Inner\" } *MATERIAL_REF 3 }");
  EXPECT_EQ(Object.NodeName, "Outer Name");
  ASSERT_TRUE(Object.NodeTM);
  EXPECT_EQ(Object.NodeTM->NodeName, "Inner");
  EXPECT_EQ(Object.MaterialRef, 3);
  EXPECT_FALSE(Object.Mesh);
}

TEST(GeomObject, WithoutNodeOrMeshHasNeither) {
  const auto Object = Parsed<TASEGeomObject>("{ *NODE_NAME \"Empty\" }");
  EXPECT_FALSE(Object.NodeTM);
  EXPECT_FALSE(Object.Mesh);
  EXPECT_FALSE(Object.CastShadow);
  // Zero is also a valid reference, so this field alone cannot tell a missing *MATERIAL_REF line
  // from one that says 0.
  EXPECT_EQ(Object.MaterialRef, 0);
}

// An unknown block does not shield its contents: the object still acts on *MESH inside it. Three
// meshes are read in turn, and the last, with 3 vertices, is the one kept.
TEST(GeomObject, MeshBlocksInsideAnUnknownBlockEachReplaceTheMesh) {
  const auto Object = Parsed<TASEGeomObject>(
      "{ *MESH { *MESH_NUMVERTEX 1 } *MESH_ANIMATION { *MESH { *MESH_NUMVERTEX 2 } *MESH { *MESH_NUMVERTEX 3 } } }");
  ASSERT_TRUE(Object.Mesh);
  EXPECT_EQ(Object.Mesh->NumVertex, 3);
}

TEST(GeomObject, Failures) {
  // The single closing brace ends the node block, so the text runs out with the object still open.
  EXPECT_EQ(ParseError<TASEGeomObject>("{ *NODE_TM { *NODE_NAME \"x\" }"), "Brackets do not match!");
  EXPECT_EQ(ParseError<TASEGeomObject>("{ *NODE_TM x }"), "Can't deal with this! (Token: \"x\")");
  EXPECT_EQ(ParseError<TASEGeomObject>("{ *NODE_NAME \"never closed }"), "Unterminated string!");
  EXPECT_EQ(ParseError<TASEGeomObject>("{ *MATERIAL_REF one }"), "'one' is not a valid integer value");
}

TEST(GeomObject, ParsesFromABuffer) {
  TASEGeomObject Object;
  ParseGeomObject("{ *MESH { *MESH_VERTEX_LIST { *MESH_VERTEX 0 1 2 3 } } }", Object);
  ASSERT_TRUE(Object.Mesh && Object.Mesh->VertexList);
  EXPECT_EQ(Object.Mesh->VertexList->Vertices.at(0).Z, 3.0f);
  TASEGeomObject Broken;
  // The vertex has its index, X and Y, but the text ends where Z should be, hence the empty token
  // in the message.
  EXPECT_EQ(ErrorOf([&] { ParseGeomObject("{ *MESH { *MESH_VERTEX_LIST { *MESH_VERTEX 0 1 2", Broken); }),
            "'' is not a valid floating point value");
  // A failed parse does not roll back: the mesh and list are already attached to the object, while
  // the incomplete vertex was not added. Code that catches the error must expect such a partly
  // filled object.
  ASSERT_TRUE(Broken.Mesh && Broken.Mesh->VertexList);
  EXPECT_TRUE(Broken.Mesh->VertexList->Vertices.empty());
}

}  // namespace
}  // namespace meshferry
