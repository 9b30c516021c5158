#pragma once
// What a glTF file written from an XM mesh carries beyond plain geometry, so
// that the mesh comes back byte for byte: the names both directions agree on.

namespace meshferry {

// The vertex attribute holding each vertex's four Attrib bytes (VEC4 of
// unsigned bytes). Application-specific semantics start with an underscore.
inline constexpr const char* kGltfAttribSemantic = "_XM_ATTRIB";

// The member of a mesh's "extras" holding the XM header fields glTF has no
// place for: {"meshType", "faceCount", "vertexFormat", "vertexCount",
// "indexCount"} and, for a mesh whose index list ends in a partial triangle,
// "trailingIndices". The counts let the reader tell an untouched mesh from
// one an editor changed, whose recorded fields no longer fit it.
inline constexpr const char* kGltfXmExtras = "xm";

}  // namespace meshferry
