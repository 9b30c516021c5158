#pragma once
// The "XM to glTF" writer: one XM mesh as a glTF 2.0 asset of one scene, one
// node and one mesh named Name, one triangle primitive. The bytes are a
// function of the mesh and the name alone.
//
// The buffer holds the vertex records exactly as XM stores them (position,
// Attrib bytes, and U, V for the 24-byte layout) as one interleaved buffer
// view, then the indices of the whole triangles: 16-bit, or 32-bit when one
// of them is 65535, the value glTF reserves in 16-bit index lists. The
// header fields and a trailing partial triangle go into the mesh's extras
// (GltfXmRecord.h).

#include <memory>
#include <string>

#include "platform/File.h"
#include "xm/XmMesh.h"

namespace meshferry {

// Raises what keeps Mesh out of a glTF file: "The mesh has no whole triangle
// (it has 2 indices); a glTF mesh needs at least one", "Vertex 7 has a
// position that is not finite (nan, 0, 1); glTF positions must be finite
// numbers" (and the same of texture coordinates), "Index 5 (in triangle 1) names vertex 40, but the mesh has 36
// vertices". Also the refusals of CheckMeshIsWhole.
void CheckGltfWritable(const xmmesh& Mesh);

// A binary glTF (.glb): the JSON chunk and the buffer in one file.
void WriteGlb(const xmmesh& Mesh, const std::string& Name, TBufferedOutput& Out);
std::string GlbBytes(const xmmesh& Mesh, const std::string& Name);

// A .gltf file whose buffer is the file BinFileName beside it (a file name,
// written into the JSON as a URI), and that buffer's bytes.
void WriteGltfJson(const xmmesh& Mesh, const std::string& Name, const std::string& BinFileName,
                   TBufferedOutput& Out);
void WriteGltfBin(const xmmesh& Mesh, TBufferedOutput& Out);
std::string GltfJsonText(const xmmesh& Mesh, const std::string& Name, const std::string& BinFileName);
std::string GltfBinBytes(const xmmesh& Mesh);

// The .glb for Path, the node named after its stem ("ship" for
// "out/ship.glb"), made but not yet put in place (CommitFile does that).
std::unique_ptr<TAtomicOutputFile> MakeGlbFile(const TOutputPath& Path, const xmmesh& Mesh);

// The pair a separate write makes: Path (NAME.gltf) and NAME.bin beside it.
struct TGltfFilePair {
  std::unique_ptr<TAtomicOutputFile> Json;
  std::unique_ptr<TAtomicOutputFile> Bin;
};
std::string GltfBinPath(const std::string& GltfPath);
TGltfFilePair MakeGltfFiles(const std::string& Path, const xmmesh& Mesh);
// Each of the pair on its own, for a host that puts them in place one by
// one (the .bin first, so that no .gltf names a buffer not yet there): the
// .gltf at Path naming BinFileName, and the .bin at Path.
std::unique_ptr<TAtomicOutputFile> MakeGltfJsonFile(const TOutputPath& Path, const xmmesh& Mesh,
                                                    const std::string& BinFileName);
std::unique_ptr<TAtomicOutputFile> MakeGltfBinFile(const TOutputPath& Path, const xmmesh& Mesh);

// The text generator names in the asset: "meshferry 0.1.0".
std::string GltfGenerator();

}  // namespace meshferry
