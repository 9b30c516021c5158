#pragma once
// The "glTF to XM" reader: a glTF 2.0 asset (.glb, or .gltf with its buffers
// in data URIs or in files beneath its folder), its objects listed, and the
// chosen ones turned into an XM mesh.
//
// An object is a node with a mesh, numbered from 0 in scene order (the
// nodes of the scene depth first, children in their listed order); all its
// primitives are joined into one mesh. Positions are world positions: the
// node's transform and its ancestors' are applied, and a transform that
// mirrors reverses each triangle's corners. Texture coordinates are copied as
// they are (glTF's origin is the top-left corner, as Direct3D's).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "xm/XmMesh.h"

namespace meshferry {

class TReadProgress;

namespace gltf {
struct TModel;
}

// One object as `info` shows it and a choice names it.
struct TGltfObject {
  std::size_t Number = 0;  // in scene order, from 0
  std::string Name;        // the node's name, else its mesh's, else "node <index>"
  int Node = -1;
  int Mesh = -1;
  std::size_t Primitives = 0;
};

// What converting one object (or several merged) would write, or why it
// cannot: for `info`.
struct TGltfConversion {
  bool Writable = false;
  std::string Problem;  // the message a conversion would fail with
  bool Textured = false;
  std::int32_t VertexCount = 0;
  std::int32_t FaceCount = 0;
};

// The chosen objects' geometry as read, without the XM mesh's limits:
// world positions, texture coordinates (none, or one pair a position) and
// triangles over the positions.
struct TGltfGeometry {
  std::vector<std::array<float, 3>> Positions;
  std::vector<std::array<float, 2>> TexCoords;
  std::vector<std::array<std::uint32_t, 3>> Triangles;
};

// A mesh or geometry that would take more memory than the file's data
// could need (one accessor named by a thousand primitives, say): refused,
// though the file is not wrong.
class TGltfGeometryTooLarge : public Error {
 public:
  using Error::Error;
};

// Whether this build decodes the compression extension named
// ("KHR_draco_mesh_compression", "EXT_meshopt_compression"); builds without
// a decoder refuse files that need it, naming the extension.
bool GltfDecodes(std::string_view Extension);

class TGltfDocument {
 public:
  // Reads the file at Path, a .glb or a .gltf (told apart by its first
  // bytes, not its name). Failures name the file: "Cannot read the glTF
  // file \"<path>\": <what is wrong>", and the open errors of platform/.
  // A large file tells Progress (if any) of its bytes as they come in.
  static TGltfDocument Load(const std::string& Path, TReadProgress* Progress = nullptr);
  // The same from bytes in memory; external buffers are read beneath
  // BaseFolder (none when it is empty). Label names the file in messages.
  static TGltfDocument FromBytes(std::string_view Bytes, const std::string& BaseFolder, const std::string& Label);

  TGltfDocument(TGltfDocument&&) noexcept;
  TGltfDocument& operator=(TGltfDocument&&) noexcept;
  ~TGltfDocument();

  const std::vector<TGltfObject>& Objects() const { return Objects_; }
  const std::vector<std::string>& ExtensionsUsed() const;
  const std::vector<std::string>& ExtensionsRequired() const;
  const std::string& Generator() const;

  // The XM mesh of the objects numbered Chosen: one object, or several
  // merged in the order given (their vertices appended, their indices moved
  // past the vertices before them; textured when any is, U and V 0 for the
  // others). Where the Attrib attribute is absent, vertices get
  // kWrittenAttrib; where the mesh's XM extras are absent, or no longer fit
  // the mesh, the header is WrittenHeader's. Failures say which object,
  // primitive and accessor they are about; a mesh of more than twice the
  // bytes of the file's data (and the readers' allowance) raises
  // TGltfGeometryTooLarge, as ReadGeometry does.
  xmmesh BuildXmMesh(std::span<const std::size_t> Chosen) const;
  xmmesh BuildXmMesh(std::size_t Object) const { return BuildXmMesh(std::span<const std::size_t>(&Object, 1)); }

  // The geometry BuildXmMesh reads, by the same steps (transforms, mirrored
  // corners, vertices without indices made one, merging), with none of the
  // XM mesh's limits: what the file holds although an XM mesh could not.
  // A fault of the file raises as BuildXmMesh does; geometry of more than
  // twice the bytes of the file's data (and the readers' allowance) raises
  // TGltfGeometryTooLarge.
  TGltfGeometry ReadGeometry(std::span<const std::size_t> Chosen) const;
  TGltfGeometry ReadGeometry(std::size_t Object) const {
    return ReadGeometry(std::span<const std::size_t>(&Object, 1));
  }

  // BuildXmMesh's outcome without raising.
  TGltfConversion Describe(std::span<const std::size_t> Chosen) const;

 private:
  TGltfDocument();
  static TGltfDocument Make(std::string_view Bytes, const std::string& BaseFolder, const std::string& Label,
                            std::shared_ptr<const void> Owner);
  std::unique_ptr<gltf::TModel> Model_;
  std::vector<TGltfObject> Objects_;
  std::vector<std::vector<double>> WorldMatrices_;  // per object, column-major 4x4
};

}  // namespace meshferry
