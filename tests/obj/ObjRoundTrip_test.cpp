// XM to OBJ to XM: the same bytes, but for the attribute bytes, which OBJ
// cannot hold and which come back as the XM writer's; the header is the
// writer's too, and a trailing part of a triangle is left out.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "ObjScanCompare.h"
#include "ObjTestSupport.h"
#include "obj/ObjDocument.h"
#include "obj/ObjNumbers.h"
#include "obj/ObjToXm.h"
#include "obj/ObjWriter.h"
#include "samples/SampleMeshes.h"
#include "support/TempDir.h"
#include "xm/XmReader.h"
#include "xm/XmWriter.h"

namespace meshferry {
namespace {

using testing::ReadBytes;
using testing::TTempDir;

// The XM file's bytes with every vertex's attribute bytes the writer's.
std::string WithWrittenAttrib(std::string Bytes) {
  std::int32_t Stride = 0, Count = 0;
  std::memcpy(&Stride, Bytes.data() + 12, 4);
  std::memcpy(&Count, Bytes.data() + 16, 4);
  for (std::int32_t I = 0; I < Count; ++I) std::memcpy(&Bytes[24 + std::size_t(I) * Stride + 12], kWrittenAttrib.data(), 4);
  return Bytes;
}

// The file at XmPath to OBJ and back; the bytes of the XM file made, by
// the object alone and by merging (which must agree).
std::string ThroughObj(const std::string& XmPath) {
  TTempDir Folder;
  xmmesh Mesh;
  openxm(XmPath, Mesh);
  WriteObjFile(Folder / "m.obj", Mesh, "m");
  const TObjDocument Document = LoadObjFile(Folder / "m.obj");
  testing::ExpectSameDocument(Document, ReadObjText(ReadBytes(Folder / "m.obj"), TObjScan::WordByWord));
  EXPECT_EQ(Document.Objects.size(), 1u);
  WriteXmFile(Folder / "object.xm", BuildObjXmMesh(Document, 0));
  WriteXmFile(Folder / "merged.xm", BuildMergedObjXmMesh(Document));
  const std::string Back = ReadBytes(Folder / "object.xm");
  EXPECT_EQ(ReadBytes(Folder / "merged.xm"), Back);
  // Our own text read and written again is the same text.
  WriteObjFile(Folder / "again.obj", BuildObjXmMesh(Document, 0), "m");
  EXPECT_EQ(ReadBytes(Folder / "again.obj"), ReadBytes(Folder / "m.obj"));
  return Back;
}

std::string SourceFolder() {
  const char* Folder = std::getenv("MESHFERRY_SOURCE_DIR");
  return Folder ? Folder : ".";
}

TEST(ObjRoundTrip, TheSamplesComeBackByteForByte) {
  for (const char* Name : {"cube.xm", "quad.xm", "ripple.xm"}) {
    SCOPED_TRACE(Name);
    const std::string Path = SourceFolder() + "/samples/" + Name;
    const std::string Original = ReadBytes(Path);
    ASSERT_GT(Original.size(), 24u);
    EXPECT_EQ(ThroughObj(Path), WithWrittenAttrib(Original));
  }
}

float RandomFloat(std::mt19937& Random) {
  switch (Random() % 4) {
    case 0: return std::bit_cast<float>(static_cast<std::uint32_t>(Random()));  // any pattern
    case 1: return float(int(Random() % 2001) - 1000) / 64;                    // editor-like
    case 2: return std::uniform_real_distribution<float>(-1e4f, 1e4f)(Random);
    default: return std::uniform_real_distribution<float>(0, 1)(Random);
  }
}

// A V that 1 - V in double keeps (docs/formats.md): the others are tested
// with the numbers.
float RandomV(std::mt19937& Random) {
  for (;;) {
    const float V = RandomFloat(Random);
    if (!std::isfinite(V) || std::bit_cast<std::uint32_t>(V) == 0x80000000u) continue;
    if (std::fabs(V) < 0x1p-29f && std::fabs(V) > 0) continue;
    return V;
  }
}

float RandomCoordinate(std::mt19937& Random) {
  for (;;) {
    const float Value = RandomFloat(Random);
    if (std::isfinite(Value)) return Value;
  }
}

xmmesh RandomMesh(std::mt19937& Random, bool Textured, std::size_t Count, std::size_t Faces) {
  xmmesh Mesh;
  for (std::size_t I = 0; I < Count; ++I) {
    const std::array<std::uint8_t, 4> Attrib{std::uint8_t(Random()), std::uint8_t(Random()), std::uint8_t(Random()),
                                             std::uint8_t(Random())};
    const float X = RandomCoordinate(Random), Y = RandomCoordinate(Random), Z = RandomCoordinate(Random);
    if (Textured)
      Mesh.TexturedVertices.push_back({X, Y, Z, Attrib, RandomCoordinate(Random), RandomV(Random)});
    else
      Mesh.PlainVertices.push_back({X, Y, Z, Attrib});
  }
  for (std::size_t I = 0; Count > 0 && I < 3 * Faces; ++I) Mesh.Indices.push_back(std::uint16_t(Random() % Count));
  Mesh.Header = WrittenHeader(Textured, std::int32_t(Count), std::int32_t(Faces));
  return Mesh;
}

TEST(ObjRoundTrip, RandomMeshesOfBothLayoutsComeBackByteForByte) {
  std::mt19937 Random(4);
  TTempDir Folder;
  for (int Trial = 0; Trial < 60; ++Trial) {
    const bool Textured = Trial % 2 == 0;
    const std::size_t Count = Trial < 4 ? std::size_t(Trial / 2) : Trial == 4 ? 65536 : 1 + Random() % 400;
    const std::size_t Faces = Count == 0 ? 0 : Random() % 3 == 0 ? 0 : Random() % 600;
    SCOPED_TRACE(std::to_string(Trial) + ": " + std::to_string(Count) + " vertices, " + std::to_string(Faces) + " faces");
    const xmmesh Mesh = RandomMesh(Random, Textured, Count, Faces);
    if (Count == 0 && Textured) continue;  // below
    WriteXmFile(Folder / "original.xm", Mesh);
    EXPECT_EQ(ThroughObj(Folder / "original.xm"), WithWrittenAttrib(ReadBytes(Folder / "original.xm")));
  }
}

TEST(ObjRoundTrip, WhatOfTheHeaderSurvives) {
  TTempDir Folder;
  // A header of another type and face count, and a part of a triangle.
  xmmesh Mesh = testing::TexturedMesh({{0, 0, 0, {}, 0.5f, 0.25f}, {1, 0, 0, {}, 1, 1}}, {0, 1, 1, 1, 0, 0, 1, 0});
  Mesh.Header.MeshType = 9;
  Mesh.Header.FaceCount = 12;
  WriteXmFile(Folder / "odd.xm", Mesh);
  xmmesh Expected = Mesh;
  Expected.Indices.resize(6);
  Expected.Header = WrittenHeader(true, 2, 2);
  for (XmTexturedVertex& V : Expected.TexturedVertices) V.Attrib = kWrittenAttrib;
  WriteXmFile(Folder / "expected.xm", Expected);
  EXPECT_EQ(ThroughObj(Folder / "odd.xm"), ReadBytes(Folder / "expected.xm"));
  // A textured mesh of no vertices has no "vt" line to show its layout.
  WriteXmFile(Folder / "empty.xm", testing::TexturedMesh({}, {}));
  WriteXmFile(Folder / "plain.xm", testing::PlainMesh({}, {}));
  EXPECT_EQ(ThroughObj(Folder / "empty.xm"), ReadBytes(Folder / "plain.xm"));
}

TEST(ObjRoundTrip, TinyTextureVsComeBackAsTheNearestThatOneLessVKeeps) {
  const float V = 0x1.000002p-31f;  // its lowest bit is 2^-54
  char Buffer[kMaxObjNumberText];
  float Back = 0;
  const char* End = AppendTextureV(Buffer, V);
  ASSERT_EQ(ReadTextureV({Buffer, static_cast<std::size_t>(End - Buffer)}, Back), TObjNumber::Read);
  EXPECT_EQ(Back, float(1 - (1 - double(V))));
  EXPECT_NE(Back, V);
}

}  // namespace
}  // namespace meshferry
