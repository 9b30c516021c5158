// Records claim their memory from the budget the lists claim from: the
// text's size and the read's allowance. A file of very many tiny blocks is
// refused at the block that would go beyond, by its keyword and line; real
// files use a small part of the budget.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AseTestSupport.h"
#include "ase/BlockReader.h"
#include "support/SceneFixtures.h"

namespace meshferry {
namespace {

using testing::ErrorOf;

// Limits that leave Budget bytes for the lists and records of Text.
TReadLimits BudgetFor(std::string_view Text, std::int64_t Budget) {
  return {.MemoryAllowance = Budget - static_cast<std::int64_t>(Text.size())};
}

// What a material's slot in the material list costs.
constexpr auto kMaterialSlot = static_cast<std::int64_t>(sizeof(std::unique_ptr<TASEMaterial>));
// What a material's first map makes room for.
constexpr std::int64_t kMapRoom = HeapBytes(sizeof(TASEMapSlots::TRoom));

// Parses Text whole with Limits: the failure's message and line ("" and 0
// for none) and the budget left.
struct TLoad {
  std::string Message;
  std::int64_t Line = 0;
  std::int64_t BytesLeft = 0;
};

TLoad Load(std::string_view Text, const TReadLimits& Limits) {
  TLoad Result;
  TTokenStream Stream = TTokenStream::OverBytes(Text, {}, Limits);
  TASEFile Document;
  try {
    Document.Parse(Stream);
  } catch (const Error& Failure) {
    Result.Message = Failure.what();
    Result.Line = Failure.Place().Line;
  }
  Result.BytesLeft = Stream.MemoryBytesLeft();
  return Result;
}

struct TRefusalCase {
  const char* Name;
  std::string Text;
  // What the records before the one refused claim, and what that one does.
  std::int64_t Before;
  std::int64_t Refused;
  std::string Message;
  std::int64_t Line;
};

// With one byte less than the records need, the last is refused by its
// keyword and line; with exactly what they need, the file reads and leaves
// nothing over.
TEST(RecordMemory, TheRecordBeyondTheBudgetIsRefusedByItsBlocksLine) {
  const std::string Long = "\"a name of more than fifteen characters\"";
  const std::vector<TRefusalCase> Cases{
      {"material",
       "*MATERIAL_LIST {\n\t*MATERIAL 0 {\n\t\t*MATERIAL_NAME \"a\"\n\t}\n}\n",
       kPlacedRecordBytes<TASEMaterialList> + kMaterialSlot,
       kPlacedRecordBytes<TASEMaterial>,
       "The *MATERIAL block asks for more memory than a file of this size could need (its text has 58 "
       "bytes)",
       2},
      {"sub-material",
       "*MATERIAL_LIST {\n\t*MATERIAL 0 {\n\t\t*NUMSUBMTLS 1\n\t\t*SUBMATERIAL 0 {\n\t\t}\n\t}\n}\n",
       kPlacedRecordBytes<TASEMaterialList> + kMaterialSlot + kPlacedRecordBytes<TASEMaterial>,
       kAppendedRecordBytes<TASEMaterial>,
       "The *SUBMATERIAL block asks for more memory than a file of this size could need (its text has 76 "
       "bytes)",
       4},
      {"first map, with the room for the slots",
       "*MATERIAL_LIST {\n\t*MATERIAL 0 {\n\t\t*MAP_DIFFUSE {\n\t\t\t*MAP_AMOUNT 1.0\n\t\t}\n\t}\n}\n",
       kPlacedRecordBytes<TASEMaterialList> + kMaterialSlot + kPlacedRecordBytes<TASEMaterial>,
       kMapRoom + kPlacedRecordBytes<TASEMap>,
       "The *MAP_DIFFUSE block asks for more memory than a file of this size could need (its text has 77 "
       "bytes)",
       3},
      {"second map, in the room made",
       "*MATERIAL_LIST {\n\t*MATERIAL 0 {\n\t\t*MAP_DIFFUSE {\n\t\t}\n\t\t*MAP_BUMP {\n\t\t}\n\t}\n}\n",
       kPlacedRecordBytes<TASEMaterialList> + kMaterialSlot + kPlacedRecordBytes<TASEMaterial> + kMapRoom +
           kPlacedRecordBytes<TASEMap>,
       kPlacedRecordBytes<TASEMap>,
       "The *MAP_BUMP block asks for more memory than a file of this size could need (its text has 76 "
       "bytes)",
       5},
      {"object",
       "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n\t*NODE_NAME \"a\"\n}\n",
       kPlacedRecordBytes<TASEHeader>,
       kAppendedRecordBytes<TASEGeomObject>,
       "The *GEOMOBJECT block asks for more memory than a file of this size could need (its text has 56 "
       "bytes)",
       2},
      {"object in a group",
       "*GROUP \"g\" {\n\t*GEOMOBJECT {\n\t}\n}\n",
       kAppendedRecordBytes<TASEGroup>,
       kAppendedRecordBytes<TASEGeomObject>,
       "The *GEOMOBJECT block asks for more memory than a file of this size could need (its text has 33 "
       "bytes)",
       2},
      {"node transform",
       "*GEOMOBJECT {\n\t*NODE_TM {\n\t\t*TM_POS 1 2 3\n\t}\n}\n",
       kAppendedRecordBytes<TASEGeomObject>,
       kPlacedRecordBytes<TASENodeTM>,
       "The *NODE_TM block asks for more memory than a file of this size could need (its text has 47 "
       "bytes)",
       2},
      {"mesh",
       "*GEOMOBJECT {\n\t*MESH {\n\t\t*MESH_NUMVERTEX 0\n\t}\n}\n",
       kAppendedRecordBytes<TASEGeomObject>,
       kPlacedRecordBytes<TASEMesh>,
       "The *MESH block asks for more memory than a file of this size could need (its text has 48 bytes)",
       2},
      {"mesh list",
       "*GEOMOBJECT {\n\t*MESH {\n\t\t*MESH_FACE_LIST {\n\t\t}\n\t}\n}\n",
       kAppendedRecordBytes<TASEGeomObject> + kPlacedRecordBytes<TASEMesh>,
       kPlacedRecordBytes<TASEMeshFaceList>,
       "The *MESH_FACE_LIST block asks for more memory than a file of this size could need (its text has "
       "52 bytes)",
       3},
      {"comment",
       "*COMMENT \"a\"\n",
       0,
       kAppendedRecordBytes<TASEComment>,
       "The *COMMENT value asks for more memory than a file of this size could need (its text has 13 "
       "bytes)",
       1},
      {"long quoted value",
       "*GEOMOBJECT {\n\t*NODE_NAME " + Long + "\n}\n",
       kAppendedRecordBytes<TASEGeomObject>,
       StringHeapBytes(Long.size()),
       "The *NODE_NAME value asks for more memory than a file of this size could need (its text has 69 "
       "bytes)",
       2},
      {"long word",
       "*MATERIAL_LIST {\n\t*MATERIAL 0 {\n\t\t*MATERIAL_SHADING PhongBlinnAnisotropic\n\t}\n}\n",
       kPlacedRecordBytes<TASEMaterialList> + kMaterialSlot + kPlacedRecordBytes<TASEMaterial>,
       StringHeapBytes(std::string_view("PhongBlinnAnisotropic").size()),
       "The *MATERIAL_SHADING value asks for more memory than a file of this size could need (its text "
       "has 79 bytes)",
       3},
  };
  for (const TRefusalCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ASSERT_GT(Case.Refused, 0);
    const TLoad Short = Load(Case.Text, BudgetFor(Case.Text, Case.Before + Case.Refused - 1));
    EXPECT_EQ(Short.Message, Case.Message);
    EXPECT_EQ(Short.Line, Case.Line);
    const TLoad Enough = Load(Case.Text, BudgetFor(Case.Text, Case.Before + Case.Refused));
    EXPECT_EQ(Enough.Message, "");
    EXPECT_EQ(Enough.BytesLeft, 0);
  }
}

// A list's slots and its records share the budget: a material list whose
// slots took it all has none left for the materials themselves.
TEST(RecordMemory, ListsAndRecordsShareOneBudget) {
  const std::string Text = "*MATERIAL_LIST {\n\t*MATERIAL 1 {\n\t}\n}\n";
  const std::int64_t List = kPlacedRecordBytes<TASEMaterialList>;
  const TLoad SlotsOnly = Load(Text, BudgetFor(Text, List + 2 * kMaterialSlot));
  EXPECT_EQ(SlotsOnly.Message,
            "The *MATERIAL block asks for more memory than a file of this size could need (its text has 37 "
            "bytes)");
  const TLoad NoRoomForTheSlots = Load(Text, BudgetFor(Text, List + 2 * kMaterialSlot - 1));
  EXPECT_EQ(NoRoomForTheSlots.Message,
            "Index 1 on a *MATERIAL line (line 2) asks for more entries than the file could fill (its text has 37 "
            "bytes)");
}

// Empty material blocks, one per two lines.
std::string EmptyMaterials(int Count) {
  std::string Text = "*MATERIAL_LIST {\n";
  for (int I = 0; I < Count; ++I) Text += "*MATERIAL " + std::to_string(I) + " {\n}\n";
  return Text + "}\n";
}

// The default allowance lets a few thousand empty materials read, more
// than their text could pay for, and refuses a hundred thousand at the
// block where the budget runs out.
TEST(RecordMemory, TheDefaultAllowanceReadsThousandsOfEmptyMaterialsNotAHundredThousand) {
  const std::int64_t Material = kMaterialSlot + kPlacedRecordBytes<TASEMaterial>;
  const std::string Few = EmptyMaterials(5000);
  const TLoad FewLoaded = Load(Few, {});
  EXPECT_EQ(FewLoaded.Message, "");
  EXPECT_GT(5000 * Material, static_cast<std::int64_t>(Few.size()));

  const std::string Many = EmptyMaterials(100000);
  const std::int64_t Budget = static_cast<std::int64_t>(Many.size()) + kMemoryAllowance;
  // The materials that fit; the next one's slot fits too, and its record not.
  const std::int64_t ForMaterials = Budget - kPlacedRecordBytes<TASEMaterialList>;
  const std::int64_t Fitting = ForMaterials / Material;
  ASSERT_GE(ForMaterials % Material, kMaterialSlot);
  const std::int64_t Line = 2 + 2 * Fitting;
  const TLoad ManyLoaded = Load(Many, {});
  EXPECT_EQ(ManyLoaded.Message, std::string("The *MATERIAL block") +
                                    " asks for more memory than a file of this size could need (its text has " +
                                    std::to_string(Many.size()) + " bytes)");
  EXPECT_EQ(ManyLoaded.Line, Line);
}

// A scene of Count boxes in the layout of 3ds Max's exporter, each with a
// material of every standard keyword and a textured diffuse map.
std::string RealisticScene(int Count) {
  std::string Text = "*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"AsciiExport Version  2,00\"\n*MATERIAL_LIST {\n";
  Text += "\t*MATERIAL_COUNT " + std::to_string(Count) + "\n";
  for (int I = 0; I < Count; ++I) {
    const std::string N = std::to_string(I);
    Text += "\t*MATERIAL " + N + " {\n\t\t*MATERIAL_NAME \"Material #" + N +
            "\"\n\t\t*MATERIAL_CLASS \"Standard\"\n"
            "\t\t*MATERIAL_AMBIENT 0.5882\t0.5882\t0.5882\n\t\t*MATERIAL_DIFFUSE 0.5882\t0.5882\t0.5882\n"
            "\t\t*MATERIAL_SPECULAR 0.9000\t0.9000\t0.9000\n\t\t*MATERIAL_SHINE 0.1000\n"
            "\t\t*MATERIAL_SHINESTRENGTH 0.0000\n\t\t*MATERIAL_TRANSPARENCY 0.0000\n\t\t*MATERIAL_WIRESIZE 1.0000\n"
            "\t\t*MATERIAL_SHADING Blinn\n\t\t*MATERIAL_XP_FALLOFF 0.0000\n\t\t*MATERIAL_SELFILLUM 0.0000\n"
            "\t\t*MATERIAL_FALLOFF In\n\t\t*MATERIAL_XP_TYPE Filter\n"
            "\t\t*MAP_DIFFUSE {\n\t\t\t*MAP_NAME \"Map #" + N +
            "\"\n\t\t\t*MAP_CLASS \"Bitmap\"\n\t\t\t*MAP_SUBNO 1\n\t\t\t*MAP_AMOUNT 1.0000\n"
            "\t\t\t*BITMAP \"C:\\scenes\\maps\\texture " + N +
            ".tga\"\n\t\t\t*MAP_TYPE Screen\n\t\t\t*UVW_U_OFFSET 0.0000\n\t\t\t*UVW_V_OFFSET 0.0000\n"
            "\t\t\t*UVW_U_TILING 1.0000\n\t\t\t*UVW_V_TILING 1.0000\n\t\t\t*UVW_ANGLE 0.0000\n"
            "\t\t\t*UVW_BLUR 1.0000\n\t\t\t*UVW_BLUR_OFFSET 0.0000\n\t\t\t*UVW_NOUSE_AMT 1.0000\n"
            "\t\t\t*UVW_NOISE_SIZE 1.0000\n\t\t\t*UVW_NOISE_LEVEL 1\n\t\t\t*UVW_NOISE_PHASE 0.0000\n"
            "\t\t\t*BITMAP_FILTER Pyramidal\n\t\t}\n\t}\n";
  }
  Text += "}\n";
  for (int I = 0; I < Count; ++I) {
    const std::string N = std::to_string(I);
    Text += "*GEOMOBJECT {\n\t*NODE_NAME \"Box" + N + "\"\n\t*NODE_TM {\n\t\t*NODE_NAME \"Box" + N +
            "\"\n\t\t*INHERIT_POS 0 0 0\n\t\t*INHERIT_ROT 0 0 0\n\t\t*INHERIT_SCL 0 0 0\n"
            "\t\t*TM_ROW0 1.0000\t0.0000\t0.0000\n\t\t*TM_ROW1 0.0000\t1.0000\t0.0000\n"
            "\t\t*TM_ROW2 0.0000\t0.0000\t1.0000\n\t\t*TM_ROW3 " + N +
            ".0000\t0.0000\t0.0000\n\t\t*TM_POS " + N +
            ".0000\t0.0000\t0.0000\n\t\t*TM_ROTAXIS 0.0000\t0.0000\t0.0000\n\t\t*TM_ROTANGLE 0.0000\n"
            "\t\t*TM_SCALE 1.0000\t1.0000\t1.0000\n\t\t*TM_SCALEAXIS 0.0000\t0.0000\t0.0000\n"
            "\t\t*TM_SCALEAXISANG 0.0000\n\t}\n\t*MESH {\n\t\t*TIMEVALUE 0\n\t\t*MESH_NUMVERTEX 8\n"
            "\t\t*MESH_NUMFACES 12\n\t\t*MESH_VERTEX_LIST {\n";
    for (int V = 0; V < 8; ++V)
      Text += "\t\t\t*MESH_VERTEX    " + std::to_string(V) + "\t" + (V & 1 ? "1.0000" : "0.0000") + "\t" +
              (V & 2 ? "1.0000" : "0.0000") + "\t" + (V & 4 ? "1.0000" : "0.0000") + "\n";
    Text += "\t\t}\n\t\t*MESH_FACE_LIST {\n";
    for (int F = 0; F < 12; ++F)
      Text += "\t\t\t*MESH_FACE    " + std::to_string(F) + ":    A:    " + std::to_string(F % 8) + " B:    " +
              std::to_string((F + 1) % 8) + " C:    " + std::to_string((F + 2) % 8) +
              " AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0\n";
    Text += "\t\t}\n\t\t*MESH_NUMTVERTEX 8\n\t\t*MESH_TVERTLIST {\n";
    for (int V = 0; V < 8; ++V)
      Text += "\t\t\t*MESH_TVERT " + std::to_string(V) + "\t" + (V & 1 ? "1.0000" : "0.0000") + "\t" +
              (V & 2 ? "1.0000" : "0.0000") + "\t0.0000\n";
    Text += "\t\t}\n\t\t*MESH_NUMTVFACES 12\n\t\t*MESH_TFACELIST {\n";
    for (int F = 0; F < 12; ++F)
      Text += "\t\t\t*MESH_TFACE " + std::to_string(F) + "\t" + std::to_string(F % 8) + "\t" +
              std::to_string((F + 1) % 8) + "\t" + std::to_string((F + 2) % 8) + "\n";
    Text += "\t\t}\n\t\t*MESH_NORMALS {\n";
    for (int F = 0; F < 12; ++F) {
      Text += "\t\t\t*MESH_FACENORMAL " + std::to_string(F) + "\t0.0000\t0.0000\t-1.0000\n";
      for (int C = 0; C < 3; ++C)
        Text += "\t\t\t\t*MESH_VERTEXNORMAL " + std::to_string((F + C) % 8) + "\t0.0000\t0.0000\t-1.0000\n";
    }
    Text += "\t\t}\n\t}\n\t*PROP_MOTIONBLUR 0\n\t*PROP_CASTSHADOW 1\n\t*PROP_RECVSHADOW 1\n\t*MATERIAL_REF " + N +
            "\n}\n";
  }
  return Text;
}

// Real files come nowhere near the budget: the fixtures, the bundled
// sample and a generated scene of hundreds of textured boxes with full
// materials read, their lists and records together taking less than half
// their text besides the few kilobytes that the records of a small file's
// few objects take (the scene of boxes takes 37%, 0.7 MB of 1.8).
TEST(RecordMemory, RealFilesUseASmallPartOfTheBudget) {
  constexpr std::int64_t kFewRecords = 4096;
  const char* Source = std::getenv("MESHFERRY_SOURCE_DIR");
  ASSERT_NE(Source, nullptr) << "the test runs under CTest, which names the source folder";
  const std::vector<std::pair<std::string, std::string>> Files{
      {"writer", testing::WriterAseText()},
      {"max scene", std::string(testing::MaxSceneText())},
      {"three objects", testing::ThreeObjectScene()},
      {"crate.ase", testing::ReadWholeFile(std::filesystem::path(Source) / "samples" / "crate.ase")},
      {"scene of 300 boxes", RealisticScene(300)},
  };
  for (const auto& [Name, Text] : Files) {
    SCOPED_TRACE(Name);
    ASSERT_FALSE(Text.empty());
    const TLoad Loaded = Load(Text, {});
    EXPECT_EQ(Loaded.Message, "");
    const std::int64_t Used = static_cast<std::int64_t>(Text.size()) + kMemoryAllowance - Loaded.BytesLeft;
    EXPECT_LT(Used, static_cast<std::int64_t>(Text.size()) / 2 + kFewRecords);
  }
}

}  // namespace
}  // namespace meshferry
