/*
 * Writes small meshes to OBJ text and compares it in whole or in part, which fixes the number
 * format and the line order. Written corners count from 1, while error messages keep the mesh's
 * count from 0. Refused meshes go to MakeObjFile directly instead of through ObjText, so that the
 * folder can be looked into afterwards.
 */
#include "obj/ObjWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ObjTestSupport.h"
#include "platform/Error.h"
#include "samples/SampleMeshes.h"

namespace meshferry {
namespace {

using testing::ObjText;
using testing::PlainMesh;
using testing::TexturedMesh;

TEST(ObjWriter, WritesTheTexturedQuadLineByLine) {
  EXPECT_EQ(ObjText(samples::MakeTexturedQuad(), "quad"),
            "o quad\n"
            "v -1 -1 0\n"
            "v 1 -1 0\n"
            "v 1 1 0\n"
            "v -1 1 0\n"
            "vt 0 0\n"
            "vt 1 0\n"
            "vt 1 1\n"
            "vt 0 1\n"
            "f 1/1 2/2 3/3\n"
            "f 1/1 3/3 4/4\n");
}

TEST(ObjWriter, WritesPlainVerticesWithoutTextureCoordinates) {
  const std::string Text = ObjText(samples::MakeCube(), "cube");
  EXPECT_EQ(Text.substr(0, 27), "o cube\nv -0.5 -0.5 -0.5\nv 0");
  EXPECT_EQ(Text.find("vt"), std::string::npos);
  EXPECT_NE(Text.find("\nf 1 3 4\nf 1 4 2\n"), std::string::npos);
  EXPECT_EQ(Text.substr(Text.size() - 9), "\nf 2 8 6\n");
}

// Floats come out in few digits, 0.1f as 0.1, and -0 keeps its sign. The 1, 2, 3, 4 held by the
// first vertex leaves no trace in the text.
TEST(ObjWriter, WritesEveryVertexAndOnlyWholeTriangles) {
  // Vertex 3 is named by no face; indices 3 and 4 are a part of a triangle.
  const xmmesh Mesh = PlainMesh({{0, 0, 0, {1, 2, 3, 4}}, {1, 0, 0, {}}, {0, 1.5f, -0.0f, {}}, {1e-7f, 3e20f, 0.1f, {}}},
                                {2, 1, 0, 0, 1});
  EXPECT_EQ(ObjText(Mesh, "part"),
            "o part\n"
            "v 0 0 0\n"
            "v 1 0 0\n"
            "v 0 1.5 -0\n"
            "v 1e-07 3e+20 0.1\n"
            "f 3 2 1\n");
}

TEST(ObjWriter, NumbersUpTo65536AndLayoutsOfAnyNumberOfDigits) {
  const xmmesh Grid = samples::MakeTexturedGrid(256);
  const std::string Text = ObjText(Grid);
  // Index 65535 is written as 65536, which no longer fits the 16 bits of a mesh index, so the 1
  // must be added in a wider type.
  EXPECT_NE(Text.find("\nf 65280/65280 65536/65536 65535/65535\n"), std::string::npos);
  // One o line, 65536 lines each of v and vt, and two faces for each of 255 * 255 cells: 261123 in
  // all.
  EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 1 + 2 * 65536 + 255 * 255 * 2);
}

TEST(ObjWriter, NamesTheObjectWithoutControlCharacters) {
  const xmmesh Mesh = PlainMesh({}, {});
  // A newline in the name would end the o line early. Control characters become underscores one
  // for one, while spaces, # and UTF-8 letters stay.
  EXPECT_EQ(ObjText(Mesh, "a\nb\tc\x7f d"), "o a_b_c_ d\n");
  EXPECT_EQ(ObjText(Mesh, ""), "o\n");
  EXPECT_EQ(ObjText(Mesh, "Ünïcode #1"), "o Ünïcode #1\n");
}

TEST(ObjWriter, RefusesAMeshThatOBJCannotHoldBeforeMakingTheFile) {
  const float NaN = std::numeric_limits<float>::quiet_NaN(), Infinity = std::numeric_limits<float>::infinity();
  xmmesh Short = PlainMesh({{0, 0, 0, {}}}, {0, 0, 0});
  Short.Header.VertexCount = 2;
  struct TCase {
    const char* Name;
    xmmesh Mesh;
    const char* Message;
  };
  // In the index case the second triangle is face 1, and with two vertices the highest index is 1.
  // The texture case has no faces, so vertices are checked whether or not a face names them.
  const TCase Cases[] = {
      {"index", PlainMesh({{0, 0, 0, {}}, {1, 0, 0, {}}}, {0, 1, 0, 1, 0, 2}),
       "face 1 names vertex 2, but the vertex list has 2 entries"},
      {"position", PlainMesh({{0, 0, 0, {}}, {1, NaN, 0, {}}}, {0, 1, 0}), "vertex 1 has a position that is not finite"},
      {"texture", TexturedMesh({{0, 0, 0, {}, 0, -Infinity}}, {}), "vertex 0 has a texture coordinate that is not finite"},
      {"whole", Short, "The mesh to write is incomplete: its arrays are shorter than its header says"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    testing::TTempDir Folder;
    try {
      MakeObjFile(Folder / "out.obj", Case.Mesh, "x");
      ADD_FAILURE() << "not refused";
    } catch (const Error& Failure) {
      EXPECT_STREQ(Failure.what(), Case.Message);
    }
    EXPECT_TRUE(testing::EntryNames(Folder.Path()).empty());
  }
  // A partial triangle is not checked: it is not written.
  EXPECT_EQ(ObjText(PlainMesh({{0, 0, 0, {}}}, {0, 0, 0, 9}), "p"), "o p\nv 0 0 0\nf 1 1 1\n");
}

}  // namespace
}  // namespace meshferry
