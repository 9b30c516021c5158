#pragma once
// The XM mesh file of Xbox game meshes: a 24-byte header of six little-endian
// int32, VertexCount records of VertexStride bytes (16 plain, 24 textured),
// then IndexCount 16-bit indices. No magic, no padding, no trailer.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace meshferry {

struct XmHeader {
  std::int32_t MeshType = 0;
  std::int32_t FaceCount = 0;
  std::int32_t VertexFormat = 0;
  std::int32_t VertexStride = 0;
  std::int32_t VertexCount = 0;
  std::int32_t IndexCount = 0;
};
static_assert(sizeof(XmHeader) == 24);

struct XmPlainVertex {
  float X = 0, Y = 0, Z = 0;
  std::array<std::uint8_t, 4> Attrib{};
};
static_assert(sizeof(XmPlainVertex) == 16);

struct XmTexturedVertex {
  float X = 0, Y = 0, Z = 0;
  std::array<std::uint8_t, 4> Attrib{};
  float U = 0, V = 0;
};
static_assert(sizeof(XmTexturedVertex) == 24);

inline constexpr std::int32_t kPlainStride = 16;
inline constexpr std::int32_t kTexturedStride = 24;
inline constexpr std::int32_t kPlainVertexFormat = 0x20000002;
inline constexpr std::int32_t kTexturedVertexFormat = 0x20000102;
inline constexpr std::int32_t kWrittenMeshType = 4;
// The attribute bytes every written vertex carries (0x001FF800 little-endian).
inline constexpr std::array<std::uint8_t, 4> kWrittenAttrib{0x00, 0xF8, 0x1F, 0x00};

struct xmmesh {
  std::string Name;  // never set or read; kept for the record's shape
  XmHeader Header;
  // Both arrays live side by side; a load touches only the one its stride
  // selects, so the other keeps what an earlier load left.
  std::vector<XmTexturedVertex> TexturedVertices;
  std::vector<XmPlainVertex> PlainVertices;
  // Stored on disk as 16-bit patterns; indices are unsigned (0..65535).
  std::vector<std::uint16_t> Indices;
};

// The header of a mesh as this system writes it: type 4, the layout's
// format and stride, and three indices a face.
XmHeader WrittenHeader(bool Textured, std::int32_t VertexCount, std::int32_t FaceCount);

// Writers read the arrays as far as the header says. A mesh whose arrays are
// shorter (never one that a load filled, only one built by hand) or whose
// stride names no layout is refused instead of over-read.
void CheckMeshIsWhole(const xmmesh& Mesh);

// The one loaded mesh of the process, overwritten by every XM load.
extern xmmesh CurrentMesh;

}  // namespace meshferry
