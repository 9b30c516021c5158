#pragma once
// The plain value records of an ASE document. They are all zero when
// value-initialised, which is what a list slot no line has named holds.

#include <array>
#include <cstdint>

namespace meshferry {

// Vertex positions, normals and the vectors of a node transform.
struct TASEVector {
  float X = 0;
  float Y = 0;
  float Z = 0;
};

// Scene and material colours, and colour vertices (whose A stays 0).
struct TASEColor {
  float R = 0;
  float G = 0;
  float B = 0;
  float A = 0;
};

// What every scene and material colour starts as.
inline constexpr TASEColor kOpaqueBlack{0, 0, 0, 1};

// Indexed [row][column].
using TASEMatrix = std::array<std::array<float, 4>, 4>;

inline constexpr TASEMatrix kIdentityMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

struct TASETVertex {
  float U = 0;
  float V = 0;
  float W = 0;
};

// One triangle: three vertex indices, one visibility flag per edge (A to B,
// B to C, C to A), the smoothing group and the material number.
struct TASEFace {
  std::int32_t A = 0;
  std::int32_t B = 0;
  std::int32_t C = 0;
  bool AB = false;
  bool BC = false;
  bool CA = false;
  std::int32_t Smoothing = 0;
  std::int32_t MtlId = 0;
};

// Texture-vertex indices of one face.
struct TASETFace {
  std::int32_t A = 0;
  std::int32_t B = 0;
  std::int32_t C = 0;
};

// Colour-vertex indices of one face.
struct TASECFace {
  std::int32_t A = 0;
  std::int32_t B = 0;
  std::int32_t C = 0;
};

static_assert(sizeof(TASEVector) == 12 && sizeof(TASETVertex) == 12 && sizeof(TASETFace) == 12,
              "list elements stay packed: big meshes hold millions of them");
static_assert(sizeof(TASEFace) == 24);

}  // namespace meshferry
