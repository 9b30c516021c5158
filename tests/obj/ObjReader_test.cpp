/*
 * Drives ReadObjText with OBJ texts built in the code and checks the document it returns, or the
 * line and message of the TObjLineError it throws. Tests of refusals and of number forms run each
 * text through both the fast and the word-by-word scan, which must agree with one expected result.
 * The rest read with the default scan and look at passed-over statements, the split into objects,
 * the memory budget and loading from disk. Expected line numbers count from 1 over the whole text,
 * so adding a line to a test text shifts the numbers after it.
 */
#include "obj/ObjDocument.h"

#include <gtest/gtest.h>

#include <string>

#include "obj/ObjError.h"
#include "obj/ObjToXm.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

const char* const kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// Reads every text of the table with each scan and expects a TObjLineError. An exception of
// another type is not caught here and fails the test.
TEST(ObjReader, EachMalformedLineFailsWithItsNumberAndWhatIsWrong) {
  struct TCase {
    // A std::string and not a pointer, because the UTF-16 case holds zero bytes and needs its
    // length of 6 given.
    std::string Text;
    std::uint32_t Line;
    // Compared whole with the failure's message, which holds no line number of its own.
    std::string Detail;
  };
  const TCase Cases[] = {
      {"v 1 2\n", 1, "a \"v\" line has 3 coordinates, 4 with a weight or 6 with a colour, not 2"},
      {"v 1 2 3 4 5\n", 1, "a \"v\" line has 3 coordinates, 4 with a weight or 6 with a colour, not 5"},
      {"v 1 2 3\n\n# x\nv 1 x 3\n", 4, "\"x\" is not a number"},
      {"v nan 0 0\n", 1, "\"nan\" is not a finite number"},
      {"v 0 1e39 0\n", 1, "\"1e39\" is beyond the range of a float"},
      {"vt\n", 1, "a \"vt\" line has 1 to 3 numbers, not 0"},
      {"vt 0 0 0 0\n", 1, "a \"vt\" line has 1 to 3 numbers, not 4"},
      {"vt 0 1e300\n", 1, "\"1e300\" is beyond the range of a float"},
      {"vt 0,5 0\n", 1, "\"0,5\" is not a number"},
      {"vn 0 0\n", 1, "a \"vn\" line has 3 numbers, not 2"},
      {"vn 0 0 -inf\n", 1, "\"-inf\" is not a finite number"},
      {std::string(kTriangle) + "f 1 2\n", 4, "a face has at least 3 corners, not 2"},
      {std::string(kTriangle) + "f 1/x 2 3\n", 4, "corner \"1/x\" is not of the form v, v/vt, v//vn or v/vt/vn"},
      {std::string(kTriangle) + "f 1 2 3/1/1/1\n", 4,
       "corner \"3/1/1/1\" is not of the form v, v/vt, v//vn or v/vt/vn"},
      {std::string(kTriangle) + "f 1 2 +3\n", 4, "corner \"+3\" is not of the form v, v/vt, v//vn or v/vt/vn"},
      {std::string(kTriangle) + "f 1 2 3 \\\n", 4, "corner \"\\\" is not of the form v, v/vt, v//vn or v/vt/vn"},
      {std::string(kTriangle) + "f 0 1 2\n", 4, "corner \"0\" names vertex 0, but OBJ counts from 1 (and back from -1)"},
      {std::string(kTriangle) + "f 1 2 4\n", 4, "corner \"4\" names vertex 4, but the lines above it define 3"},
      {std::string(kTriangle) + "f -4 2 3\n", 4, "corner \"-4\" names vertex -4, but the lines above it define 3"},
      {std::string(kTriangle) + "f 1 2 99999999999999999999\n", 4,
       "corner \"99999999999999999999\" names vertex 99999999999999999999, but the lines above it define 3"},
      {std::string(kTriangle) + "f 3 1 2\nv 1 1 1\nf 1 2 5\n", 6,
       "corner \"5\" names vertex 5, but the lines above it define 4"},
      {std::string(kTriangle) + "vt 0 0\nf 1/1 2/2 3/1\n", 5,
       "corner \"2/2\" names texture coordinate 2, but the lines above it define 1"},
      {std::string(kTriangle) + "f 1//1 2//1 3//1\n", 4,
       "corner \"1//1\" names normal 1, but the lines above it define 0"},
      {std::string(kTriangle) + "vn 0 0 1\nf 1//1 2//1 3//0\n", 5,
       "corner \"3//0\" names normal 0, but OBJ counts from 1 (and back from -1)"},
      {"v 0 0 0\nsurf 0 1 0 1 1 2 3\n", 2, "free-form geometry (\"surf\") cannot become an XM mesh; only polygon faces can"},
      {"1 2 3\n", 1, "\"1\" is not an OBJ statement"},
      {"v 1 2 3\n\x01v 1 2 3\n", 2, "\"?v\" is not an OBJ statement"},
      // Tokens are quoted as every reader quotes them (QuotedToken): whole up
      // to 64 bytes, beyond that their first 61 and "...".
      {"v 0 0 " + std::string(63, '7') + "x\n", 1, "\"" + std::string(63, '7') + "x\" is not a number"},
      {"v 0 0 " + std::string(64, '7') + "x\n", 1, "\"" + std::string(61, '7') + "...\" is not a number"},
      {std::string(kTriangle) + "f 1 2 " + std::string(70, '3') + "/\n", 4,
       "corner \"" + std::string(61, '3') + "...\" is not of the form v, v/vt, v//vn or v/vt/vn"},
      {std::string("\xFF\xFEv\0 \0", 6), 1, "the text is UTF-16, but OBJ text is read as UTF-8"},
      // Lines that start out plain and turn out not to be.
      {"v 1 2 3#c\n", 1, "\"3#c\" is not a number"},
      {"v 1 2 3 4 5 6 7\n", 1, "a \"v\" line has 3 coordinates, 4 with a weight or 6 with a colour, not 7"},
      {"v 1 2 #3\n", 1, "a \"v\" line has 3 coordinates, 4 with a weight or 6 with a colour, not 2"},
      {"vt 0.5 0.5 nan\n", 1, "\"nan\" is not a finite number"},
      {"vt 0.5 -3.5e38\n", 1, "\"-3.5e38\" is beyond the range of a float"},
      {"vn 1 2 3 4\n", 1, "a \"vn\" line has 3 numbers, not 4"},
      {std::string(kTriangle) + "f 1/2/ 2 3\n", 4, "corner \"1/2/\" is not of the form v, v/vt, v//vn or v/vt/vn"},
      {std::string(kTriangle) + "f 1// 2 3\n", 4, "corner \"1//\" is not of the form v, v/vt, v//vn or v/vt/vn"},
      // At the very end of the text, with no line end after it.
      {std::string(kTriangle) + "vt 0 0\nf 1/1 2/1 3/", 5, "corner \"3/\" is not of the form v, v/vt, v//vn or v/vt/vn"},
      {std::string(kTriangle) + "vn 0 0 1\nf 1//1 2//1 3//", 5,
       "corner \"3//\" is not of the form v, v/vt, v//vn or v/vt/vn"},
      {std::string(kTriangle) + "f 1 2 3\nv 1 2", 5,
       "a \"v\" line has 3 coordinates, 4 with a weight or 6 with a colour, not 2"},
      {std::string(kTriangle) + "f 3# 1 2\n", 4, "corner \"3#\" is not of the form v, v/vt, v//vn or v/vt/vn"},
      {std::string(kTriangle) + "f 1 2 --3\n", 4, "corner \"--3\" is not of the form v, v/vt, v//vn or v/vt/vn"},
      {std::string(kTriangle) + "f 1 2 -0\n", 4, "corner \"-0\" names vertex 0, but OBJ counts from 1 (and back from -1)"},
      {std::string(kTriangle) + "f 1 2 9999999999\n", 4,
       "corner \"9999999999\" names vertex 9999999999, but the lines above it define 3"},
      {std::string(kTriangle) + "f 1 2 000000000003 #\nf 1 2\n", 5, "a face has at least 3 corners, not 2"},
  };
  for (const TCase& Case : Cases)
    for (TObjScan Scan : {TObjScan::Fast, TObjScan::WordByWord}) {
      SCOPED_TRACE(Case.Text + (Scan == TObjScan::Fast ? " (fast)" : " (word by word)"));
      try {
        ReadObjText(Case.Text, Scan);
        // Reached only when nothing was thrown. It records the failure without ending the test, so
        // the remaining cases still run.
        ADD_FAILURE() << "read without failure";
      } catch (const TObjLineError& Failure) {
        EXPECT_EQ(Failure.Line(), Case.Line);
        EXPECT_EQ(Failure.Detail(), Case.Detail);
        // The line is the failure's place, so a host names it once, before the message.
        EXPECT_EQ(std::string(Failure.what()), Case.Detail);
        EXPECT_EQ(PlaceOf(Failure).Line, static_cast<std::int64_t>(Case.Line));
      }
    }
}

