#pragma once
// One primitive's geometry as read, before it joins its object: internal to
// gltf/.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gltf/GltfModel.h"

namespace meshferry::gltf {

struct TPrimitiveData {
  std::vector<float> Positions;  // three a vertex
  std::vector<float> TexCoords;  // two a vertex; empty without TEXCOORD_0
  std::vector<std::array<std::uint8_t, 4>> Attribs;  // empty without the Attrib attribute
  bool Indexed = false;
  std::vector<std::uint32_t> Indices;
  std::size_t VertexCount() const { return Positions.size() / 3; }
};

// A primitive compressed with KHR_draco_mesh_compression, decoded; raises
// when this build has no Draco decoder. Label names the primitive.
TPrimitiveData DecodeDracoPrimitive(const TModel& Model, const tinygltf::Value& Extension, const std::string& Label);

}  // namespace meshferry::gltf
