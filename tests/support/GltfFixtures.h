#pragma once
// glTF fixtures made in code, in the shapes exporters write, and the XM side
// of the round trips: random meshes of both layouts and the bytes an XM
// writer gives for a mesh.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "xm/XmMesh.h"
#include "xm/XmWriter.h"

namespace meshferry::testing {

// The bytes of Mesh as an XM file.
inline std::string XmFileBytes(const xmmesh& Mesh) {
  const TTempDir Folder;
  WriteXmFile(Folder / "mesh.xm", Mesh);
  return ReadBytes(Folder / "mesh.xm");
}

// A mesh of random bits where they may be anything (Attrib bytes, header
// fields glTF has no place for, the signs of zero, subnormal coordinates),
// finite positions, indices below the vertex count, and now and then a
// trailing partial triangle.
inline xmmesh RandomMesh(std::mt19937& Random, bool Textured) {
  std::uniform_int_distribution<int> Byte(0, 255), Pick(0, 9);
  const auto Float = [&] {
    switch (Pick(Random)) {
      case 0: return -0.0f;
      case 1: return 1e-40f;  // subnormal
      case 2: return float(Byte(Random)) / 7.0f;
      default: return std::uniform_real_distribution<float>(-1e4f, 1e4f)(Random);
    }
  };
  const auto UV = [&] {
    // Any finite bit pattern: glTF holds no other.
    float Value;
    do {
      const std::uint32_t Bits = std::uniform_int_distribution<std::uint32_t>()(Random);
      std::memcpy(&Value, &Bits, 4);
    } while (!std::isfinite(Value));
    return Pick(Random) == 0 ? Value : Float();
  };
  const int Vertices = std::uniform_int_distribution<int>(1, 300)(Random);
  const int Triangles = std::uniform_int_distribution<int>(1, 400)(Random);
  const int Trailing = Pick(Random) < 2 ? 1 + Pick(Random) % 2 : 0;
  xmmesh Mesh;
  for (int I = 0; I < Vertices; ++I) {
    const std::array<std::uint8_t, 4> Attrib{std::uint8_t(Byte(Random)), std::uint8_t(Byte(Random)),
                                            std::uint8_t(Byte(Random)), std::uint8_t(Byte(Random))};
    if (Textured)
      Mesh.TexturedVertices.push_back({Float(), Float(), Float(), Attrib, UV(), UV()});
    else
      Mesh.PlainVertices.push_back({Float(), Float(), Float(), Attrib});
  }
  std::uniform_int_distribution<int> Corner(0, Vertices - 1);
  for (int K = 0; K < 3 * Triangles + Trailing; ++K) Mesh.Indices.push_back(std::uint16_t(Corner(Random)));
  Mesh.Header = WrittenHeader(Textured, Vertices, Triangles);
  Mesh.Header.IndexCount += Trailing;
  Mesh.Header.MeshType = Pick(Random) == 0 ? std::uniform_int_distribution<int>()(Random) : kWrittenMeshType;
  Mesh.Header.FaceCount = Pick(Random) == 0 ? -Pick(Random) : Triangles;
  if (Pick(Random) == 0) Mesh.Header.VertexFormat = std::uniform_int_distribution<int>()(Random);
  return Mesh;
}

inline std::string Base64(const std::string& Bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Text;
  for (std::size_t I = 0; I < Bytes.size(); I += 3) {
    std::uint32_t Group = std::uint32_t(std::uint8_t(Bytes[I])) << 16;
    if (I + 1 < Bytes.size()) Group |= std::uint32_t(std::uint8_t(Bytes[I + 1])) << 8;
    if (I + 2 < Bytes.size()) Group |= std::uint8_t(Bytes[I + 2]);
    Text += kDigits[Group >> 18];
    Text += kDigits[(Group >> 12) & 63];
    Text += I + 1 < Bytes.size() ? kDigits[(Group >> 6) & 63] : '=';
    Text += I + 2 < Bytes.size() ? kDigits[Group & 63] : '=';
  }
  return Text;
}

// A glTF asset built piece by piece, one buffer, as a .glb, a .gltf with a
// data URI, or a .gltf naming its buffer file.
class TGltfBuilder {
 public:
  using TJson = nlohmann::ordered_json;
  static constexpr int kByte = 5120, kUnsignedByte = 5121, kShort = 5122, kUnsignedShort = 5123,
                       kUnsignedInt = 5125, kFloat = 5126;

