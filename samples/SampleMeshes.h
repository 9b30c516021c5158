#pragma once
// Meshes made in code for the bundled samples and the benchmarks.

#include <cmath>
#include <cstdint>

#include "xm/XmMesh.h"

namespace meshferry::samples {

// A unit cube of eight shared corners, two triangles a side, 16-byte vertices.
inline xmmesh MakeCube() {
  xmmesh Mesh;
  for (int I = 0; I < 8; ++I)
    Mesh.PlainVertices.push_back({float(I & 1) - 0.5f, float(I >> 1 & 1) - 0.5f, float(I >> 2 & 1) - 0.5f, kWrittenAttrib});
  Mesh.Indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                  2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  Mesh.Header = WrittenHeader(false, std::int32_t(Mesh.PlainVertices.size()), std::int32_t(Mesh.Indices.size() / 3));
  return Mesh;
}

// A square of two triangles with texture coordinates, 24-byte vertices.
inline xmmesh MakeTexturedQuad() {
  xmmesh Mesh;
  Mesh.TexturedVertices = {{-1, -1, 0, kWrittenAttrib, 0, 1},
                           {1, -1, 0, kWrittenAttrib, 1, 1},
                           {1, 1, 0, kWrittenAttrib, 1, 0},
                           {-1, 1, 0, kWrittenAttrib, 0, 0}};
  Mesh.Indices = {0, 1, 2, 0, 2, 3};
  Mesh.Header = WrittenHeader(true, std::int32_t(Mesh.TexturedVertices.size()), std::int32_t(Mesh.Indices.size() / 3));
  return Mesh;
}

// A rippled Side x Side grid with texture coordinates: realistic, varied
// coordinates for benchmarks. XM indices have 16 bits, so grids of more than
// 65536 vertices index their vertices modulo 65536.
inline xmmesh MakeTexturedGrid(int Side) {
  xmmesh Mesh;
  Mesh.TexturedVertices.reserve(std::size_t(Side) * Side);
  for (int Row = 0; Row < Side; ++Row)
    for (int Column = 0; Column < Side; ++Column) {
      const float U = float(Column) / float(Side - 1), V = float(Row) / float(Side - 1);
      Mesh.TexturedVertices.push_back({100.0f * U - 50.0f, 100.0f * V - 50.0f,
                                       3.0f * std::sin(12.0f * U) * std::cos(9.0f * V), kWrittenAttrib, U, 1.0f - V});
    }
  Mesh.Indices.reserve(std::size_t(Side - 1) * (Side - 1) * 6);
  for (int Row = 0; Row + 1 < Side; ++Row)
    for (int Column = 0; Column + 1 < Side; ++Column) {
      const std::uint32_t Corner = std::uint32_t(Row) * Side + Column;
      for (std::uint32_t Index : {Corner, Corner + 1, Corner + Side, Corner + 1, Corner + Side + 1, Corner + Side})
        Mesh.Indices.push_back(static_cast<std::uint16_t>(Index));
    }
  Mesh.Header = WrittenHeader(true, std::int32_t(Mesh.TexturedVertices.size()), std::int32_t(Mesh.Indices.size() / 3));
  return Mesh;
}

}  // namespace meshferry::samples
