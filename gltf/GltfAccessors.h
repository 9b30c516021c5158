#pragma once
// Reading accessors into plain arrays: any stride, interleaved or not,
// sparse, every component type glTF allows for the attribute, normalized or
// not. Every offset is checked against the bytes it reads. Internal to gltf/.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gltf/GltfModel.h"

namespace meshferry::gltf {

// Components values per element as floats: float components as they are,
// integer ones normalized as glTF defines when the accessor says so, else
// as whole numbers (KHR_mesh_quantization). Raises, naming the accessor,
// when its type has another number of components, or its data is missing.
std::vector<float> ReadFloats(const TModel& Model, int Accessor, int Components);

// An index list: unsigned bytes, shorts or ints, one a element.
std::vector<std::uint32_t> ReadIndices(const TModel& Model, int Accessor);

// Four unsigned bytes an element, as stored.
std::vector<std::array<std::uint8_t, 4>> ReadByte4(const TModel& Model, int Accessor);

// Accessors without a buffer view hold zeros (and their sparse values); so
// many cost nothing to declare that their count is bounded.
inline constexpr std::size_t kMostZeroElements = std::size_t{1} << 20;

}  // namespace meshferry::gltf
