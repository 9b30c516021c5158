/*
 * Turns an xmmesh into glTF 2.0, either as a single GLB or as JSON text with a separate binary
 * buffer. Each route runs CheckGltfWritable before it describes or emits geometry, since the later
 * steps index the mesh without checks. LayoutOf then derives offsets and sizes from the mesh, and
 * the JSON and the bytes each compute it anew, so they agree only if the mesh stays unchanged
 * between them. The append templates write to any sink with an Append method, which lets files and
 * in-memory strings share one path.
 */
#include "gltf/GltfWriter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "gltf/GltfXmRecord.h"
#include "platform/Error.h"
#include "platform/Path.h"

namespace meshferry {

namespace {

using TJson = nlohmann::ordered_json;

constexpr int kFloat = 5126, kUnsignedByte = 5121, kUnsignedShort = 5123, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr int kTriangles = 4;

// Where the parts of the buffer lie. Vertex records come first, so every
// attribute sits at its record offset; the indices follow (the record sizes
// keep them aligned) and the buffer is padded to a multiple of 4, as a GLB
// chunk must be, the padding counted in the buffer so the two lengths agree.
struct TBufferLayout {
  bool Textured = false;
  std::size_t Stride = 0;
  std::size_t VertexCount = 0;
  std::size_t TriangleIndexCount = 0;  // the indices of the whole triangles
  std::size_t IndexSize = 2;
  std::size_t VertexBytes() const { return Stride * VertexCount; }
  std::size_t IndexBytes() const { return IndexSize * TriangleIndexCount; }
  // The outer remainder turns a padding of 4 into 0. Three vertices of 16 bytes and three 2-byte
  // indices make 54 bytes, so 2 are added and the buffer is 56 long.
  std::size_t Padding() const { return (4 - (VertexBytes() + IndexBytes()) % 4) % 4; }
  std::size_t BufferBytes() const { return VertexBytes() + IndexBytes() + Padding(); }
};

TBufferLayout LayoutOf(const xmmesh& Mesh) {
  TBufferLayout Layout;
  Layout.Textured = Mesh.Header.VertexStride == kTexturedStride;
  Layout.Stride = static_cast<std::size_t>(Mesh.Header.VertexStride);
  Layout.VertexCount = static_cast<std::size_t>(Mesh.Header.VertexCount);
  // Integer division drops the indices after the last whole triangle: 8 become 6. XmExtras keeps
  // the other two.
  Layout.TriangleIndexCount = static_cast<std::size_t>(Mesh.Header.IndexCount) / 3 * 3;
  const auto End = Mesh.Indices.begin() + static_cast<std::ptrdiff_t>(Layout.TriangleIndexCount);
  // glTF forbids the largest value of an index type, which graphics APIs take as primitive
  // restart. A mesh that uses vertex 65535 therefore gets 4-byte indices. Only the whole triangles
  // are searched, as the trailing indices never reach the buffer.
  if (std::find(Mesh.Indices.begin(), End, std::uint16_t{0xFFFF}) != End) Layout.IndexSize = 4;
  return Layout;
}

struct TPosition {
  float X, Y, Z;
};

TPosition PositionOf(const xmmesh& Mesh, std::size_t I) {
  if (Mesh.Header.VertexStride == kTexturedStride) {
    const XmTexturedVertex& V = Mesh.TexturedVertices[I];
    return {V.X, V.Y, V.Z};
  }
  const XmPlainVertex& V = Mesh.PlainVertices[I];
  return {V.X, V.Y, V.Z};
}

// A coordinate in a message: the shortest text that reads back to it.
std::string CoordinateText(float Value) {
  // to_chars may add a sign or other detail to a NaN; returning early gives one spelling.
  if (std::isnan(Value)) return "nan";
  char Text[32];
  const auto End = std::to_chars(Text, Text + sizeof Text, Value).ptr;
  // to_chars writes no terminating zero, so the string is built from the two pointers.
  return {Text, End};
}

// glTF holds finite floats only, in positions and texture coordinates alike.
void CheckCoordinatesFinite(const xmmesh& Mesh) {
  // Runs before PositionBounds, whose comparisons a NaN would upset; the JSON library would also
  // write a non-finite bound as null.
  const bool Textured = Mesh.Header.VertexStride == kTexturedStride;
  for (std::size_t I = 0; I < static_cast<std::size_t>(Mesh.Header.VertexCount); ++I) {
    const TPosition P = PositionOf(Mesh, I);
    if (!std::isfinite(P.X) || !std::isfinite(P.Y) || !std::isfinite(P.Z))
      throw Error("Vertex " + std::to_string(I) + " has a position that is not finite (" + CoordinateText(P.X) +
                  ", " + CoordinateText(P.Y) + ", " + CoordinateText(P.Z) + "); glTF positions must be finite numbers");
    if (!Textured) continue;
    const XmTexturedVertex& V = Mesh.TexturedVertices[I];
    if (!std::isfinite(V.U) || !std::isfinite(V.V))
      throw Error("Vertex " + std::to_string(I) + " has texture coordinates that are not finite (" +
                  CoordinateText(V.U) + ", " + CoordinateText(V.V) +
                  "); glTF texture coordinates must be finite numbers");
  }
}

// Trailing indices are left out, since they are stored as plain numbers in the extras and draw
// nothing. With 4 vertices the highest index accepted is 3; a bad index at position 7 is reported
// in triangle 2.
void CheckIndicesInRange(const xmmesh& Mesh, std::size_t TriangleIndexCount) {
  const auto VertexCount = static_cast<std::size_t>(Mesh.Header.VertexCount);
  for (std::size_t K = 0; K < TriangleIndexCount; ++K) {
    if (Mesh.Indices[K] < VertexCount) continue;
    throw Error("Index " + std::to_string(K) + " (in triangle " + std::to_string(K / 3) + ") names vertex " +
                std::to_string(Mesh.Indices[K]) + ", but the mesh has " + std::to_string(VertexCount) +
                " vertices");
  }
}

// The minimum and maximum of each coordinate, which glTF requires of
// positions; the values are the floats themselves, printed so they read
// back to the same float.
std::pair<TJson, TJson> PositionBounds(const xmmesh& Mesh) {
  // Needs at least one vertex. CheckGltfWritable ensures that: it demands a whole triangle, and
  // its indices must all be below the vertex count.
  TPosition Min = PositionOf(Mesh, 0), Max = Min;
  for (std::size_t I = 1; I < static_cast<std::size_t>(Mesh.Header.VertexCount); ++I) {
    const TPosition P = PositionOf(Mesh, I);
    Min = {std::min(Min.X, P.X), std::min(Min.Y, P.Y), std::min(Min.Z, P.Z)};
    Max = {std::max(Max.X, P.X), std::max(Max.Y, P.Y), std::max(Max.Z, P.Z)};
  }
  const auto Array = [](const TPosition& P) {
    // Widening to double is exact, so the bounds match the stored floats; 0.1f is written as
    // 0.10000000149011612, not 0.1.
    return TJson::array({double(P.X), double(P.Y), double(P.Z)});
  };
  return {Array(Min), Array(Max)};
}

TJson Accessor(int BufferView, std::size_t ByteOffset, int ComponentType, std::size_t Count, const char* Type) {
  TJson A = {{"bufferView", BufferView}};
  // glTF takes a missing byteOffset as 0.
  if (ByteOffset != 0) A["byteOffset"] = ByteOffset;
  A["componentType"] = ComponentType;
  A["count"] = Count;
  A["type"] = Type;
  return A;
}

// Records the header's values and any leftover indices, which the glTF geometry itself cannot
// express. With 8 indices the layout covers 6, and entries 6 and 7 go to "trailingIndices"; a mesh
// of whole triangles gets no such key.
TJson XmExtras(const xmmesh& Mesh, const TBufferLayout& Layout) {
  const XmHeader& H = Mesh.Header;
  TJson Xm = {{"meshType", H.MeshType},   {"faceCount", H.FaceCount},   {"vertexFormat", H.VertexFormat},
              {"vertexCount", H.VertexCount}, {"indexCount", H.IndexCount}};
  const auto Trailing = static_cast<std::size_t>(H.IndexCount) - Layout.TriangleIndexCount;
  if (Trailing != 0) {
    TJson Indices = TJson::array();
    for (std::size_t K = 0; K < Trailing; ++K) Indices.push_back(Mesh.Indices[Layout.TriangleIndexCount + K]);
    Xm["trailingIndices"] = Indices;
  }
  return {{kGltfXmExtras, Xm}};
}

TJson MeshJson(const xmmesh& Mesh, const std::string& Name, const TBufferLayout& Layout) {
  // These numbers are positions in the array AccessorsJson builds: position, attribute bytes,
  // texture coordinates if present, then indices. The indices are therefore accessor 3 with
  // texture coordinates and 2 without. A change of order there must be made here too.
  TJson Attributes = {{"POSITION", 0}, {kGltfAttribSemantic, 1}};
  if (Layout.Textured) Attributes["TEXCOORD_0"] = 2;
  TJson Primitive = {{"attributes", Attributes}, {"indices", Layout.Textured ? 3 : 2}, {"mode", kTriangles}};
  return {{"name", Name}, {"primitives", TJson::array({Primitive})}, {"extras", XmExtras(Mesh, Layout)}};
}

TJson AccessorsJson(const xmmesh& Mesh, const TBufferLayout& Layout) {
  TJson Position = Accessor(0, 0, kFloat, Layout.VertexCount, "VEC3");
  auto [Min, Max] = PositionBounds(Mesh);
  Position["min"] = Min;
  Position["max"] = Max;
  // The offsets come from the vertex structs and count from the start of view 0, whose byteStride
  // steps from one vertex to the next.
  TJson Accessors = TJson::array({Position, Accessor(0, offsetof(XmPlainVertex, Attrib), kUnsignedByte,
                                                     Layout.VertexCount, "VEC4")});
  if (Layout.Textured)
    Accessors.push_back(Accessor(0, offsetof(XmTexturedVertex, U), kFloat, Layout.VertexCount, "VEC2"));
  // The component type has to follow IndexSize, by which AppendBuffer writes the indices.
  Accessors.push_back(Accessor(1, 0, Layout.IndexSize == 2 ? kUnsignedShort : kUnsignedInt,
                               Layout.TriangleIndexCount, "SCALAR"));
  return Accessors;
}

TJson BufferViewsJson(const TBufferLayout& Layout) {
  // View 0 holds the interleaved vertices and view 1 the indices right behind them. The padding
  // belongs to neither view, only to the buffer's length. TJson::array is spelled out because the
  // library would read some brace lists as objects.
  return TJson::array({{{"buffer", 0},
                        {"byteLength", Layout.VertexBytes()},
                        {"byteStride", Layout.Stride},
                        {"target", kArrayBuffer}},
                       {{"buffer", 0},
                        {"byteOffset", Layout.VertexBytes()},
                        {"byteLength", Layout.IndexBytes()},
                        {"target", kElementArrayBuffer}}});
}

// A file name as a URI reference: unreserved characters as they are, every
// other byte percent-encoded, so spaces and non-ASCII names stay relative
// references to the file beside the .gltf.
std::string UriOfFileName(const std::string& FileName) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string Uri;
  for (const char C : FileName) {
    // char may be signed, and shifting a negative value would give an index outside kHex. As an
    // unsigned byte, a space (0x20) gives "%20" and 0xC3 gives "%C3". A slash is encoded too, so
    // this suits a bare name, not a path.
    const auto Byte = static_cast<unsigned char>(C);
    const bool Unreserved = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
                            C == '-' || C == '.' || C == '_' || C == '~';
    if (Unreserved) {
      Uri += C;
    } else {
      Uri += '%';
      Uri += kHex[Byte >> 4];
      Uri += kHex[Byte & 15];
    }
  }
  return Uri;
}

// The asset; BinUri empty for the GLB's own buffer.
TJson DocumentJson(const xmmesh& Mesh, const std::string& Name, const std::string& BinUri) {
  // Checked before LayoutOf and PositionBounds touch the mesh; AppendGlb and GltfJsonText rely on
  // this call for their own checking.
  CheckGltfWritable(Mesh);
  const TBufferLayout Layout = LayoutOf(Mesh);
  TJson Buffer = {{"byteLength", Layout.BufferBytes()}};
  // In a GLB, a first buffer without a URI means the BIN chunk.
  if (!BinUri.empty()) Buffer["uri"] = BinUri;
  return {{"asset", {{"generator", GltfGenerator()}, {"version", "2.0"}}},
          {"scene", 0},
          {"scenes", TJson::array({{{"nodes", TJson::array({0})}}})},
          {"nodes", TJson::array({{{"name", Name}, {"mesh", 0}}})},
          {"meshes", TJson::array({MeshJson(Mesh, Name, Layout)})},
          {"accessors", AccessorsJson(Mesh, Layout)},
          {"bufferViews", BufferViewsJson(Layout)},
          {"buffers", TJson::array({Buffer})}};
}

// Names come from file names, which need not be UTF-8; JSON text must be,
// so a byte that is not becomes U+FFFD.
std::string JsonText(const TJson& Document, int Indent) {
  // Without the replace handler, dump throws on invalid UTF-8. An Indent of -1 gives one compact
  // line.
  return Document.dump(Indent, ' ', false, TJson::error_handler_t::replace);
}

// The byte sink both writers share: a buffered file or a string.
template <class Sink>
void AppendUint32(Sink& Out, std::uint32_t Value) {
  // Shifting puts the low byte first on any host, as glTF requires: 0x12345678 is written as 78 56
  // 34 12.
  const char Bytes[4] = {char(Value & 0xFF), char((Value >> 8) & 0xFF), char((Value >> 16) & 0xFF),
                         char(Value >> 24)};
  Out.Append({Bytes, 4});
}

// True when the vertex structs in memory already have the file's byte order, float format and
// member offsets, so whole arrays can be copied out.
constexpr bool kMemoryIsFileLayout =
    std::endian::native == std::endian::little && std::numeric_limits<float>::is_iec559 &&
    offsetof(XmPlainVertex, Attrib) == 12 && offsetof(XmTexturedVertex, U) == 16;

template <class Sink, class Vertex>
void AppendVertices(Sink& Out, const std::vector<Vertex>& Vertices, std::size_t Count) {
  if constexpr (kMemoryIsFileLayout) {
    // One block copy, which matches the JSON only while sizeof(Vertex) equals the header's stride.
    Out.Append({reinterpret_cast<const char*>(Vertices.data()), Count * sizeof(Vertex)});
  } else {
    const auto AppendFloat = [&Out](float F) { AppendUint32(Out, std::bit_cast<std::uint32_t>(F)); };
    for (std::size_t I = 0; I < Count; ++I) {
      const Vertex& V = Vertices[I];
      AppendFloat(V.X), AppendFloat(V.Y), AppendFloat(V.Z);
      Out.Append({reinterpret_cast<const char*>(V.Attrib.data()), 4});
      // The branch is settled at compile time, so a vertex type without U and V still compiles.
      if constexpr (sizeof(Vertex) == sizeof(XmTexturedVertex)) AppendFloat(V.U), AppendFloat(V.V);
    }
  }
}

// Writes vertices, indices and padding in the order TBufferLayout describes. It checks nothing
// itself, so the mesh must have passed CheckGltfWritable.
template <class Sink>
void AppendBuffer(Sink& Out, const xmmesh& Mesh) {
  const TBufferLayout Layout = LayoutOf(Mesh);
  if (Layout.Textured)
    AppendVertices(Out, Mesh.TexturedVertices, Layout.VertexCount);
  else
    AppendVertices(Out, Mesh.PlainVertices, Layout.VertexCount);
  // Filling with zeros supplies the padding, as the loop below writes only the index bytes.
  std::string Indices(Layout.IndexBytes() + Layout.Padding(), '\0');
  for (std::size_t K = 0; K < Layout.TriangleIndexCount; ++K)
    for (std::size_t B = 0; B < Layout.IndexSize; ++B)
      Indices[K * Layout.IndexSize + B] = static_cast<char>(B < 2 ? Mesh.Indices[K] >> (8 * B) : 0);
  Out.Append(Indices);
}

constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A, kBinChunk = 0x004E4942;

// The JSON is built first because its length goes into the header, and because a refused mesh then
// raises before anything has been appended.
template <class Sink>
void AppendGlb(Sink& Out, const xmmesh& Mesh, const std::string& Name) {
  std::string Json = JsonText(DocumentJson(Mesh, Name, {}), -1);
  // A GLB pads its JSON chunk with spaces, which a JSON parser skips; zero bytes would not be
  // valid there. 1021 bytes get 3 spaces.
  Json.append((4 - Json.size() % 4) % 4, ' ');
  const std::size_t BinBytes = LayoutOf(Mesh).BufferBytes();
  // 12 bytes of file header and 8 before each chunk. JSON of 1024 bytes with a buffer of 56 makes
  // 1108.
  const std::size_t Total = 12 + 8 + Json.size() + 8 + BinBytes;
  // Tested before the casts below, which would silently cut a larger size to 32 bits. Each chunk
  // is smaller than the total, so one test covers all three lengths.
  if (Total > std::numeric_limits<std::uint32_t>::max())
    throw Error("The mesh needs " + std::to_string(Total) + " bytes as a .glb file, more than a .glb file can hold");
  AppendUint32(Out, kGlbMagic);
  AppendUint32(Out, 2);
  AppendUint32(Out, static_cast<std::uint32_t>(Total));
  // A chunk's length leaves out its own 8-byte header, unlike the total above, which counts
  // everything.
  AppendUint32(Out, static_cast<std::uint32_t>(Json.size()));
  AppendUint32(Out, kJsonChunk);
  Out.Append(Json);
  AppendUint32(Out, static_cast<std::uint32_t>(BinBytes));
  AppendUint32(Out, kBinChunk);
  AppendBuffer(Out, Mesh);
}

// Offers the same Append as the file output, so bytes made in memory equal those written to a
// file.
struct TStringSink {
  std::string Bytes;
  void Append(std::string_view Part) { Bytes.append(Part); }
};

}  // namespace

