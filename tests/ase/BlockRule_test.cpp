#include <gtest/gtest.h>

#include <string>

#include "AseTestSupport.h"

namespace meshferry {
namespace {

using testing::ErrorOf;
using testing::ParseError;

TEST(BlockRule, ConsumesItsClosingBraceAndNothingMore) {
  TTokenStream Stream = TTokenStream::OverBytes("{ *SCENE_FIRSTFRAME 5 } after");
  TASEScene Scene;
  Scene.Parse(Stream);
  EXPECT_EQ(Scene.FirstFrame, 5);
  EXPECT_EQ(Stream.Level(), 0);
  EXPECT_EQ(Stream.NextToken(), "after");
}

TEST(BlockRule, StartsFromWhateverLevelTheParentIsAt) {
  TTokenStream Stream = TTokenStream::OverBytes("{ { *SCENE_LASTFRAME 2 } *SCENE_LASTFRAME 3 }");
  Stream.NextToken();
  TASEScene Scene;
  Scene.Parse(Stream);
  EXPECT_EQ(Stream.Level(), 1);
  EXPECT_EQ(Scene.LastFrame, 2);
}

TEST(BlockRule, UnknownNestedBlocksAreReadTokenByToken) {
  TASEScene Scene;
  testing::ParseText(Scene,
                     "{ *SCENE_UNKNOWN { *SCENE_FRAMESPEED 25 { deeper } } *SCENE_FRAMESPEED_X 3 }");
  EXPECT_EQ(Scene.FrameSpeed, 25);
  // A keyword's value is the next token, whatever it is.
  EXPECT_EQ(ParseError<TASEScene>("{ *SCENE_LASTFRAME *SCENE_FIRSTFRAME 9 }"),
            "'*SCENE_FIRSTFRAME' is not a valid integer value");
}

TEST(BlockRule, TheBraceMustBeExact) {
  EXPECT_EQ(ParseError<TASEScene>("{*SCENE_FIRSTFRAME 1 }"), "Can't deal with this! (Token: \"{*SCENE_FIRSTFRAME\")");
  EXPECT_EQ(ParseError<TASEScene>(""), "Can't deal with this! (Token: \"\")");
}

TEST(BlockRule, TheTextMayNotEndInsideTheBlock) {
  EXPECT_EQ(ParseError<TASEScene>("{ *SCENE_UNKNOWN { }"), "Brackets do not match!");
}

// The loop reads its next token before it looks at Level, so the token
// after a brace taken as a value is lost to the parent.
TEST(BlockRule, AValueThatTakesABraceClosesTheBlock) {
  TTokenStream Stream = TTokenStream::OverBytes("{ *MATERIAL_SHADING } *MATERIAL_SHINE 2 }");
  TASEMaterial Material;
  Material.Parse(Stream);
  EXPECT_EQ(Material.Shading, "}");
  EXPECT_EQ(Material.Shine, 0.0f);
  EXPECT_EQ(Stream.Level(), 0);
  EXPECT_EQ(Stream.NextToken(), "2");
}

}  // namespace
}  // namespace meshferry
