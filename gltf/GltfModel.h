#pragma once
// tinygltf's model, as the reader's units see it, and what the reader adds
// to it: buffer views decoded from EXT_meshopt_compression. Internal to gltf/.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#if defined(__GNUC__)
#pragma GCC system_header
#endif
// The same configuration in every unit that sees the header (it changes
// the classes' members): no image decoding or encoding, no file system of
// its own.
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
// Debian's libdraco carries a tinygltf of its own, with another
// configuration, and exports its symbols: ours live in a namespace of their
// own, so that neither copy ever binds to the other's functions.
#define tinygltf meshferry_tinygltf
#include <tiny_gltf.h>

namespace meshferry::gltf {

// A parsed asset with what loading worked out beside it.
struct TModel {
  tinygltf::Model Model;
  // Buffer views whose bytes were decoded (EXT_meshopt_compression), by index.
  std::map<int, std::vector<unsigned char>> DecodedViews;
  // The extensions the file uses and requires, as it lists them.
  std::vector<std::string> ExtensionsUsed, ExtensionsRequired;
  // Buffers that were given a one-byte stand-in because they have no URI:
  // the fallbacks of EXT_meshopt_compression, whose data is in no file.
  std::vector<int> StandInBuffers;
  // A GLB's own buffer: its BIN chunk where it lies, in the file's bytes,
  // which Owner keeps (tinygltf holds a one-byte stand-in).
  std::optional<std::span<const unsigned char>> GlbBin;
  std::shared_ptr<const void> Owner;
};

// The bytes of buffer Buffer (checked to exist).
std::span<const unsigned char> BufferBytes(const TModel& Model, int Buffer);

// Decodes every buffer view compressed with EXT_meshopt_compression into
// DecodedViews, or raises what is wrong with one (naming it). Without the
// decoder in the build, a view whose fallback holds no data is refused when
// it is read (ViewBytes).
void DecodeMeshoptViews(TModel& Model);

// The bytes of buffer view View, checked to lie inside its buffer: the
// decoded ones where there are, else a slice of the buffer. Raises what is
// wrong, naming the view.
std::span<const unsigned char> ViewBytes(const TModel& Model, int View);

// "KHR_draco_mesh_compression" and "EXT_meshopt_compression", and whether
// this build decodes them.
inline constexpr const char* kDraco = "KHR_draco_mesh_compression";
inline constexpr const char* kMeshopt = "EXT_meshopt_compression";
inline constexpr const char* kQuantization = "KHR_mesh_quantization";
bool DecodesDraco();
bool DecodesMeshopt();

}  // namespace meshferry::gltf