std::string GltfGenerator() { return std::string("meshferry ") + MESHFERRY_VERSION; }

// The order matters: the mesh is checked as a whole before LayoutOf reads its indices, and the
// vertex and index loops come last. A mesh with 2 indices has no whole triangle and is refused.
void CheckGltfWritable(const xmmesh& Mesh) {
  CheckMeshIsWhole(Mesh);
  const TBufferLayout Layout = LayoutOf(Mesh);
  if (Layout.TriangleIndexCount == 0)
    throw Error("The mesh has no whole triangle (it has " + std::to_string(Mesh.Header.IndexCount) +
                " indices); a glTF mesh needs at least one");
  CheckCoordinatesFinite(Mesh);
  CheckIndicesInRange(Mesh, Layout.TriangleIndexCount);
}

void WriteGlb(const xmmesh& Mesh, const std::string& Name, TBufferedOutput& Out) { AppendGlb(Out, Mesh, Name); }

std::string GlbBytes(const xmmesh& Mesh, const std::string& Name) {
  TStringSink Out;
  AppendGlb(Out, Mesh, Name);
  // A member of a local is not moved implicitly on return; without std::move the whole string
  // would be copied.
  return std::move(Out.Bytes);
}

// BinFileName must be a bare name, as UriOfFileName encodes separators. It must also not be empty,
// or the buffer would get no URI.
std::string GltfJsonText(const xmmesh& Mesh, const std::string& Name, const std::string& BinFileName) {
  return JsonText(DocumentJson(Mesh, Name, UriOfFileName(BinFileName)), 2) + "\n";
}

