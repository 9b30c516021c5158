// KHR_draco_mesh_compression: a primitive whose attributes and indices are
// one Draco mesh in a buffer view, decoded with Debian's libdraco where the
// build has it.
#include "gltf/GltfPrimitive.h"
#include "gltf/GltfXmRecord.h"
#include "platform/Error.h"

#ifdef MESHFERRY_GLTF_DRACO
#include <draco/compression/decode.h>
#include <draco/core/decoder_buffer.h>
#endif

namespace meshferry::gltf {

// Answers whether Draco can be decoded and turns a compressed primitive into plain TPrimitiveData.
// MESHFERRY_GLTF_DRACO chooses between two DecodeDracoPrimitive definitions of one signature, a
// throwing one and a decoding one. The decoding one looks up each semantic by the id the extension
// gives, then converts its values point by point. Arrays and Indices are both numbered by Draco
// point, which keeps them in step.
bool DecodesDraco() {
#ifdef MESHFERRY_GLTF_DRACO
  return true;
#else
  return false;
#endif
}

#ifndef MESHFERRY_GLTF_DRACO
// RequireDecoders stops only files that list the extension as required; one that merely uses it is
// left to this error.
TPrimitiveData DecodeDracoPrimitive(const TModel&, const tinygltf::Value&, const std::string& Label) {
  throw Error(Label + " is compressed with " + kDraco + ", which this build of meshferry cannot decode");
}
#else

namespace {

// The Draco attribute the extension maps Semantic to, or none.
const draco::PointAttribute* DracoAttribute(const draco::Mesh& Mesh, const tinygltf::Value& Attributes,
                                            const char* Semantic, const std::string& Label) {
  // A semantic the extension does not list gives a null value and so nullptr, leaving the caller
  // to decide whether it is optional; a listed id that finds nothing is an error.
  const tinygltf::Value& Id = Attributes.Get(Semantic);
  if (Id.Type() == tinygltf::NULL_TYPE) return nullptr;
  const draco::PointAttribute* Attribute =
      Id.IsInt() && Id.Get<int>() >= 0 ? Mesh.GetAttributeByUniqueId(static_cast<std::uint32_t>(Id.Get<int>())) : nullptr;
  if (!Attribute)
    throw Error(Label + ": its Draco data has no attribute for " + Semantic);
  return Attribute;
}

// Returns a flat array with Components values for each point: with 3 components, point 2 fills
// entries 6 to 8. Points may share a stored value, so mapped_index finds it for each.
template <class T>
std::vector<T> ValuesOf(const draco::Mesh& Mesh, const draco::PointAttribute& Attribute, int Components,
                        const char* Semantic, const std::string& Label) {
  // Draco reads a stored bool as a bool, which any byte but 0 and 1 makes
  // undefined; glTF's accessors have no such type.
  if (Attribute.data_type() == draco::DT_BOOL || Attribute.data_type() == draco::DT_INVALID)
    throw Error(Label + ": its Draco " + Semantic + " holds values of a type that glTF has no place for");
  // Extra components are accepted and dropped; too few are refused.
  if (Attribute.num_components() < Components)
    throw Error(Label + ": its Draco " + Semantic + " has " + std::to_string(int(Attribute.num_components())) +
                " components");
  std::vector<T> Values(Mesh.num_points() * std::size_t(Components));
  for (draco::PointIndex P(0); P < Mesh.num_points(); ++P)
    if (!Attribute.ConvertValue<T>(Attribute.mapped_index(P), static_cast<std::int8_t>(Components),
                                   &Values[P.value() * std::size_t(Components)]))
      throw Error(Label + ": its Draco " + Semantic + " cannot be read");
  return Values;
}

}  // namespace

TPrimitiveData DecodeDracoPrimitive(const TModel& Model, const tinygltf::Value& Extension, const std::string& Label) {
  const tinygltf::Value& View = Extension.Get("bufferView");
  const tinygltf::Value& Attributes = Extension.Get("attributes");
  if (!View.IsInt() || !Attributes.IsObject()) throw Error(Label + ": its " + kDraco + " extension is malformed");
  const std::span<const unsigned char> Bytes = ViewBytes(Model, View.Get<int>());
  draco::DecoderBuffer Buffer;
  Buffer.Init(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
  draco::Decoder Decoder;
  auto Decoded = Decoder.DecodeMeshFromBuffer(&Buffer);
  if (!Decoded.ok()) throw Error(Label + ": its Draco data cannot be decoded (" + Decoded.status().error_msg_string() + ")");
  // Mesh refers into what Decoded owns, so Decoded must live until the last read below.
  const draco::Mesh& Mesh = *Decoded.value();
  TPrimitiveData Data;
  const draco::PointAttribute* Position = DracoAttribute(Mesh, Attributes, "POSITION", Label);
  if (!Position) throw Error(Label + " has no POSITION attribute");
  Data.Positions = ValuesOf<float>(Mesh, *Position, 3, "POSITION", Label);
  if (const auto* TexCoord = DracoAttribute(Mesh, Attributes, "TEXCOORD_0", Label))
    Data.TexCoords = ValuesOf<float>(Mesh, *TexCoord, 2, "TEXCOORD_0", Label);
  if (const auto* Attrib = DracoAttribute(Mesh, Attributes, kGltfAttribSemantic, Label)) {
    const std::vector<std::uint8_t> Bytes4 = ValuesOf<std::uint8_t>(Mesh, *Attrib, 4, kGltfAttribSemantic, Label);
    // Four bytes make one entry: byte 6 of the flat array becomes Attribs[1][2].
    Data.Attribs.resize(Bytes4.size() / 4);
    for (std::size_t I = 0; I < Data.Attribs.size(); ++I)
      for (std::size_t B = 0; B < 4; ++B) Data.Attribs[I][B] = Bytes4[4 * I + B];
  }
  // Set even when the mesh has no faces, so an empty Indices means no triangles rather than
  // vertices without indices.
  Data.Indexed = true;
  Data.Indices.reserve(3 * std::size_t(Mesh.num_faces()));
  // A face's corners are point numbers, which index the arrays above directly; they are not
  // mapped_index values.
  for (draco::FaceIndex F(0); F < Mesh.num_faces(); ++F)
    for (int K = 0; K < 3; ++K) Data.Indices.push_back(Mesh.face(F)[K].value());
  return Data;
}
#endif

}  // namespace meshferry::gltf