TEST(ObjReader, ReadsNumbersCommentsAndLineEndingsOfEveryKind) {
  for (TObjScan Scan : {TObjScan::Fast, TObjScan::WordByWord}) {
  SCOPED_TRACE(Scan == TObjScan::Fast ? "fast" : "word by word");
  const TObjDocument Document = ReadObjText(
      "\xEF\xBB\xBF# made by hand\r\n"
      "\tv  1.5\t-2 +3e1 1\r\n"       // a weight
      "v 0 0 0 0.5 0.5 0.5 # colour\n"  // a colour, then a comment
      "v .5 5. -0\n"
      "vt 0.25\n"                       // V missing: 0, which XM holds as 1
      "vt 0.5 0.75 1\n"
      "vn 0 0 1\n"
      "\n"
      "   \n"
      "f 1/1/1 2/2/1 3/1/1 # a comment\n"
      "f 3//1 2//1 1//1\n"
      "f -1/-1 -2/-2 -3/-1", Scan);
  // ASSERT and not EXPECT, because the lines below index into the vector and must not run if it is
  // shorter.
  ASSERT_EQ(Document.Positions.size(), 3u);
  // "+3e1" reads as 30, and the fourth number, the weight, has no place among the three kept.
  EXPECT_EQ(Document.Positions[0], (std::array<float, 3>{1.5f, -2, 30}));
  EXPECT_EQ(Document.Positions[2], (std::array<float, 3>{0.5f, 5, -0.0f}));
  EXPECT_EQ(Document.PositionLines, (std::vector<std::uint32_t>{2, 3, 4}));
  ASSERT_EQ(Document.Textures.size(), 2u);
  // V is stored as 1 - V: the missing V counts as 0 and gives 1, while 0.75 below gives 0.25. A
  // third number on a "vt" line is dropped.
  EXPECT_EQ(Document.Textures[0], (std::array<float, 2>{0.25f, 1}));
  EXPECT_EQ(Document.Textures[1], (std::array<float, 2>{0.5f, 0.25f}));
  EXPECT_EQ(Document.NormalCount, 1u);
  ASSERT_EQ(Document.Faces.size(), 3u);
  EXPECT_EQ(Document.Faces[2].Line, 12u);
  // Corners of all faces lie in one list in file order, counted from 0, with -1 for a corner that
  // names no texture coordinate. Numbers from the back resolve against what is defined so far:
  // with three positions and two texture coordinates, "-1/-1" becomes 2 and 1, and "-3/-1" becomes
  // 0 and 1.
  std::vector<std::pair<int, int>> Corners;
  for (const TObjCorner& Corner : Document.Corners) Corners.emplace_back(Corner.Position, Corner.Texture);
  EXPECT_EQ(Corners, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 0}, {2, -1}, {1, -1}, {0, -1},
                                                        {2, 1}, {1, 0}, {0, 1}}));
  }
}

