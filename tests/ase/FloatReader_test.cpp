/*
 * Pins down how a float reader settles on a decimal separator and keeps to it, first on a bare
 * reader, then through documents, and how values are narrowed to single precision. A fresh reader
 * is undecided and the first text given to it fixes the mark, so the order of reads inside a test
 * matters. Failures are compared as exact message text.
 */
#include <gtest/gtest.h>

#include <string>

#include "AseTestSupport.h"

namespace meshferry {
namespace {

using testing::ErrorOf;

std::string NotAFloat(const std::string& Text) { return "'" + Text + "' is not a valid floating point value"; }

struct TDetectionCase {
  std::string First;
  char Mark;
  std::string FirstOutcome;  // the value printed, or the error
  std::string Second;
  std::string SecondOutcome;
};

// Folds value and failure into one string so a case can expect either. std::to_string prints six
// decimals, which is why 0,5 is expected as "0.500000".
std::string Outcome(TFloatReader& Reader, const std::string& Text) {
  std::string Result;
  const std::string Message = ErrorOf([&] { Result = std::to_string(static_cast<double>(Reader.ReadFloat(Text))); });
  return Message == "<no error>" ? Result : Message;
}

class SeparatorDetection : public ::testing::TestWithParam<TDetectionCase> {};

TEST_P(SeparatorDetection, FirstTextFixesTheSeparatorEvenWhenItFails) {
  const TDetectionCase& Case = GetParam();
  TFloatReader Reader;
  EXPECT_TRUE(Reader.Detecting());
  EXPECT_EQ(Outcome(Reader, Case.First), Case.FirstOutcome);
  EXPECT_FALSE(Reader.Detecting());
  EXPECT_EQ(Reader.DecimalMark(), Case.Mark);
  EXPECT_EQ(Outcome(Reader, Case.Second), Case.SecondOutcome);
}

// "1,2,3" fails yet still leaves the comma in force, so "2,5" then reads as 2.5. "7" has no
// separator at all and settles on the point, so "0,5" fails after it.
INSTANTIATE_TEST_SUITE_P(
    FirstTexts, SeparatorDetection,
    ::testing::Values(TDetectionCase{"0.0000", '.', "0.000000", "1,5", NotAFloat("1,5")},
                      TDetectionCase{"0,5", ',', "0.500000", "0.5", NotAFloat("0.5")},
                      TDetectionCase{"1,2,3", ',', NotAFloat("1,2,3"), "2,5", "2.500000"},
                      TDetectionCase{"7", '.', "7.000000", "0,5", NotAFloat("0,5")}));

// A scene and a one-vertex mesh whose floats all use Mark.
std::string SceneWithSeparator(char Mark) {
  std::string Text =
      "*SCENE { *SCENE_AMBIENT_STATIC 0.5 0.25 0.125 }\r\n"
      "*GEOMOBJECT { *MESH { *MESH_VERTEX_LIST { *MESH_VERTEX 0 1.5 -2.5 3.75 } } }\r\n";
  // Points occur only inside the numbers of this text, so swapping them all leaves keywords and
  // the vertex index alone.
  for (char& C : Text)
    if (C == '.') C = Mark;
  return Text;
}

void ExpectSceneValues(const TASEFile& Document) {
  EXPECT_FLOAT_EQ(Document.Scene->AmbientStatic.G, 0.25f);
  const TASEVector& Vertex = Document.GeomObject(0).Mesh->VertexList->Vertices.at(0);
  EXPECT_FLOAT_EQ(Vertex.X, 1.5f);
  EXPECT_FLOAT_EQ(Vertex.Z, 3.75f);
}

TEST(SeparatorPerFile, FilesWithDifferentSeparatorsLoadOneAfterTheOther) {
  // Both orders are tried because a mark carried over from the previous document would make the
  // second load fail.
  for (const char* Order : {".,", ",."}) {
    for (const char* Mark = Order; *Mark; ++Mark) {
      TASEFile Document;
      const std::string Text = SceneWithSeparator(*Mark);
      ASSERT_EQ(ErrorOf([&] { Document.LoadFromBytes(Text); }), "<no error>") << "separator " << *Mark;
      ExpectSceneValues(Document);
    }
  }
}

TEST(SeparatorPerFile, WithinOneFileTheOtherSeparatorFails) {
  TASEFile Document;
  EXPECT_EQ(ErrorOf([&] { Document.LoadFromBytes("*SCENE { *SCENE_AMBIENT_STATIC 0.5 1,5 0 }"); }), NotAFloat("1,5"));
}

// 1E39 fits a double but lies beyond the largest float, about 3.4E38, so only the narrowing can
// overflow.
TEST(SingleStore, BeyondTheFloatRangeOverflowsAtTheStore) {
  EXPECT_EQ(testing::ParseError<TASENodeTM>("{ *TM_ROTANGLE 1E39 }"), "Floating point overflow");
}

// ReadSingle takes a fast form for plain decimals once the separator is
// fixed; every other text, and the first, still go the slow way.
TEST(SingleStore, ReadSingleGivesTheSlowFormsFloatAndMessages) {
  TFloatReader Reader;
  // This first read fixes the comma, and the cases below depend on it: they share the reader, so
  // "0.5" must fail.
  EXPECT_EQ(Reader.ReadSingle("0,5"), 0.5f);
  // 16777217 is 2^24 + 1, which a float cannot hold; it rounds to the even neighbour 16777216.
  const struct {
    std::string Text;
    std::string Outcome;
  } Cases[] = {
      {"-49,7214469909668", "-49.721447"}, {" 1,5 ", "1.500000"}, {"1,5e2", "150.000000"},
      {"0.5", NotAFloat("0.5")}, {"1E39", "Floating point overflow"}, {"16777217", "16777216.000000"},
  };
  for (const auto& Case : Cases) {
    std::string Result;
    const std::string Message =
        ErrorOf([&] { Result = std::to_string(static_cast<double>(Reader.ReadSingle(Case.Text))); });
    EXPECT_EQ(Message == "<no error>" ? Result : Message, Case.Outcome) << Case.Text;
  }
}

}  // namespace
}  // namespace meshferry
