#pragma once
// Loading a glTF asset into a TModel: the GLB container, the document made
// ready for tinygltf (stand-ins for buffers without a URI, images taken out,
// external buffers checked to lie beneath the file's folder), the parse, and
// the decoding of EXT_meshopt_compression buffer views. Internal to gltf/.

#include <memory>
#include <string>
#include <string_view>

#include "gltf/GltfModel.h"

namespace meshferry::gltf {

// Raises meshferry::Error with what is wrong (without the file's name,
// which the caller adds). Owner keeps Bytes for as long as the model lives
// (a GLB's own buffer is read where it lies).
std::unique_ptr<TModel> LoadModel(std::string_view Bytes, const std::string& BaseFolder,
                                  std::shared_ptr<const void> Owner);

}  // namespace meshferry::gltf
