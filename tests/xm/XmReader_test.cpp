/*
 * Feeds hand-built XM files to openxm and checks both what it loads and how it refuses. The
 * fixture writes the bytes into a folder of its own and loads them into its own Mesh, while
 * LoadFailure turns a thrown Error into its message and its place. Tests of good files compare the
 * loaded fields with the values put in. Bad headers run as a table of cases through one test body,
 * and the last test cuts a good file at every length.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Error.h"
#include "platform/File.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"
#include "xm/XmReader.h"

namespace meshferry {
namespace {

using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;

class XmReaderTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& Name, const TXmBytes& Bytes) {
    std::string Path = Dir / Name;
    WriteBytes(Path, Bytes.Bytes());
    return Path;
  }
  // The message of the failure openxm raises, or "" when it loads.
  std::string LoadFailure(const std::string& Path) {
    // Only Error is caught, so an exception of another type fails the test instead of passing for
    // a refusal. A load that succeeds leaves Place as it was.
    try {
      openxm(Path, Mesh);
    } catch (const Error& Failure) {
      Place = PlaceText(Failure.Place());
      return Failure.what();
    }
    return "";
  }
  // The place of the failure LoadFailure saw, in words.
  std::string Place;
  TTempDir Dir;
  // Google Test builds a new fixture for each test, so Mesh carries something over only between
  // loads within one test.
  xmmesh Mesh;
};

TEST_F(XmReaderTest, EmptyMeshOfHeaderAlone) {
  openxm(Write("empty.xm", TXmBytes().Header(4, 0, 0x20000002, 16, 0, 0)), Mesh);
  EXPECT_EQ(Mesh.Header.VertexStride, 16);
  EXPECT_TRUE(Mesh.PlainVertices.empty());
  EXPECT_TRUE(Mesh.Indices.empty());
}

TEST_F(XmReaderTest, TexturedVerticesAndIndicesKeepEveryByte) {
  TXmBytes Bytes;
  Bytes.Header(7, 1, 0x20000102, 24, 2, 3)
      .Textured(1.5f, -2.0f, 0.25f, 0.75f, 1.0f, 0x04030201)
      .Textured(-0.0f, 3e38f, 1e-45f, -1.0f, 0.5f)
      .Indices({0, 0xFFFF, 0x8000});
  // 24 header bytes, two records of 24 and three indices of 2 make 78.
  ASSERT_EQ(Bytes.Bytes().size(), 78u);
  openxm(Write("quad.xm", Bytes), Mesh);

  EXPECT_EQ(Mesh.Header.MeshType, 7);
  EXPECT_EQ(Mesh.Header.VertexFormat, 0x20000102);
  ASSERT_EQ(Mesh.TexturedVertices.size(), 2u);
  const XmTexturedVertex& First = Mesh.TexturedVertices[0];
  EXPECT_EQ(First.X, 1.5f);
  EXPECT_EQ(First.Y, -2.0f);
  EXPECT_EQ(First.Z, 0.25f);
  EXPECT_EQ(First.U, 0.75f);
  EXPECT_EQ(First.V, 1.0f);
  // 0x04030201 is stored low byte first, so the file and Attrib both hold 1, 2, 3, 4.
  EXPECT_EQ(First.Attrib, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  // -0.0f compares equal to 0.0f, so the sign bit has to be looked at to see that it survived.
  // 1e-45f is the smallest subnormal float and would be lost if the value were flushed to zero.
  EXPECT_TRUE(std::signbit(Mesh.TexturedVertices[1].X));
  EXPECT_EQ(Mesh.TexturedVertices[1].Z, 1e-45f);
  // Indices are unsigned 16-bit: FF FF is 65535 and 00 80 is 32768.
  EXPECT_EQ(Mesh.Indices, (std::vector<std::uint16_t>{0, 65535, 32768}));
}

TEST_F(XmReaderTest, BytesAfterTheIndicesAreIgnored) {
  // The header announces 24 + 16 + 2 = 42 bytes and the file has 50; the surplus is no error.
  openxm(Write("tail.xm", TXmBytes().Header(4, 0, 0, 16, 1, 1).Plain(1, 2, 3).Index(0).Raw("trailing")), Mesh);
  EXPECT_EQ(Mesh.PlainVertices.size(), 1u);
  EXPECT_EQ(Mesh.Indices, std::vector<std::uint16_t>{0});
}

TEST_F(XmReaderTest, AnotherLayoutLeavesTheOtherArrayAlone) {
  // Both loads go into the same Mesh. The second one has stride 16, so it fills PlainVertices and
  // must leave the record of 9s from the first.
  openxm(Write("a.xm", TXmBytes().Header(4, 0, 0, 24, 1, 0).Textured(9, 9, 9, 1, 1)), Mesh);
  openxm(Write("b.xm", TXmBytes().Header(4, 0, 0, 16, 1, 0).Plain(1, 2, 3)), Mesh);
  EXPECT_EQ(Mesh.Header.VertexStride, 16);
  ASSERT_EQ(Mesh.TexturedVertices.size(), 1u);
  EXPECT_EQ(Mesh.TexturedVertices[0].X, 9.0f);
  EXPECT_EQ(Mesh.PlainVertices[0].Z, 3.0f);
}

// One file to be refused. Place stays empty for the length failures, which concern the file as a
// whole and name no header field.
struct TBadHeader {
  const char* Name;
  TXmBytes Bytes;
  const char* Message;  // a part of the expected message
  const char* Place = "";  // where it says the fault is
};

class XmReaderRefuses : public XmReaderTest, public ::testing::WithParamInterface<TBadHeader> {};

TEST_P(XmReaderRefuses, WithAMessageThatSaysWhy) {
  const TBadHeader& Case = GetParam();
  const std::string Path = Write("bad.xm", Case.Bytes);
  const std::string Message = LoadFailure(Path);
  EXPECT_NE(Message.find(Case.Message), std::string::npos) << Message;
  EXPECT_EQ(Place, Case.Place);
}

// 0x40000000 indices of 2 bytes are 2^31 bytes, one more than an int32 holds. HugeAnnouncedMesh
// stays within that limit in each array, with 1920000000 and 2147483646 bytes, so it passes the
// count checks and fails on the size. ShortByTwoVertices has 24 + 32 = 56 bytes of the announced
// 24 + 64 + 6 = 94. The function at the end names each test after its case, so the names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Headers, XmReaderRefuses,
    ::testing::Values(
        TBadHeader{"NegativeIndexCount", TXmBytes().Header(4, 0, 0, 16, 0, -1), "Range check error",
                   "byte 20 (index count)"},
        TBadHeader{"IndexBytesBeyondInt32", TXmBytes().Header(4, 0, 0, 16, 0, 0x40000000), "Range check error",
                   "byte 20 (index count)"},
        TBadHeader{"NegativeVertexCount", TXmBytes().Header(4, 0, 0, 24, -5, 0), "Range check error",
                   "byte 16 (vertex count)"},
        // More than 2^31 bytes of vertices cannot be held, whatever the file holds.
        TBadHeader{"VertexBytesBeyondInt32", TXmBytes().Header(4, 0, 0, 24, 0x7FFFFFFF, 0), "Range check error",
                   "byte 16 (vertex count)"},
        TBadHeader{"StrideTwenty", TXmBytes().Header(4, 0, 0, 20, 5, 3).Indices({0, 1, 2}), "vertex stride 20",
                   "byte 12 (vertex stride)"},
        TBadHeader{"ShortByTwoVertices",
                   TXmBytes().Header(4, 0, 0, 16, 4, 3).Plain(0, 0, 0).Plain(1, 1, 1),
                   "is 56 bytes long, but its header announces 94 bytes"},
        TBadHeader{"IndicesCutOff", TXmBytes().Header(4, 0, 0, 16, 0, 3).Index(1), "announces 30 bytes"},
        // A hostile header must fail on the size check, not by trying to
        // allocate what it announces.
        TBadHeader{"HugeAnnouncedMesh", TXmBytes().Header(4, 0, 0, 24, 80000000, 0x3FFFFFFF), "but its header announces"},
        TBadHeader{"ShorterThanHeader", TXmBytes().Int32(4).Int32(1).Raw("ab"), "is 10 bytes long, too short"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(XmReaderTest, TheSizeMessageNamesTheFile) {
  const std::string Path = Write("short.xm", TXmBytes().Header(4, 0, 0, 16, 1, 0));
  // One plain vertex is announced but not there: 24 + 16 = 40.
  EXPECT_EQ(LoadFailure(Path), "\"" + AbsolutePath(Path) + "\" is 24 bytes long, but its header announces 40 bytes");
}

TEST_F(XmReaderTest, MissingFileNamesTheAbsolutePathAndTheReason) {
  const std::string Message = LoadFailure(Dir / "missing.xm");
  EXPECT_EQ(Message, "Cannot open file \"" + AbsolutePath(Dir / "missing.xm") + "\". No such file or directory");
  // A search with rfind from position 0 can match only at the start, so this requires the path in
  // the message to be absolute.
  EXPECT_EQ(Message.rfind("Cannot open file \"/", 0), 0u);
}

// Every prefix of a valid file fails with an error; with the sanitizers
// on, this also shows that no prefix is read beyond its end.
TEST_F(XmReaderTest, EveryPrefixFailsCleanly) {
  const std::string Whole =
      TXmBytes().Header(4, 1, 0x20000102, 24, 2, 3).Textured(1, 2, 3, 4, 5).Textured(6, 7, 8, 9, 10).Indices({0, 1, 1}).Bytes();
  ASSERT_EQ(Whole.size(), 78u);
  const std::string Path = Dir / "cut.xm";
  // Cuts 0 to 23 leave less than a header. Cuts 24 to 77 keep the header whole but fall short of
  // the 78 bytes it announces.
  for (std::size_t Cut = 0; Cut < Whole.size(); ++Cut) {
    SCOPED_TRACE("cut at " + std::to_string(Cut));
    WriteBytes(Path, Whole.substr(0, Cut));
    EXPECT_NE(LoadFailure(Path), "");
  }
  // The uncut file must load, which shows that the cuts caused the failures above.
  WriteBytes(Path, Whole);
  EXPECT_EQ(LoadFailure(Path), "");
}

}  // namespace
}  // namespace meshferry