void WriteGltfJson(const xmmesh& Mesh, const std::string& Name, const std::string& BinFileName,
                   TBufferedOutput& Out) {
  Out.Append(GltfJsonText(Mesh, Name, BinFileName));
}

// Checks the mesh itself, since it can be called without the JSON being made. The bytes fit only
// JSON written from the same mesh.
void WriteGltfBin(const xmmesh& Mesh, TBufferedOutput& Out) {
  CheckGltfWritable(Mesh);
  AppendBuffer(Out, Mesh);
}

std::string GltfBinBytes(const xmmesh& Mesh) {
  CheckGltfWritable(Mesh);
  TStringSink Out;
  AppendBuffer(Out, Mesh);
  return std::move(Out.Bytes);
}

std::unique_ptr<TAtomicOutputFile> MakeGlbFile(const TOutputPath& Path, const xmmesh& Mesh) {
  // Checked ahead of MakeFile, so a refused mesh raises before any output is begun. The two makers
  // below do the same.
  CheckGltfWritable(Mesh);
  return MakeFile(Path, TAtomicOutputFile::CreateErrors::CannotCreate,
                  [&](TBufferedOutput& Out) { WriteGlb(Mesh, NameStem(Path.Shown), Out); });
}

// The binary goes in the .gltf's folder because the JSON names it by file name alone, which
// readers resolve relative to the .gltf.
std::string GltfBinPath(const std::string& GltfPath) {
  const TSplitPath Split = SplitPath(GltfPath);
  return JoinPath(Split.Folder, NameStem(GltfPath) + ".bin");
}

