// Feeds arbitrary bytes to the glTF reader as a .glb or .gltf (told apart
// by the first bytes, as for a file). A load either raises meshferry::Error
// or lists objects; each object, and all of them merged, either raises or
// gives a whole XM mesh. A mesh the glTF writer takes must come back from
// its own .glb byte for byte; anything else is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "gltf/GltfDocument.h"
#include "gltf/GltfWriter.h"
#include "platform/Error.h"
#include "SameMesh.h"

namespace {

using namespace meshferry;

void Require(bool Condition) {
  if (!Condition) std::abort();
}


void CheckMesh(const TGltfDocument& Document, const std::vector<std::size_t>& Chosen) {
  xmmesh Mesh;
  try {
    Mesh = Document.BuildXmMesh(Chosen);
  } catch (const Error&) {
    return;
  }
  CheckMeshIsWhole(Mesh);
  std::string Glb;
  try {
    Glb = GlbBytes(Mesh, "fuzz");
  } catch (const Error&) {
    return;  // no whole triangle, a coordinate that is not finite
  }
  const xmmesh Again = TGltfDocument::FromBytes(Glb, "", "again.glb").BuildXmMesh(0);
  Require(SameMesh(Mesh, Again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  try {
    const TGltfDocument Document = TGltfDocument::FromBytes(Bytes, "", "fuzz.glb");
    std::vector<std::size_t> All(Document.Objects().size());
    std::iota(All.begin(), All.end(), std::size_t{0});
    for (const std::size_t Object : All) CheckMesh(Document, {Object});
    if (All.size() > 1) CheckMesh(Document, All);
  } catch (const Error&) {
  }
  return 0;
}