// Of the statements that add nothing to the mesh, only "l", "p" and the unknown "t" must be
// reported. "mtllib", "usemtl", "s" and "vp" are passed over without an entry, and none of them
// makes the read fail.
TEST(ObjReader, PassesOverLinesPointsAndUnknownStatementsAndSaysSo) {
  const TObjDocument Document = ReadObjText(std::string(kTriangle) +
                                            "mtllib a.mtl\nusemtl red\ns off\ns 1\nl 1 2\np 3\nl 2 3\n"
                                            "vp 0.5\nt crease 2/1/0 1 2 7.0\nf 1 2 3\n");
  ASSERT_EQ(Document.PassedOver.size(), 3u);
  EXPECT_EQ(Document.PassedOver[0].Statement, "l");
  EXPECT_EQ(Document.PassedOver[0].FirstLine, 8u);
  EXPECT_EQ(Document.PassedOver[0].Count, 2u);
  EXPECT_EQ(Document.PassedOver[1].Statement, "p");
  EXPECT_EQ(Document.PassedOver[1].Count, 1u);
  EXPECT_EQ(Document.PassedOver[2].Statement, "t");
  EXPECT_EQ(Document.PassedOver[2].FirstLine, 12u);
  EXPECT_EQ(Document.Faces.size(), 1u);
}