std::unique_ptr<TAtomicOutputFile> MakeGltfJsonFile(const TOutputPath& Path, const xmmesh& Mesh,
                                                    const std::string& BinFileName) {
  CheckGltfWritable(Mesh);
  return MakeFile(Path, TAtomicOutputFile::CreateErrors::CannotCreate,
                  [&](TBufferedOutput& Out) { WriteGltfJson(Mesh, NameStem(Path.Shown), BinFileName, Out); });
}

std::unique_ptr<TAtomicOutputFile> MakeGltfBinFile(const TOutputPath& Path, const xmmesh& Mesh) {
  CheckGltfWritable(Mesh);
  return MakeFile(Path, TAtomicOutputFile::CreateErrors::CannotCreate,
                  [&](TBufferedOutput& Out) { WriteGltfBin(Mesh, Out); });
}

// The name in the JSON and the place of the binary both come from BinPath, which keeps the
// reference and the file in step. If making the second file raises, the first object is destroyed
// as Files unwinds; otherwise the caller owns both.
TGltfFilePair MakeGltfFiles(const std::string& Path, const xmmesh& Mesh) {
  const std::string BinPath = GltfBinPath(Path);
  TGltfFilePair Files;
  Files.Json = MakeGltfJsonFile(Path, Mesh, SplitPath(BinPath).Name);
  Files.Bin = MakeGltfBinFile(BinPath, Mesh);
  return Files;
}

}  // namespace meshferry
