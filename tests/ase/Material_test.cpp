/*
 * Checks how scene, map, material and material list blocks are read into their structures, from
 * defaults and plain fields to nested blocks and the limits on them. Maps go to a slot chosen by
 * keyword, sub-materials are appended in the order they appear, and top-level materials go to the
 * slot their index names. Small blocks go through the shared parse helpers, while the tests of
 * nesting limits also load whole documents. Failed loads are examined too, since what was read
 * before the error stays in the document.
 */
#include <gtest/gtest.h>

#include <string>

#include "AseTestSupport.h"

namespace meshferry {
namespace {

using testing::ErrorOf;
using testing::Parsed;
using testing::ParseError;

// A colour line carries three values, so alpha cannot come from the file: it is 1 both for the
// background that was read and for the ambient colour that has no line.
TEST(Scene, ColoursSetAlphaToOneAndMissingLinesKeepDefaults) {
  const auto Scene = Parsed<TASEScene>(
      "{ *scene_filename \"my  scene.max\" *SCENE_LASTFRAME 10 *SCENE_BACKGROUND_STATIC 0.5 0.25 1 }");
  EXPECT_EQ(Scene.FileName, "my scene.max");
  EXPECT_EQ(Scene.LastFrame, 10);
  EXPECT_EQ(Scene.BackgroundStatic.R, 0.5f);
  EXPECT_EQ(Scene.BackgroundStatic.B, 1.0f);
  EXPECT_EQ(Scene.BackgroundStatic.A, 1.0f);
  EXPECT_EQ(Scene.AmbientStatic.R, 0.0f);
  EXPECT_EQ(Scene.AmbientStatic.A, 1.0f);
}

// The amount of noise is taken from *UVW_NOUSE_AMT. The line *UVW_NOISE_AMT 9 follows it on
// purpose: if that keyword were also accepted, the later 9 would replace the expected 5.
TEST(Map, EveryFieldAndTheExporterSpellingOfNoiseAmount) {
  const auto Map = Parsed<TASEMap>(
      "{ *MAP_NAME \"Map #1\" *MAP_CLASS \"Bitmap\" *MAP_SUBNO 2 *MAP_AMOUNT 0.5 *BITMAP \"C:\\maps\\a b.tga\""
      " *MAP_TYPE \"Screen\" *UVW_U_OFFSET 0.25 *UVW_V_OFFSET 0.75 *UVW_V_TILING 3 *UVW_ANGLE 1.5"
      " *UVW_BLUR 2 *UVW_BLUR_OFFSET 4 *UVW_NOUSE_AMT 5 *UVW_NOISE_AMT 9 *UVW_NOISE_SIZE 6"
      " *UVW_NOISE_LEVEL 7 *UVW_NOISE_PHASE 8 *BITMAP_FILTER Pyramidal }");
  EXPECT_EQ(Map.Name, "Map #1");
  EXPECT_EQ(Map.MapClass, "Bitmap");
  EXPECT_EQ(Map.SubNo, 2);
  EXPECT_EQ(Map.Amount, 0.5f);
  EXPECT_EQ(Map.Bitmap, "C:\\maps\\a b.tga");
  EXPECT_EQ(Map.MapType, "\"Screen\"");  // a word keeps its quotes
  EXPECT_EQ(Map.UOffset, 0.25f);
  EXPECT_EQ(Map.VOffset, 0.75f);
  EXPECT_EQ(Map.UTiling, 0.0f);  // no line: the tiling starts at 0
  EXPECT_EQ(Map.VTiling, 3.0f);
  EXPECT_EQ(Map.Angle, 1.5f);
  EXPECT_EQ(Map.Blur, 2.0f);
  EXPECT_EQ(Map.BlurOffset, 4.0f);
  EXPECT_EQ(Map.NoiseAmount, 5.0f);
  EXPECT_EQ(Map.NoiseSize, 6.0f);
  EXPECT_EQ(Map.NoiseLevel, 7.0f);
  EXPECT_EQ(Map.NoisePhase, 8.0f);
  EXPECT_EQ(Map.BitmapFilter, "Pyramidal");
}

// The map keeps reading its own keywords inside a block it does not know, so the inner name
// overwrites the outer one.
TEST(Map, AnUnknownBlockInsideAMapHandsItsNameToTheMap) {
  const auto Map = Parsed<TASEMap>("{ *MAP_NAME \"Outer\" *MAP_GENERIC { *MAP_NAME \"Inner\" } }");
  EXPECT_EQ(Map.Name, "Inner");
}

struct TMapSlotCase {
  std::string Keyword;
  std::size_t Slot;
};

class MapSlots : public ::testing::TestWithParam<TMapSlotCase> {};

// Looks at all the slots, not just the expected one, so a keyword that filled a second slot would
// fail as well. The sub-number 4 shows that the block's contents reached the map in that slot.
TEST_P(MapSlots, EachMapKeywordFillsItsOwnSlot) {
  const auto Material = Parsed<TASEMaterial>("{ " + GetParam().Keyword + " { *MAP_SUBNO 4 } }");
  for (std::size_t Slot = 0; Slot < kMapSlotCount; ++Slot) {
    EXPECT_EQ(static_cast<bool>(Material.Maps[Slot]), Slot == GetParam().Slot) << "slot " << Slot;
  }
  EXPECT_EQ(Material.Maps[GetParam().Slot]->SubNo, 4);
}

// The numbers are the positions in Maps that other code indexes by, so reordering the slots breaks
// these cases. The lower-case last keyword checks that case is ignored.
INSTANTIATE_TEST_SUITE_P(
    InOrder, MapSlots,
    ::testing::Values(TMapSlotCase{"*MAP_AMBIENT", 0}, TMapSlotCase{"*MAP_DIFFUSE", 1},
                      TMapSlotCase{"*MAP_SPECULAR", 2}, TMapSlotCase{"*MAP_SHINE", 3},
                      TMapSlotCase{"*MAP_SHINESTRENGTH", 4}, TMapSlotCase{"*MAP_SELFILLUM", 5},
                      TMapSlotCase{"*MAP_OPACITY", 6}, TMapSlotCase{"*MAP_FILTERCOLOR", 7},
                      TMapSlotCase{"*MAP_BUMP", 8}, TMapSlotCase{"*MAP_REFLECT", 9},
                      TMapSlotCase{"*map_refract", 10}));

TEST(Material, DefaultsAndEveryPlainField) {
  const TASEMaterial Defaults;
  EXPECT_EQ(Defaults.Transparency, 1.0f);
  EXPECT_EQ(Defaults.WireSize, 1.0f);
  EXPECT_EQ(Defaults.Diffuse.A, 1.0f);
  // Transparency 0 and wire size 2 differ from their defaults of 1, so a line that was skipped
  // would show. Words such as bLiNn keep the case they have in the file.
  const auto Material = Parsed<TASEMaterial>(
      "{ *MATERIAL_NAME \"Wood  Dark\" *MATERIAL_CLASS \"Standard\" *MATERIAL_AMBIENT 0.1 0.2 0.3"
      " *MATERIAL_DIFFUSE 0.4 0.5 0.6 *MATERIAL_SPECULAR 0.7 0.8 0.9 *MATERIAL_SHINE 0.25"
      " *MATERIAL_SHINESTRENGTH 0.5 *MATERIAL_TRANSPARENCY 0 *MATERIAL_WIRESIZE 2 *MATERIAL_SHADING bLiNn"
      " *MATERIAL_XP_FALLOFF 0.125 *MATERIAL_SELFILLUM 0.75 *MATERIAL_FALLOFF In *MATERIAL_XP_TYPE Filter }");
  EXPECT_EQ(Material.Name, "Wood Dark");
  EXPECT_EQ(Material.MaterialClass, "Standard");
  // Values such as 0.2 and 0.6 have no exact binary form, so they get a tolerant comparison; 0.25,
  // 0.5 and the like are exact and can be compared with EXPECT_EQ.
  EXPECT_FLOAT_EQ(Material.Ambient.G, 0.2f);
  EXPECT_FLOAT_EQ(Material.Diffuse.B, 0.6f);
  EXPECT_FLOAT_EQ(Material.Specular.R, 0.7f);
  EXPECT_EQ(Material.Specular.A, 1.0f);
  EXPECT_EQ(Material.Shine, 0.25f);
  EXPECT_EQ(Material.ShineStrength, 0.5f);
  EXPECT_EQ(Material.Transparency, 0.0f);
  EXPECT_EQ(Material.WireSize, 2.0f);
  EXPECT_EQ(Material.Shading, "bLiNn");
  EXPECT_EQ(Material.XpFalloff, 0.125f);
  EXPECT_EQ(Material.SelfIllum, 0.75f);
  EXPECT_EQ(Material.Falloff, "In");
  EXPECT_EQ(Material.XpType, "Filter");
}

TEST(Material, ASecondMapOfOneSlotReplacesTheFirst) {
  const auto Material =
      Parsed<TASEMaterial>("{ *MAP_DIFFUSE { *MAP_NAME \"First\" } *MAP_DIFFUSE { *MAP_NAME \"Second\" } }");
  EXPECT_EQ(Material.Maps[kMapDiffuse]->Name, "Second");
}

// Neither the number after *SUBMATERIAL nor *NUMSUBMTLS places or limits anything: number 5 comes
// first and lands at position 0, and three blocks are kept though the count says 2. A nested
// sub-material belongs to its direct parent, so "Deeper" does not appear in the outer list.
TEST(Material, SubMaterialsKeepBlockOrderWhateverTheirNumbersAndCount) {
  const auto Material = Parsed<TASEMaterial>(
      "{ *NUMSUBMTLS 2 *SUBMATERIAL 5 { *MATERIAL_NAME \"Five\" } *SUBMATERIAL 0 { *MATERIAL_NAME \"Zero\""
      " *SUBMATERIAL 0 { *MATERIAL_NAME \"Deeper\" } } *SUBMATERIAL 1 { } }");
  EXPECT_EQ(Material.NumSubMtls, 2);
  ASSERT_EQ(Material.SubMaterials.size(), 3u);
  EXPECT_EQ(Material.SubMaterials[0]->Name, "Five");
  EXPECT_EQ(Material.SubMaterials[1]->Name, "Zero");
  ASSERT_EQ(Material.SubMaterials[1]->SubMaterials.size(), 1u);
  EXPECT_EQ(Material.SubMaterials[1]->SubMaterials[0]->Name, "Deeper");
}

// Unlike a map, a material has no use for *MAP_NAME or *BITMAP, so the stray block changes
// nothing. The shine after it shows that reading resumes at the right level.
TEST(Material, MapKeywordsInAnUnknownBlockAreNotMaterialKeywords) {
  const auto Material = Parsed<TASEMaterial>(
      "{ *MATERIAL_NAME \"Kept\" *MAP_GENERIC { *MAP_NAME \"Stray\" *BITMAP \"x.tga\" } *MATERIAL_SHINE 0.5 }");
  EXPECT_EQ(Material.Name, "Kept");
  EXPECT_EQ(Material.Shine, 0.5f);
  for (const auto& Map : Material.Maps) EXPECT_FALSE(Map);
}

// Nested sub-materials are the one chain of blocks without a natural end.
std::string NestedSubMaterials(int Depth) {
  std::string Text = "{ ";
  // One sub-material opens per line, so the Nth opens on line N, and the line in a depth message
  // tells which level was refused.
  for (int Level = 0; Level < Depth; ++Level) Text += "*SUBMATERIAL 0 {\n";
  // Runs once more than the loop above to close the outer brace as well: depth 2 gives three
  // closing braces.
  for (int Level = 0; Level <= Depth; ++Level) Text += "} ";
  return Text;
}

TEST(Material, NestingIsBoundedSoAHostileChainCannotExhaustTheStack) {
  const auto Deepest = Parsed<TASEMaterial>(NestedSubMaterials(kMaxBlockDepth - 1));
  ASSERT_EQ(Deepest.SubMaterials.size(), 1u);
  EXPECT_EQ(ParseError<TASEMaterial>(NestedSubMaterials(kMaxBlockDepth)),
            "Blocks are nested more than 256 levels deep at line 256; no scene nests that deep, the file is damaged");
  TASEFile Document;
  const std::string Million = "*MATERIAL_LIST { *MATERIAL 0 " + NestedSubMaterials(1000000) + " }";
  EXPECT_EQ(ErrorOf([&] { Document.LoadFromBytes(Million); }),
            "Blocks are nested more than 256 levels deep at line 255; no scene nests that deep, the file is damaged");
  // The list and its first material were stored before the failure deeper down, and they remain
  // after the error.
  ASSERT_TRUE(Document.MaterialList);
  EXPECT_EQ(Document.MaterialList->Materials.size(), 1u);
}

// The depth is the load's own limit, and its message names it.
TEST(Material, TheLoadsLimitsBoundTheNesting) {
  // The material list and the material are two blocks, the rest sub-materials.
  auto Scene = [](int SubMaterials) {
    return "*MATERIAL_LIST { *MATERIAL 0 " + NestedSubMaterials(SubMaterials) + " }";
  };
  const TReadLimits FourDeep{.MaxBlockDepth = 4};
  TASEFile Deepest;
  Deepest.LoadFromBytes(Scene(2), {}, FourDeep);
  ASSERT_TRUE(Deepest.MaterialList);
  EXPECT_EQ(Deepest.MaterialList->Materials[0]->SubMaterials.size(), 1u);
  TASEFile TooDeep;
  EXPECT_EQ(ErrorOf([&] { TooDeep.LoadFromBytes(Scene(3), {}, FourDeep); }),
            "Blocks are nested more than 4 levels deep at line 3; no scene nests that deep, the file is damaged");
}

// The index sets the position, and the list grows to hold it: index 3 gives four entries although
// *MATERIAL_COUNT says 2. Slots 0 and 2 stay null, so code that walks the list must test each
// entry. A repeated index replaces the earlier material.
TEST(MaterialList, MaterialsGoToTheSlotTheirIndexNames) {
  const auto List = Parsed<TASEMaterialList>(
      "{ *MATERIAL_COUNT 2 *MATERIAL 3 { *MATERIAL_NAME \"Three\" } *MATERIAL 1 { *MATERIAL_NAME \"One\" }"
      " *material 3 { *MATERIAL_NAME \"Three again\" } }");
  ASSERT_EQ(List.Materials.size(), 4u);
  EXPECT_FALSE(List.Materials[0]);
  EXPECT_EQ(List.Materials[1]->Name, "One");
  EXPECT_FALSE(List.Materials[2]);
  EXPECT_EQ(List.Materials[3]->Name, "Three again");
}

// An index decides how long the list becomes, so it is checked against the size of the text: 99999
// entries cannot come from 23 bytes.
TEST(MaterialList, NegativeAndUnfillableIndicesAreRefusedByName) {
  EXPECT_EQ(ParseError<TASEMaterialList>("{\n*MATERIAL -1 { } }"), "Negative index -1 on a *MATERIAL line (line 2)");
  EXPECT_EQ(ParseError<TASEMaterialList>("{ *MATERIAL 99999 { } }"),
            "Index 99999 on a *MATERIAL line (line 1) asks for more entries than the file could fill (its text "
            "has 23 bytes)");
}

TEST(MaterialList, Failures) {
  EXPECT_EQ(ParseError<TASEMaterialList>("{ *MATERIAL 0 *MATERIAL_NAME \"x\" }"),
            "Can't deal with this! (Token: \"*MATERIAL_NAME\")");
  EXPECT_EQ(ParseError<TASEMaterialList>("{ *MATERIAL 0 { *MAP_DIFFUSE { *BITMAP \"a"), "Unterminated string!");
  // The shine value 0.5 has already fixed the point as separator for this text, so 1,0 is refused.
  EXPECT_EQ(ParseError<TASEMaterialList>("{ *MATERIAL 0 { *MATERIAL_SHINE 0.5 *MATERIAL_SELFILLUM 1,0 } }"),
            "'1,0' is not a valid floating point value");
}

}  // namespace
}  // namespace meshferry
