/*
 * Parses small ASE fragments into mesh records and checks either the filled record or the exact
 * text of the error. Parsed hands back the record, while ParseError and ErrorOf hand back the
 * message, which is "<no error>" when nothing was raised. Tests that must see what a failure
 * leaves behind declare the record themselves and fill it through ParseText. A fragment normally
 * starts at the opening brace, because the enclosing block has read the keyword by then. Many
 * expectations depend on exactly which token a line consumes, so moving or removing one token in a
 * fragment can change what is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AseTestSupport.h"
#include "ase/BlockReader.h"

namespace meshferry {
namespace {

using testing::ErrorOf;
using testing::Parsed;
using testing::ParseError;

// Which slots the lines of a list named, in the order they came, whatever it is.
TEST(NamedSlots, CountsEachNamedSlotOnceAndFindsTheFirstGap) {
  struct TCase {
    std::vector<std::int32_t> Lines;
    // Exclusive bound of both queries: a slot at or above it is neither counted nor reported as a
    // gap.
    std::size_t End;
    std::size_t Named;
    // Equals End when no slot below End is missing, so "no gap" needs no special value.
    std::size_t FirstUnnamed;
  };
  const std::vector<TCase> Cases{
      {{}, 0, 0, 0},
      {{}, 3, 0, 0},
      {{0, 1, 2}, 3, 3, 3},
      {{0, 1, 2}, 5, 3, 3},
      {{0, 1, 2}, 2, 2, 2},
      {{0, 1, 1, 0, 2}, 3, 3, 3},
      {{0, 1, 3}, 4, 3, 2},
      {{0, 1, 3}, 2, 2, 2},
      {{2, 1, 0}, 3, 3, 3},
      {{5}, 6, 1, 0},
      {{0, 1, 2, 7, 3, 4}, 8, 6, 5},
      {{0, 1, 2, 7, 3, 4, 5, 6}, 8, 8, 8},
      {{3, 3, 3}, 4, 1, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(::testing::PrintToString(Case.Lines) + " below " + std::to_string(Case.End));
    TNamedSlots Named;
    for (std::int32_t Slot : Case.Lines) Named.Name(Slot);
    EXPECT_EQ(Named.CountBelow(Case.End), Case.Named);
    EXPECT_EQ(Named.FirstUnnamedBelow(Case.End), Case.FirstUnnamed);
    // The two queries could agree by accident, so each slot below the bound is also compared with
    // a plain search of the lines.
    for (std::size_t Slot = 0; Slot < Case.End; ++Slot)
      EXPECT_EQ(Named.Has(Slot), std::find(Case.Lines.begin(), Case.Lines.end(), Slot) != Case.Lines.end()) << Slot;
  }
  // NameAll replaces what was recorded instead of adding to it. Slot 4 is named first, yet after
  // NameAll(3) the count below 10 is 3 and not 4.
  TNamedSlots All;
  All.Name(4);
  All.NameAll(3);
  EXPECT_EQ(All.CountBelow(10), 3u);
  EXPECT_EQ(All.FirstUnnamedBelow(10), 3u);
}

// Compares exactly, without a tolerance, so expected values should be ones a float holds exactly,
// such as small whole numbers.
void ExpectVector(const TASEVector& V, float X, float Y, float Z) {
  EXPECT_EQ(V.X, X);
  EXPECT_EQ(V.Y, Y);
  EXPECT_EQ(V.Z, Z);
}

// --- The slot rule.

TEST(SlotRule, ElementsLandInTheSlotTheirLineNames) {
  // The first line names slot 2 and so makes three slots at once. Slot 0 is filled by the second
  // line, and slot 1, which no line names, stays at zero.
  const auto List = Parsed<TASEMeshVertexList>("{ *MESH_VERTEX 2 1 2 3 *MESH_VERTEX 0 4 5 6 }");
  ASSERT_EQ(List.Vertices.size(), 3u);
  ExpectVector(List.Vertices[0], 4, 5, 6);
  ExpectVector(List.Vertices[1], 0, 0, 0);
  ExpectVector(List.Vertices[2], 1, 2, 3);
}

TEST(SlotRule, TheLaterOfTwoLinesWithOneIndexWins) {
  // The second line overwrites slot 0 and adds no element, so a repeated index never makes the
  // list longer.
  const auto List = Parsed<TASEMeshTFaceList>("{ *MESH_TFACE 0 1 2 3 *MESH_TFACE 0 7 8 9 }");
  ASSERT_EQ(List.TFaces.size(), 1u);
  EXPECT_EQ(List.TFaces[0].A, 7);
  EXPECT_EQ(List.TFaces[0].C, 9);
}

TEST(SlotRule, DeclaredCountsSizeNothing) {
  // Eight vertices are declared but five are listed, and the list ends up with five. The declared
  // number is stored as it stands, even when it is negative, and a count alone does not create a
  // list.
  const auto Mesh = Parsed<TASEMesh>(
      "{ *MESH_NUMVERTEX 8 *MESH_VERTEX_LIST { *MESH_VERTEX 0 0 0 0 *MESH_VERTEX 1 0 0 0 *MESH_VERTEX 2 0 0 0"
      " *MESH_VERTEX 3 0 0 0 *MESH_VERTEX 4 0 0 0 } *MESH_NUMTVERTEX -2 }");
  EXPECT_EQ(Mesh.NumVertex, 8);
  EXPECT_EQ(Mesh.NumTVertex, -2);
  EXPECT_EQ(Mesh.VertexList->Vertices.size(), 5u);
  EXPECT_FALSE(Mesh.TVertexList);
}

// Room set aside from a declared count is given back when the count was too
// high, and a true count leaves no spare room.
TEST(SlotRule, ReservedRoomFollowsTheElementsActuallyRead) {
  // The capacity checks need the list to end with room for exactly its elements, so growing it by
  // the vector's usual steps without trimming afterwards would fail here.
  const auto Exact = Parsed<TASEMesh>(
      "{ *MESH_NUMVERTEX 3 *MESH_VERTEX_LIST { *MESH_VERTEX 0 0 0 0 *MESH_VERTEX 1 0 0 0 *MESH_VERTEX 2 0 0 0 } }");
  EXPECT_EQ(Exact.VertexList->Vertices.capacity(), 3u);
  // Reserving two billion faces outright would exhaust memory, so the declared count can only be a
  // hint. The one line names slot 1, which gives two faces, and the empty normals block must keep
  // no room at all.
  const auto Overstated = Parsed<TASEMesh>(
      "{ *MESH_NUMFACES 2000000000 *MESH_TFACELIST { *MESH_TFACE 1 0 0 0 } *MESH_NORMALS { } }");
  EXPECT_EQ(Overstated.TFaceList->TFaces.size(), 2u);
  EXPECT_EQ(Overstated.TFaceList->TFaces.capacity(), 2u);
  EXPECT_EQ(Overstated.Normals->VertexNormals.capacity(), 0u);
}

TEST(SlotRule, EmptyBlockGivesAnEmptyListAndNoBlockNone) {
  // Callers can tell an empty list from a missing one: the pointer is set as soon as the block is
  // met, and stays null when the keyword never appears.
  const auto Mesh = Parsed<TASEMesh>("{ *MESH_TVERTLIST { } }");
  ASSERT_TRUE(Mesh.TVertexList);
  EXPECT_TRUE(Mesh.TVertexList->TVertices.empty());
  EXPECT_FALSE(Mesh.VertexList);
  EXPECT_FALSE(Mesh.FaceList);
  EXPECT_FALSE(Mesh.Normals);
  EXPECT_FALSE(Mesh.CVertexList);
  EXPECT_FALSE(Mesh.TFaceList);
  EXPECT_FALSE(Mesh.CFaceList);
}

TEST(ElementLists, KeywordsInLowerCaseAndColourAlphaStaysZero) {
  // A colour line carries an index and three values, so nothing in the text sets the alpha. The
  // keywords vary in case to show that matching ignores it, for the blocks and for the lines
  // inside them.
  const auto Mesh = Parsed<TASEMesh>(
      "{ *mesh_cvertlist { *mesh_vertcol 0 0.25 0.5 0.75 } *Mesh_CFaceList { *mesh_cface 0 2 1 0 } }");
  const TASEColor& Color = Mesh.CVertexList->CVertices.at(0);
  EXPECT_EQ(Color.R, 0.25f);
  EXPECT_EQ(Color.G, 0.5f);
  EXPECT_EQ(Color.B, 0.75f);
  EXPECT_EQ(Color.A, 0.0f);
  EXPECT_EQ(Mesh.CFaceList->CFaces.at(0).A, 2);
}

TEST(ElementLists, GetItemCopiesTheSlot) {
  const auto Mesh = Parsed<TASEMesh>(
      "{ *MESH_VERTEX_LIST { *MESH_VERTEX 1 7 8 9 } *MESH_TVERTLIST { *MESH_TVERT 0 0.5 0.25 1 }"
      " *MESH_TFACELIST { *MESH_TFACE 0 4 5 6 }"
      " *MESH_FACE_LIST { *MESH_FACE 0: A: 1 B: 2 C: 3 AB: 0 BC: 1 CA: 0 *MESH_SMOOTHING 4 *MESH_MTLID 5 } }");
  // Starts with values that differ from those in the slot, so that a GetItem which wrote nothing
  // would be noticed.
  TASEVector Vertex{-1, -1, -1};
  Mesh.VertexList->GetItem(1, Vertex);
  ExpectVector(Vertex, 7, 8, 9);
  TASETVertex TVertex;
  Mesh.TVertexList->GetItem(0, TVertex);
  EXPECT_EQ(TVertex.U, 0.5f);
  EXPECT_EQ(TVertex.V, 0.25f);
  EXPECT_EQ(TVertex.W, 1.0f);
  TASETFace TFace;
  Mesh.TFaceList->GetItem(0, TFace);
  EXPECT_EQ(TFace.B, 5);
  TASEFace Face;
  // The preset 99 must be overwritten with 0. The face line says 4, but its *MESH_SMOOTHING
  // keyword is consumed as the token after the CA flag, which leaves the 4 as a stray value.
  Face.Smoothing = 99;
  Mesh.FaceList->GetItem(0, Face);
  EXPECT_EQ(Face.C, 3);
  EXPECT_FALSE(Face.AB);
  EXPECT_TRUE(Face.BC);
  EXPECT_EQ(Face.Smoothing, 0);
  EXPECT_EQ(Face.MtlId, 5);
}

// --- The five strict lists accept element lines only.

struct TStrictCase {
  std::string Block;
  std::string Message;
};

class StrictLists : public ::testing::TestWithParam<TStrictCase> {};

// The message quotes the offending token as it was read. Each block sits inside a whole mesh, so
// the error also has to pass through the mesh reader unchanged.
TEST_P(StrictLists, RaiseTheirMessageOnAnyOtherToken) {
  EXPECT_EQ(ParseError<TASEMesh>(GetParam().Block), GetParam().Message);
}

// A fourth coordinate is not part of the vertex line, so "4" is taken as the next element and
// refused. At the end of the text the token is empty, which gives the quotes with nothing between
// them.
INSTANTIATE_TEST_SUITE_P(
    Messages, StrictLists,
    ::testing::Values(
        TStrictCase{"{ *MESH_VERTEX_LIST { *MESH_VERTEX 0 1 2 3 4 } }", "Invalid token in vertex list! (\"4\")"},
        TStrictCase{"{ *MESH_VERTEX_LIST { { } } }", "Invalid token in vertex list! (\"{\")"},
        TStrictCase{"{ *MESH_VERTEX_LIST { *MESH_VERTEX 0 1 2 3", "Invalid token in vertex list! (\"\")"},
        TStrictCase{"{ *MESH_TVERTLIST { *MESH_TVERTEX 0 1 2 3 } }",
                    "Invalid token in tvertex list! (\"*MESH_TVERTEX\")"},
        TStrictCase{"{ *MESH_CVERTLIST { *MESH_VERTEX 0 1 2 3 } }",
                    "Invalid token in cvertex list! (\"*MESH_VERTEX\")"},
        TStrictCase{"{ *MESH_TFACELIST { *MESH_NUMTVFACES 1 } }", "Invalid token in tface list! (\"*MESH_NUMTVFACES\")"},
        TStrictCase{"{ *MESH_CFACELIST { *MESH_CFACE 0 1 2 3 junk } }", "Invalid token in cface list! (\"junk\")"}));

// Values are converted before the slot is made. The second line names slot 5 and fails at x; had
// the slot come first, the list would hold six vertices instead of one.
TEST(StrictLists, ALineThatFailsToConvertLeavesTheListAsItWas) {
  TASEMesh Mesh;
  EXPECT_EQ(ErrorOf([&] {
              testing::ParseText(Mesh, "{ *MESH_VERTEX_LIST { *MESH_VERTEX 0 1 2 3 *MESH_VERTEX 5 4 x 6 } }");
            }),
            "'x' is not a valid floating point value");
  ASSERT_TRUE(Mesh.VertexList);
  EXPECT_EQ(Mesh.VertexList->Vertices.size(), 1u);
  EXPECT_EQ(ParseError<TASEMeshTFaceList>("{ *MESH_TFACE 0 1 2.0 3 }"), "'2.0' is not a valid integer value");
}

// --- The face list.

TASEFace OnlyFace(const std::string& Lines) {
  // EXPECT_EQ does not stop the function, so the empty list is handled separately below: calling
  // back() on an empty vector is undefined behaviour.
  const auto List = Parsed<TASEMeshFaceList>("{ " + Lines + " }");
  EXPECT_EQ(List.Faces.size(), 1u);
  return List.Faces.empty() ? TASEFace{} : List.Faces.back();
}

// After the CA flag the face reader consumes one more token, whatever it is. Here that is
// *MESH_SMOOTHING, so its value 1 is passed over as a stray token and Smoothing stays 0, while
// *MESH_MTLID is still read as an element of its own.
TEST(FaceList, WritersLineGivesCornersFlagsAndMaterialButNoSmoothing) {
  const TASEFace Face = OnlyFace(
      "*MESH_FACE    0:    A:    0 B:    1 c:    2 AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 1");
  EXPECT_EQ(Face.A, 0);
  EXPECT_EQ(Face.B, 1);
  EXPECT_EQ(Face.C, 2);
  EXPECT_TRUE(Face.AB);
  EXPECT_TRUE(Face.BC);
  EXPECT_FALSE(Face.CA);
  EXPECT_EQ(Face.Smoothing, 0);
  EXPECT_EQ(Face.MtlId, 1);
}

struct TFaceCase {
  std::string Line;
  std::int32_t MtlId;
  bool CA;
};

class FaceLineShapes : public ::testing::TestWithParam<TFaceCase> {};

// Smoothing is 0 for every form, since the keyword is used up as the token after the CA flag. What
// follows it, be it nothing, "1" or "1,2", does not disturb the material.
TEST_P(FaceLineShapes, LoadWithTheirMaterialNumber) {
  const TASEFace Face = OnlyFace(GetParam().Line);
  EXPECT_EQ(Face.MtlId, GetParam().MtlId);
  EXPECT_EQ(Face.CA, GetParam().CA);
  EXPECT_EQ(Face.Smoothing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FaceLineShapes,
    ::testing::Values(
        // The smoothing keyword without a value.
        TFaceCase{"*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING *MESH_MTLID 3", 3, false},
        // A comma list of smoothing groups.
        TFaceCase{"*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1,2 *MESH_MTLID 4", 4, false},
        // Only the one character "0" is false.
        TFaceCase{"*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0.0 *MESH_SMOOTHING 1 *MESH_MTLID 0", 0, true},
        TFaceCase{"*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: false *MESH_SMOOTHING 1 *mesh_mtlid 2", 2, true},
        // A later *MESH_MTLID between two face lines overrides the earlier.
        TFaceCase{"*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 1 x *MESH_MTLID 6", 6,
                  false}));

// The X takes the place of the token after the CA flag, so *MESH_SMOOTHING survives as an element.
// It comes right after face 1, so slot 1 gets 5 and slot 0, read later, keeps 0.
TEST(FaceList, SmoothingAsAnElementOfItsOwnSetsTheFaceReadLast) {
  const auto List = Parsed<TASEMeshFaceList>(
      "{ *MESH_FACE 1: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 X 0 *MESH_SMOOTHING 5"
      "  *MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 X }");
  ASSERT_EQ(List.Faces.size(), 2u);
  EXPECT_EQ(List.Faces[1].Smoothing, 5);
  EXPECT_EQ(List.Faces[0].Smoothing, 0);
}

// The face index loses its last character only when that is a colon: "12"
// is face 12, not face 1.
struct TFaceIndexCase {
  std::string Token;
  // The highest index plus one: a single line naming face 12 gives 13 slots, the first twelve left
  // at their defaults.
  std::size_t Length;
};

class FaceIndexTokens : public ::testing::TestWithParam<TFaceIndexCase> {};

TEST_P(FaceIndexTokens, NameTheFaceWithOrWithoutColon) {
  const auto List = Parsed<TASEMeshFaceList>("{ *MESH_FACE " + GetParam().Token +
                                             " A: 4 B: 5 C: 6 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0 }");
  ASSERT_EQ(List.Faces.size(), GetParam().Length);
  // The named face is the last slot, so its corner shows that the values went to that slot and not
  // to a lower one.
  EXPECT_EQ(List.Faces.back().A, 4);
}

INSTANTIATE_TEST_SUITE_P(ColonOrNot, FaceIndexTokens,
                         ::testing::Values(TFaceIndexCase{"12:", 13}, TFaceIndexCase{"12", 13},
                                           TFaceIndexCase{"7", 8}, TFaceIndexCase{"0:", 1}));

// Once its colon is removed the token is empty, and the empty text fails as an integer instead of
// counting as face 0.
TEST(FaceList, IndexTokenThatIsOnlyAColonFailsToConvert) {
  EXPECT_EQ(ParseError<TASEMeshFaceList>("{ *MESH_FACE : A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 X }"),
            "'' is not a valid integer value");
}

// Line breaks mean nothing to the face reader. The first line's extra token is the second
// *MESH_FACE, so "1: A: 3" and what follows are stray tokens and no second face is made.
TEST(FaceList, ALineEndingAfterItsEdgeFlagsSwallowsTheNextFaceKeyword) {
  const auto List = Parsed<TASEMeshFaceList>(
      "{ *MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0\r\n"
      "  *MESH_FACE 1: A: 3 B: 4 C: 5 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0 }");
  EXPECT_EQ(List.Faces.size(), 1u);
}

// The closing brace is taken as the token after the CA flag, and the list takes *MESH_NUMTVERTEX
// as well before it ends. The 9 is then a stray value for the mesh, so NumTVertex stays 0, while
// the next keyword is read as usual.
TEST(FaceList, ALineEndingAfterItsEdgeFlagsAtTheBlockEndSwallowsTheTokenAfterTheBlock) {
  const auto Mesh = Parsed<TASEMesh>(
      "{ *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 } *MESH_NUMTVERTEX 9 *MESH_NUMCVERTEX 4 }");
  EXPECT_EQ(Mesh.FaceList->Faces.size(), 1u);
  EXPECT_EQ(Mesh.NumTVertex, 0);
  EXPECT_EQ(Mesh.NumCVertex, 4);
}

// The first brace is taken as the CA flag and the second as the token after it. Both still lower
// the block level, which ends up below the level the list was opened at.
TEST(FaceList, BracesConsumedAsLabelsLeaveTheLevelBelowTheBlock) {
  EXPECT_EQ(ParseError<TASEMesh>("{ *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: } } x }"),
            "Brackets do not match!");
}

// Both keywords apply to the face read last, so without one there is nothing to set and the reader
// raises an error.
TEST(FaceList, MaterialOrSmoothingBeforeTheFirstFaceIsMisplaced) {
  EXPECT_EQ(ParseError<TASEMeshFaceList>("{ *MESH_MTLID 1 }"), "Misplaced *MESH_MTLID tag?");
  EXPECT_EQ(ParseError<TASEMeshFaceList>("{ *mesh_smoothing 1 }"), "Misplaced *MESH_SMOOTHING tag?");
  // The value converts first.
  EXPECT_EQ(ParseError<TASEMeshFaceList>("{ *MESH_MTLID x }"), "'x' is not a valid integer value");
}

// --- Normals.

TEST(Normals, FaceNormalsBySlotVertexNormalsInLineOrder) {
  // Face normals obey the slot rule: index 1 leaves a zero normal in slot 0. Vertex normals are
  // appended, with their index kept at the same position in VertexNormalIndices, so 5 and 3 give
  // two entries and not six.
  const auto Normals = Parsed<TASEMeshNormals>(
      "{ *MESH_FACENORMAL 1 0 0 1 *MESH_VERTEXNORMAL 5 0 1 0 *MESH_VERTEXNORMAL 3 1 0 0 *MESH_UNKNOWN 7 }");
  ASSERT_EQ(Normals.FaceNormals.size(), 2u);
  ExpectVector(Normals.FaceNormals[0], 0, 0, 0);
  ExpectVector(Normals.FaceNormals[1], 0, 0, 1);
  ASSERT_EQ(Normals.VertexNormals.size(), 2u);
  ExpectVector(Normals.VertexNormals[0], 0, 1, 0);
  ExpectVector(Normals.VertexNormals[1], 1, 0, 0);
  EXPECT_EQ(Normals.VertexNormalIndices, (std::vector<std::int32_t>{5, 3}));
}

// --- The mesh block.

TEST(MeshBlock, PassesOverUnknownKeywordsAndTheirValues) {
  // The unknown count and its 12 are skipped one token at a time. *MESH_NUMFACES appears twice and
  // the later value, 5, is kept.
  const auto Mesh = Parsed<TASEMesh>("{ *MESH_NUMTVFACES 12 *TIMEVALUE 3 *MESH_NUMFACES 2 *MESH_NUMFACES 5 }");
  EXPECT_EQ(Mesh.TimeValue, 3);
  EXPECT_EQ(Mesh.NumFaces, 5);
  EXPECT_EQ(Mesh.NumTVertex, 0);
  EXPECT_EQ(Mesh.NumVertex, 0);
}

// Keywords inside a block the mesh does not know are handled as if they stood in the mesh itself.
// The second list replaces the first instead of merging with it, so one texture vertex is left,
// and the count 7 also reaches the mesh.
TEST(MeshBlock, ALaterListReplacesTheEarlierAlsoFromInsideAnUnknownBlock) {
  const auto Mesh = Parsed<TASEMesh>(
      "{ *MESH_TVERTLIST { *MESH_TVERT 0 1 1 1 *MESH_TVERT 1 1 1 1 }"
      "  *MESH_MAPPINGCHANNEL 2 { *MESH_NUMTVERTEX 7 *MESH_TVERTLIST { *MESH_TVERT 0 0.5 0.5 0 } } }");
  ASSERT_EQ(Mesh.TVertexList->TVertices.size(), 1u);
  EXPECT_EQ(Mesh.TVertexList->TVertices[0].U, 0.5f);
  EXPECT_EQ(Mesh.NumTVertex, 7);
}

// A block must begin with a brace that is a token of its own. "{*MESH_VERTEX" has no blank after
// the brace and is read as one token, so the list never finds its opening.
TEST(MeshBlock, CutOffByTheEndOfTheText) {
  EXPECT_EQ(ParseError<TASEMesh>("{ *MESH_NUMVERTEX 3 "), "Brackets do not match!");
  EXPECT_EQ(ParseError<TASEMesh>("{ *MESH_FACE_LIST { "), "Brackets do not match!");
  EXPECT_EQ(ParseError<TASEMesh>("{ *MESH_NORMALS { *MESH_FACENORMAL 0 1 1 1"), "Brackets do not match!");
  EXPECT_EQ(ParseError<TASEMesh>("*MESH_VERTEX_LIST {"), "Can't deal with this! (Token: \"*MESH_VERTEX_LIST\")");
  EXPECT_EQ(ParseError<TASEMesh>("{ *MESH_VERTEX_LIST {*MESH_VERTEX 0 1 2 3 } }"),
            "Can't deal with this! (Token: \"{*MESH_VERTEX\")");
}

// Unlike a slot-based line, a vertex normal line adds its entry before its values are converted.
// The line that fails at y therefore leaves one normal and its index 2 behind.
TEST(MeshBlock, AFailedListStaysAttachedPartlyFilled) {
  TASEMesh Mesh;
  EXPECT_EQ(ErrorOf([&] {
              testing::ParseText(Mesh, "{ *MESH_NORMALS { *MESH_FACENORMAL 0 1 1 1 *MESH_VERTEXNORMAL 2 1 y }");
            }),
            "'y' is not a valid floating point value");
  ASSERT_TRUE(Mesh.Normals);
  EXPECT_EQ(Mesh.Normals->FaceNormals.size(), 1u);
  ASSERT_EQ(Mesh.Normals->VertexNormals.size(), 1u);
  EXPECT_EQ(Mesh.Normals->VertexNormalIndices[0], 2);
}

// --- Indices below 0 or beyond what the file could fill are refused by name.

struct TBadIndexCase {
  std::string Mesh;
  std::string Message;
};

class ElementIndices : public ::testing::TestWithParam<TBadIndexCase> {};

// The line number is part of the expected text. The cases mix CR LF, LF and lone CR breaks, and
// each of these counts as one line break.
TEST_P(ElementIndices, NegativeOrTooLargeIndicesAreRefusedByName) {
  EXPECT_EQ(ParseError<TASEMesh>(GetParam().Mesh), GetParam().Message);
}

// $FFFFFFFF is hexadecimal and wraps to -1 in 32 bits, so it is refused as negative. For
// 2147483647 the number of slots needed, index plus one, no longer fits in a signed 32-bit
// integer, yet the refusal must still be the ordinary message.
INSTANTIATE_TEST_SUITE_P(
    Refused, ElementIndices,
    ::testing::Values(
        TBadIndexCase{"{ *MESH_VERTEX_LIST { *MESH_VERTEX -1 0 0 0 } }",
                      "Negative index -1 on a *MESH_VERTEX line (line 1)"},
        TBadIndexCase{"{\r\n*MESH_TVERTLIST {\r\n*MESH_TVERT -2 0 0 0 } }",
                      "Negative index -2 on a *MESH_TVERT line (line 3)"},
        TBadIndexCase{"{ *MESH_CVERTLIST {\n\n*MESH_VERTCOL -3 0 0 0 } }",
                      "Negative index -3 on a *MESH_VERTCOL line (line 3)"},
        TBadIndexCase{"{ *MESH_TFACELIST { *MESH_TFACE $FFFFFFFF 0 0 0 } }",
                      "Negative index -1 on a *MESH_TFACE line (line 1)"},
        TBadIndexCase{"{ *MESH_CFACELIST {\r\r*MESH_CFACE -4 0 0 0 } }",
                      "Negative index -4 on a *MESH_CFACE line (line 3)"},
        TBadIndexCase{"{ *MESH_FACE_LIST { *MESH_FACE -5: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 X } }",
                      "Negative index -5 on a *MESH_FACE line (line 1)"},
        // A face line without *MESH_SMOOTHING takes its last token from the
        // next line; the message names the line the index is on.
        TBadIndexCase{"{ *MESH_FACE_LIST {\n*MESH_FACE -5: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0\n"
                      "*MESH_FACE 1: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0\n} }",
                      "Negative index -5 on a *MESH_FACE line (line 2)"},
        TBadIndexCase{"{ *MESH_FACE_LIST {\r\n*MESH_FACE 900: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0\r\n}\r\n}",
                      "Index 900 on a *MESH_FACE line (line 2) asks for more entries than the file could "
                      "fill (its text has 75 bytes)"},
        TBadIndexCase{"{ *MESH_NORMALS { *MESH_FACENORMAL -6 0 0 1 } }",
                      "Negative index -6 on a *MESH_FACENORMAL line (line 1)"},
        TBadIndexCase{"{ *MESH_NORMALS { *MESH_FACENORMAL 0 0 0 1 *MESH_VERTEXNORMAL -7 0 0 1 } }",
                      "Negative index -7 on a *MESH_VERTEXNORMAL line (line 1)"},
        TBadIndexCase{"{ *MESH_VERTEX_LIST { *MESH_VERTEX 2000000000 0 0 0 } }",
                      "Index 2000000000 on a *MESH_VERTEX line (line 1) asks for more entries than the file could "
                      "fill (its text has 55 bytes)"},
        TBadIndexCase{"{ *MESH_FACE_LIST { *MESH_FACE 2147483647: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 X } }",
                      "Index 2147483647 on a *MESH_FACE line (line 1) asks for more entries than the file could "
                      "fill (its text has 81 bytes)"}));

TEST(ElementIndices, AnIndexUpToTheTextLengthIsAccepted) {
  // 41 vertices of 12 bytes are 492 bytes, far more than the 47 bytes of text, so the default
  // allowance has to cover the difference.
  const std::string Text = "{ *MESH_VERTEX_LIST { *MESH_VERTEX 40 0 0 0 } }";
  ASSERT_EQ(Text.size(), 47u);
  EXPECT_EQ(Parsed<TASEMesh>(Text).VertexList->Vertices.size(), 41u);
  // The text is still 47 bytes long, and 48 lies beyond that length. The length rule refuses it
  // although the memory would be small.
  EXPECT_NE(ParseError<TASEMesh>("{ *MESH_VERTEX_LIST { *MESH_VERTEX 48 0 0 0 } }"), "<no error>");
}

// A slot costs its element's bytes: one line naming a far slot may not ask
// for more memory than the text (and a small allowance, here 1 MiB) could
// fill, and many lists doing so may not add up to more either.
TEST(ElementIndices, FarSlotsMayNotCostMoreMemoryThanTheTextCouldFill) {
  const TReadLimits OneMiB{.MemoryAllowance = 1 << 20};
  std::string Faces = "{ *MESH_FACE_LIST { *MESH_FACE 90000: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 } }";
  // The padding makes index 90000 smaller than the text length, so only the cost in bytes can
  // cause the refusal.
  Faces.resize(100000, ' ');
  EXPECT_EQ(ParseError<TASEMesh>(Faces, OneMiB),
            "Index 90000 on a *MESH_FACE line (line 1) asks for more entries than the file could fill "
            "(its text has 100000 bytes)");
  // 40001 slots of 12 bytes each: two such lists fit in 100,000 bytes and
  // the allowance, a third does not.
  std::string Text =
      "{ *MESH_VERTEX_LIST { *MESH_VERTEX 40000 0 0 0 } *MESH_TVERTLIST { *MESH_TVERT 40000 0 0 0 }"
      " *MESH_CVERTLIST { *MESH_VERTCOL 40000 0 0 0 } }";
  Text.resize(100000, ' ');
  // Text and allowance give 100,000 + 1,048,576 = 1,148,576 bytes. Two lists take 960,024 of them
  // and a third would bring the sum to 1,440,036, so the claims must add up over the whole stream
  // and not start afresh for each list.
  TASEMesh Mesh;
  EXPECT_EQ(ErrorOf([&] { testing::ParseText(Mesh, Text, OneMiB); }),
            "Index 40000 on a *MESH_VERTCOL line (line 1) asks for more entries than the file could fill "
            "(its text has 100000 bytes)");
  EXPECT_EQ(Mesh.VertexList->Vertices.size(), 40001u);
  EXPECT_EQ(Mesh.TVertexList->TVertices.size(), 40001u);
  // The claim is refused before the list grows, so the third list exists but holds nothing.
  EXPECT_TRUE(Mesh.CVertexList->CVertices.empty());
}

// The allowance is the load's own limit: with none beyond what the three
// records take, the slots of a 100-byte text may take 100 bytes, eight
// vertices of 12 but not nine.
TEST(ElementIndices, TheLoadsLimitsSetTheAllowance) {
  // Padding to 100 bytes keeps the text part of the budget the same whichever index is asked for.
  auto Text = [](int Index) {
    std::string Text =
        "*GEOMOBJECT { *MESH { *MESH_VERTEX_LIST { *MESH_VERTEX " + std::to_string(Index) + " 0 0 0 } } }";
    Text.resize(100, ' ');
    return Text;
  };
  // The object, the mesh and the vertex list are charged too. Allowing exactly their cost leaves
  // the 100 bytes of text for the slots: eight vertices take 96, nine would take 108.
  const TReadLimits JustTheRecords{.MemoryAllowance = kAppendedRecordBytes<TASEGeomObject> +
                                                   kPlacedRecordBytes<TASEMesh> +
                                                   kPlacedRecordBytes<TASEMeshVertexList>};
  TASEFile Eight;
  Eight.LoadFromBytes(Text(7), {}, JustTheRecords);
  EXPECT_EQ(Eight.GeomObject(0).Mesh->VertexList->Vertices.size(), 8u);
  TASEFile Nine;
  EXPECT_EQ(ErrorOf([&] { Nine.LoadFromBytes(Text(8), {}, JustTheRecords); }),
            "Index 8 on a *MESH_VERTEX line (line 1) asks for more entries than the file could fill "
            "(its text has 100 bytes)");
  // The text that was just refused loads under the default limits, so the refusal came from the
  // allowance and not from the text.
  TASEFile WithTheDefault;
  WithTheDefault.LoadFromBytes(Text(8));
  EXPECT_EQ(WithTheDefault.GeomObject(0).Mesh->VertexList->Vertices.size(), 9u);
}

}  // namespace
}  // namespace meshferry
