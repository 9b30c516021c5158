/*
 * Runs whole XM to ASE conversions through real folders and checks the text written, the calls the
 * host receives and what is left on disk. Tests that compare a whole file build their expected
 * text from slices of one worked example, so only the lines that differ are spelled out. The
 * fixture's Convert stores the input, runs the job and reads the target back; the load failure
 * calls the job directly, since it leaves no output to read.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/XmToAse.h"
#include "convert/XmToAseFixture.h"
#include "platform/Error.h"
#include "support/XmBytes.h"
#include "ase/AseTestSupport.h"

namespace meshferry {
namespace {

using testing::ReadBytes;
using testing::TXmBytes;
using testing::WriteBytes;
using testing::XmToAseTest;

// Joins lines with the CR LF that every line of an ASE file ends with.
std::string Lines(std::initializer_list<const char*> Texts) {
  std::string Joined;
  for (const char* Text : Texts) Joined += std::string(Text) + "\r\n";
  return Joined;
}

// The worked example's text (a textured triangle) holds every fixed line:
// the head up to the mesh's time value and the tail from the mesh's end.
const std::string kWorkedExample = testing::WriterAseText();
// The 16 added is the length of the marker line itself: two tabs, 12 characters and CR LF. The
// head thus ends just after that line. kWorkedExample must stay defined above these slices,
// because they are initialized in order of definition.
const std::string kFixedHead = kWorkedExample.substr(0, kWorkedExample.find("\t\t*TIMEVALUE 0\r\n") + 16);
const std::string kFixedTail = kWorkedExample.substr(kWorkedExample.rfind("\t}\r\n\t*PROP_MOTIONBLUR"));

// The mesh lines of the worked example up to its texture part.
const std::string kTriangleMeshLines =
    kWorkedExample.substr(kFixedHead.size(), kWorkedExample.find("\t\t*MESH_NUMTVERTEX 3\r\n") - kFixedHead.size());

TEST_F(XmToAseTest, TexturedTriangleIsTheTemplateByteForByte) {
  TXmBytes Bytes;
  Bytes.Header(4, 1, 0x20000102, 24, 3, 3)
      .Textured(0, 0, 0, 0, 0)
      .Textured(1, 0, 0, 1, 0)
      .Textured(0, 1, 0.5f, 0, 1)
      .Indices({0, 1, 2});
  EXPECT_EQ(Convert("tri.xm", Bytes), kWorkedExample);
}

// The positions and indices match the textured triangle's, so its mesh lines serve again; 16-byte
// vertices leave only the zero texture count.
TEST_F(XmToAseTest, PlainTriangleHasOnlyTheTextureCountLine) {
  TXmBytes Bytes;
  Bytes.Header(4, 1, 0x20000002, 16, 3, 3).Plain(0, 0, 0).Plain(1, 0, 0).Plain(0, 1, 0.5f).Indices({0, 1, 2});
  EXPECT_EQ(Convert("tri.xm", Bytes), kFixedHead + kTriangleMeshLines + Lines({"\t\t*MESH_NUMTVERTEX 0"}) + kFixedTail);
}

// The vertex size of 24 alone asks for the texture blocks here, as the counts and flags are 0. The
// unindented *MESH_TVERTLIST line and the double space after *MESH_NUMFACES are part of the bytes
// compared.
TEST_F(XmToAseTest, EmptyTexturedMeshKeepsEveryBlock) {
  const std::string Expected = kFixedHead +
                               Lines({"\t\t*MESH_NUMVERTEX 0", "\t\t*MESH_NUMFACES  0", "\t\t*MESH_VERTEX_LIST {", "\t\t}",
                                      "\t\t*MESH_FACE_LIST {", "\t\t}", "\t\t*MESH_NUMTVERTEX 0", "*MESH_TVERTLIST {",
                                      "\t\t}", "\t\t*MESH_NUMTVFACES 0", "\t\t*MESH_TFACELIST {", "\t\t}"}) +
                               kFixedTail;
  EXPECT_EQ(Convert("none.xm", TXmBytes().Header(4, 0, 0, 24, 0, 0)), Expected);
}

// Seven indices make 7 / 3 = 2 faces, and the 9 is left over. Read as signed 16-bit values, 40000
// would print as -25536 and 65535 as -1. The indices reach past the single vertex, yet are printed
// as they stand.
TEST_F(XmToAseTest, IndicesArePrintedUnsignedAndTrailingOnesDropped) {
  TXmBytes Bytes;
  Bytes.Header(4, 2, 0, 16, 1, 7).Plain(0.1f, -2.25f, 1e20f).Indices({0, 40000, 65535, 32768, 1, 2, 9});
  const std::string Text = Convert("big.xm", Bytes);
  EXPECT_NE(Text.find("\t\t\t*MESH_VERTEX    0 0.100000001490116 -2.25 1.00000002004088E20\r\n"), std::string::npos);
  EXPECT_NE(Text.find("*MESH_FACE    0:    A:    0 B:    40000 c:    65535 AB:"), std::string::npos);
  EXPECT_NE(Text.find("*MESH_FACE    1:    A:    32768 B:    1 c:    2 AB:"), std::string::npos);
  EXPECT_EQ(Text.find("*MESH_FACE    2:"), std::string::npos);
  EXPECT_NE(Text.find("\t\t*MESH_NUMFACES  2\r\n"), std::string::npos);
}

// The stem keeps its capitals while the new extension is lower case.
TEST_F(XmToAseTest, StatusNamesTheFilesAndTheListIsRefreshed) {
  Convert("BOX.XM", TXmBytes().Header(4, 0, 0, 16, 0, 0));
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"status BOX.XM Loaded", "status BOX.ase Saved", "refresh"}));
  EXPECT_TRUE(std::filesystem::exists(Target / "BOX.ase"));
}

TEST_F(XmToAseTest, DeclinedOverwriteKeepsTheFileAndSaysSkipped) {
  WriteBytes(Target / "box.ase", "keep me");
  // The answer must be set before Convert, which asks during the run. The list is refreshed even
  // after a refusal.
  Host.OverwriteAnswer = false;
  Convert("box.xm", TXmBytes().Header(4, 0, 0, 16, 0, 0));
  EXPECT_EQ(ReadBytes(Target / "box.ase"), "keep me");
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"status box.xm Loaded", "confirm " + (Target / "box.ase"),
                                                  "status box.ase Skipped", "refresh"}));
}

// A vertex size of 20 is neither the plain 16 nor the textured 24, so loading fails before a
// status, a question or an output file.
TEST_F(XmToAseTest, FailedLoadTouchesNothing) {
  WriteBytes(Source / "bad.xm", TXmBytes().Header(4, 0, 0, 20, 0, 0).Bytes());
  EXPECT_THROW(ConvertXmToAse(Source.Path(), "bad.xm", Target.Path(), Host), Error);
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_TRUE(std::filesystem::is_empty(Target.Path()));
}

}  // namespace
}  // namespace meshferry