  TGltfBuilder() { Json["asset"] = {{"version", "2.0"}, {"generator", "meshferry tests"}}; }

  // Bytes as a new buffer view (4-byte aligned in the buffer).
  int View(const std::string& Bytes, int Stride = 0) {
    Bin.append((4 - Bin.size() % 4) % 4, '\0');
    TJson V = {{"buffer", 0}, {"byteOffset", Bin.size()}, {"byteLength", Bytes.size()}};
    if (Stride) V["byteStride"] = Stride;
    Bin += Bytes;
    return Add("bufferViews", V);
  }
  int Accessor(int View, std::size_t Offset, int ComponentType, std::size_t Count, const char* Type,
               bool Normalized = false) {
    TJson A = {{"bufferView", View}, {"byteOffset", Offset}, {"componentType", ComponentType}, {"count", Count},
               {"type", Type}};
    if (Normalized) A["normalized"] = true;
    return Add("accessors", A);
  }
  // Values packed in a view of their own, one accessor over them.
  template <class T>
  int Data(const std::vector<T>& Values, int ComponentType, int Components, const char* Type, bool Normalized = false) {
    std::string Bytes(Values.size() * sizeof(T), '\0');
    if (!Values.empty()) std::memcpy(Bytes.data(), Values.data(), Bytes.size());
    return Accessor(View(Bytes), 0, ComponentType, Values.size() / std::size_t(Components), Type, Normalized);
  }
  int Floats(const std::vector<float>& Values, int Components) {
    static const char* kTypes[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
    return Data(Values, kFloat, Components, kTypes[Components]);
  }
  int Add(const char* Array, const TJson& Entry) {
    Json[Array].push_back(Entry);
    return static_cast<int>(Json[Array].size()) - 1;
  }
  int Mesh(const TJson& Primitives, const std::string& Name = "") {
    TJson M = {{"primitives", Primitives}};
    if (!Name.empty()) M["name"] = Name;
    return Add("meshes", M);
  }
  void Scene(const std::vector<int>& Roots) {
    Json["scenes"] = TJson::array({{{"nodes", Roots}}});
    Json["scene"] = 0;
  }

  std::string Glb() const {
    TJson Document = Json;
    Document["buffers"] = TJson::array({{{"byteLength", Bin.size()}}});
    std::string Text = Document.dump();
    Text.append((4 - Text.size() % 4) % 4, ' ');
    std::string Data = Bin;
    Data.append((4 - Data.size() % 4) % 4, '\0');
    std::string Out;
    const auto U32 = [&Out](std::uint32_t V) {
      for (int S = 0; S < 32; S += 8) Out += char((V >> S) & 0xFF);
    };
    U32(0x46546C67), U32(2), U32(std::uint32_t(12 + 8 + Text.size() + 8 + Data.size()));
    U32(std::uint32_t(Text.size())), U32(0x4E4F534A);
    Out += Text;
    U32(std::uint32_t(Data.size())), U32(0x004E4942);
    Out += Data;
    return Out;
  }
  std::string GltfWithDataUri() const {
    return GltfNaming("data:application/octet-stream;base64," + Base64(Bin));
  }
  std::string GltfNaming(const std::string& Uri) const {
    TJson Document = Json;
    Document["buffers"] = TJson::array({{{"byteLength", Bin.size()}, {"uri", Uri}}});
    return Document.dump(2);
  }

  TJson Json;
  std::string Bin;
};

template <class T>
std::string BytesOf(const std::vector<T>& Values) {
  std::string Bytes(Values.size() * sizeof(T), '\0');
  if (!Values.empty()) std::memcpy(Bytes.data(), Values.data(), Bytes.size());
  return Bytes;
}

}  // namespace meshferry::testing
