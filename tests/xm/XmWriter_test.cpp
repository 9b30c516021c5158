/*
 * Checks the bytes WriteXm produces, for both vertex layouts and both ways of copying. Written
 * sends a mesh through a real output file and reads the file back. Two small meshes are compared
 * with bytes built independently by TXmBytes. For large ones the field-by-field output serves as
 * the expected value for the whole-array copy, so the small test has to hold for the large one to
 * mean much.
 */
#include "xm/XmWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "samples/SampleMeshes.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"

namespace meshferry {
namespace {

using testing::TTempDir;
using testing::TXmBytes;

class XmWriterTest : public ::testing::Test {
 protected:
  // The bytes WriteXm puts into a file for Mesh.
  std::string Written(const xmmesh& Mesh, TXmCopy Copy) {
    // Each call uses the same path, so a later call in a test has to replace the file of the one
    // before.
    const std::string Path = Dir / "mesh.xm";
    SaveFile(Path, TAtomicOutputFile::CreateErrors::CannotCreate,
             [&](TBufferedOutput& Out) { WriteXm(Out, Mesh, Copy); }, {});
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
  }
  TTempDir Dir;
};

xmmesh TexturedPair() {
  xmmesh Mesh;
  Mesh.Header = {7, 1, 0x20000102, kTexturedStride, 2, 3};
  Mesh.TexturedVertices = {{1.5f, -2.0f, 0.25f, {1, 2, 3, 4}, 0.75f, 1.0f},
                           {-0.0f, 3e38f, 1e-45f, kWrittenAttrib, -1.0f, 0.5f}};
  Mesh.Indices = {0, 0xFFFF, 0x8000};
  return Mesh;
}

xmmesh PlainPair() {
  xmmesh Mesh;
  Mesh.Header = {4, 0, 0x20000002, kPlainStride, 2, 2};
  Mesh.PlainVertices = {{1.5f, -2.0f, 0.25f, {1, 2, 3, 4}}, {-0.0f, 3e38f, 1e-45f, kWrittenAttrib}};
  // Only as many as the header says go out.
  Mesh.TexturedVertices = {{9, 9, 9, {}, 9, 9}};
  // The third index lies beyond the IndexCount of 2 and must not go out. 0x0102 shows the byte
  // order, as it has to appear as 02 01.
  Mesh.Indices = {0x0102, 0xFFFE, 0x7777};
  return Mesh;
}

// Both ways of copying write the file's layout exactly: little-endian
// fields, records in order, nothing beyond the header's counts.
TEST_F(XmWriterTest, BothCopiesWriteTheFileLayoutByteForByte) {
  const std::string Textured = TXmBytes()
                                   .Header(7, 1, 0x20000102, 24, 2, 3)
                                   .Textured(1.5f, -2.0f, 0.25f, 0.75f, 1.0f, 0x04030201)
                                   .Textured(-0.0f, 3e38f, 1e-45f, -1.0f, 0.5f)
                                   .Indices({0, 0xFFFF, 0x8000})
                                   .Bytes();
  const std::string Plain = TXmBytes()
                                .Header(4, 0, 0x20000002, 16, 2, 2)
                                .Plain(1.5f, -2.0f, 0.25f, 0x04030201)
                                .Plain(-0.0f, 3e38f, 1e-45f)
                                .Indices({0x0102, 0xFFFE})
                                .Bytes();
  for (TXmCopy Copy : {TXmCopy::Whole, TXmCopy::FieldByField}) {
    SCOPED_TRACE(Copy == TXmCopy::Whole ? "whole arrays" : "field by field");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the binary contents.
    EXPECT_TRUE(Written(TexturedPair(), Copy) == Textured);
    EXPECT_TRUE(Written(PlainPair(), Copy) == Plain);
  }
}

// Arrays far larger than the output's buffer, in both layouts.
TEST_F(XmWriterTest, LargeMeshesCopiedWholeAreTheFieldByFieldBytes) {
  const xmmesh Grid = samples::MakeTexturedGrid(120);
  // The copy keeps its textured array, but the stride of 16 set next makes the writer take
  // PlainVertices.
  xmmesh Plain = Grid;
  // WrittenHeader takes faces and multiplies them by 3, so the grid's index count is restored if
  // it is a multiple of 3.
  Plain.Header = WrittenHeader(false, Grid.Header.VertexCount, Grid.Header.IndexCount / 3);
  for (const XmTexturedVertex& V : Grid.TexturedVertices) Plain.PlainVertices.push_back({V.X, V.Y, V.Z, V.Attrib});
  for (const xmmesh* Mesh : {&Grid, static_cast<const xmmesh*>(&Plain)}) {
    const std::string Expected = Written(*Mesh, TXmCopy::FieldByField);
    // The floor stops the test if the meshes ever become too small to exercise large arrays.
    ASSERT_GT(Expected.size(), 300'000u);
    EXPECT_TRUE(Written(*Mesh, TXmCopy::Whole) == Expected);
  }
}

}  // namespace
}  // namespace meshferry