// Puts the objects of a text into one string, each as its name, starting line, and numbers of
// positions and faces, so that a case can be compared in a single check. A text without objects
// gives an empty string.
std::string ObjectsOf(const std::string& Text) {
  const TObjDocument Document = ReadObjText(Text);
  std::string Listed;
  for (const TObjObject& Object : Document.Objects)
    Listed += "[" + Object.Name + " @" + std::to_string(Object.Line) + " v" + std::to_string(Object.Positions.Size()) +
              " f" + std::to_string(Object.Faces.Size()) + "]";
  return Listed;
}

// Once a text has an "o" line, its "g" lines start no object; without one, they do. The position
// count is of "v" lines within the object's own part, not of vertices its faces use: "Right" has
// two faces on the vertices of "Left side" and still shows v0.
TEST(ObjReader, ObjectsAreThePartsThatOLinesOrElseGLinesStart) {
  const std::string F = "f 1 2 3\n";
  struct TCase {
    const char* Name;
    std::string Text;
    const char* Objects;
  };
  const TCase Cases[] = {
      {"o lines", "o  Left side \n" + std::string(kTriangle) + F + "o Right\n" + F + F, "[Left side @1 v3 f1][Right @6 v0 f2]"},
      {"g lines", "g a b\n" + std::string(kTriangle) + F + "g c\n" + F, "[a b @1 v3 f1][c @6 v0 f1]"},
      {"g within o", "o one\ng x\n" + std::string(kTriangle) + F + "g y\n" + F, "[one @1 v3 f2]"},
      {"faces before the first", std::string(kTriangle) + F + "o later\n" + F, "[ @0 v3 f1][later @5 v0 f1]"},
      {"vertices before the first", std::string(kTriangle) + "g mesh\n" + F, "[mesh @4 v0 f1]"},
      {"no face", "o a\nv 0 0 0\no b\no c\nv 1 1 1\n", "[a @1 v1 f0][c @4 v1 f0]"},
      {"no face, no vertex", "o a\ng b\no c\n", "[a @1 v0 f0][c @3 v0 f0]"},
      {"neither o nor g", std::string(kTriangle) + F, "[ @0 v3 f1]"},
      {"nothing", "# empty\n", ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(ObjectsOf(Case.Text), Case.Objects);
  }
}

// Reserves the full size first, since the texts built here run to many megabytes and would
// otherwise be copied again and again as they grow.
std::string Repeated(const std::string& Line, std::size_t Count) {
  std::string Text;
  Text.reserve(Line.size() * Count);
  for (std::size_t I = 0; I < Count; ++I) Text += Line;
  return Text;
}

// Files whose lines are a few bytes each but ask for tens of bytes of
// records: refused at the line where their records would pass the text's
// size and the allowance, in both scans alike.
TEST(ObjReader, LinesThatAskForMoreMemoryThanTheirTextAreRefusedWhereTheyPassIt) {
  struct TCase {
    const char* Name;
    std::string Text;
    // Null where each line has a different first word, so that there is no single one to expect.
    const char* Keyword;
    std::uint32_t FirstLineRefused;  // no line before it could pass the budget
  };
  // Each word is new, from k1000000 to k1999999, so the lines cannot share one passed-over entry
  // and its count as repeated statements do.
  std::string Keywords;
  for (int I = 0; I < 1000000; ++I) Keywords += "k" + std::to_string(1000000 + I) + "\n";
  const TCase Cases[] = {
      {"tiny faces", kTriangle + Repeated("f 1 2 3\n", 2000000), "f", 1000},
      {"one polygon of many corners", kTriangle + ("f" + Repeated(" 1", 9000000)) + "\n", "f", 4},
      {"one-character texture coordinates", Repeated("vt 0\n", 5000000), "vt", 1000},
      {"empty objects", Repeated("o\n", 1000000), "o", 1000},
      {"empty groups", Repeated("g\n", 1000000), "g", 1000},
      {"a million made-up statements", Keywords, nullptr, 1000},
  };
  for (const TCase& Case : Cases)
    for (TObjScan Scan : {TObjScan::Fast, TObjScan::WordByWord}) {
      SCOPED_TRACE(std::string(Case.Name) + (Scan == TObjScan::Fast ? " (fast)" : " (word by word)"));
      try {
        ReadObjText(Case.Text, Scan);
        ADD_FAILURE() << "read without failure";
      } catch (const TObjLineError& Failure) {
        // The line named is one of the statement's own, past the allowance.
        const std::size_t LineStart = [&] {
          std::size_t At = 0;
          for (std::uint32_t L = 1; L < Failure.Line(); ++L) At = Case.Text.find('\n', At) + 1;
          return At;
        }();
        // The first word of the refused line. It ends at a space or at the line end, as a bare "o"
        // has no space after it.
        const std::string Line = Case.Text.substr(LineStart, Case.Text.find_first_of(" \n", LineStart) - LineStart);
        if (Case.Keyword) {
          EXPECT_EQ(Line, Case.Keyword);
        }
        EXPECT_GE(Failure.Line(), Case.FirstLineRefused);
        // Built from the word found in the text, so the made-up statements are checked too. The
        // size is that of the whole text, not of the part read: 16000024 bytes for the tiny faces,
        // 24 of them the triangle's.
        EXPECT_EQ(Failure.Detail(), "the \"" + Line +
                                        "\" line asks for more memory than a file of this size could need "
                                        "(its text has " +
                                        std::to_string(Case.Text.size()) + " bytes)");
      }
    }
}

// The same kinds of lines in a real file's proportions read, however large,
// those of plain corner numbers, which keep a little more than their text,
// too.
TEST(ObjReader, LargeOrdinaryFilesKeepWithinTheirBudget) {
  std::string Plain;
  // Starting at 1000000 gives every corner seven digits. The highest one named is 1999999 +
  // 1000002 = 3000001.
  for (int I = 0; I < 2000000; ++I)
    Plain += "f " + std::to_string(1000000 + I) + " " + std::to_string(1000001 + I) + " " +
             std::to_string(1000002 + I) + "\n";
  // The vertices go in front because a corner may only name lines above it. There are 3000002 of
  // them, just enough to cover the highest corner.
  Plain = Repeated("v 0.123456 0.234567 0.345678\n", 1000002 + 2000000) + Plain;
  // Makes sure the text is far larger than the fixed allowance, so that reading it depends on the
  // part of the budget that grows with the text.
  ASSERT_GT(Plain.size(), std::size_t{4 * kObjMemoryAllowance});
  EXPECT_EQ(ReadObjText(Plain).Faces.size(), 2000000u);
  std::string Text;
  constexpr int kParts = 5;
  for (int Part = 0; Part < kParts; ++Part) {
    Text += "o part" + std::to_string(Part) + "\n";
    for (int I = 0; I < 65536; ++I)
      Text += "v " + std::to_string(I * 0.001234567) + " " + std::to_string(I * 0.7654321) + " 0.5\nvt " +
              std::to_string(I / 65536.0) + " 0.25\n";
    // Corners count back from the last vertex, so the same face lines fit every part. The first
    // face starts at -65536, the part's first vertex, and the last ends at -65534 + 65533 = -1,
    // its last one.
    for (int I = 0; I + 2 < 65536; I += 1) {
      const std::string A = std::to_string(-65536 + I), B = std::to_string(-65535 + I), C = std::to_string(-65534 + I);
      Text += "f " + A + "/" + A + " " + B + "/" + B + " " + C + "/" + C + "\n";
      // The same triangle with its corners in reverse order, which doubles the faces without
      // needing more vertices.
      Text += "f " + C + "/" + C + " " + B + "/" + B + " " + A + "/" + A + "\n";
    }
  }
  ASSERT_GT(Text.size(), std::size_t{2 * kObjMemoryAllowance});
  const TObjDocument Document = ReadObjText(Text);
  // Each part has 65534 steps of two faces, so the five parts make 655340.
  EXPECT_EQ(Document.Faces.size(), std::size_t{kParts} * 2 * 65534);
  EXPECT_EQ(Document.Objects.size(), std::size_t{kParts});
}

// A file that cannot be opened has no line to blame, so the failure is caught as the general
// Error.
TEST(ObjReader, LoadsAFileAndNamesAFileItCannotOpen) {
  testing::TTempDir Folder;
  testing::WriteBytes(Folder / "a.obj", std::string(kTriangle) + "f 1 2 3\n");
  EXPECT_EQ(LoadObjFile(Folder / "a.obj").Faces.size(), 1u);
  try {
    LoadObjFile(Folder / "missing.obj");
    ADD_FAILURE() << "loaded";
  } catch (const Error& Failure) {
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the message begins with these words. What follows them is left unchecked.
    EXPECT_EQ(std::string(Failure.what()).rfind("Cannot open file \"", 0), 0u) << Failure.what();
  }
}

}  // namespace
}  // namespace meshferry
