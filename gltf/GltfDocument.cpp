#include "gltf/GltfDocument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <unordered_map>

#include "gltf/GltfAccessors.h"
#include "gltf/GltfLoad.h"
#include "gltf/GltfPrimitive.h"
#include "gltf/GltfXmRecord.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/ReaderMemory.h"

namespace meshferry {

using gltf::TModel;
using gltf::TPrimitiveData;

namespace {

using TMatrix = std::array<double, 16>;  // column-major, as glTF stores it

constexpr TMatrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TMatrix Product(const TMatrix& A, const TMatrix& B) {
  TMatrix C{};
  for (int Column = 0; Column < 4; ++Column)
    for (int Row = 0; Row < 4; ++Row) {
      double Sum = 0;
      for (int K = 0; K < 4; ++K) Sum += A[K * 4 + Row] * B[Column * 4 + K];
      C[Column * 4 + Row] = Sum;
    }
  return C;
}

std::string NodeLabel(std::size_t Node) { return "node " + std::to_string(Node); }

// Translation * rotation * scale, or the node's matrix.
TMatrix LocalMatrix(const tinygltf::Node& Node, std::size_t Index) {
  if (!Node.matrix.empty()) {
    if (Node.matrix.size() != 16) throw Error(NodeLabel(Index) + " has a matrix of " + std::to_string(Node.matrix.size()) + " numbers");
    TMatrix M;
    std::copy(Node.matrix.begin(), Node.matrix.end(), M.begin());
    return M;
  }
  const auto Sized = [&](const std::vector<double>& Values, std::size_t Size, const char* What) {
    if (!Values.empty() && Values.size() != Size)
      throw Error(NodeLabel(Index) + " has a " + What + " of " + std::to_string(Values.size()) + " numbers");
    return !Values.empty();
  };
  TMatrix M = kIdentity;
  if (Sized(Node.scale, 3, "scale"))
    for (int K = 0; K < 3; ++K) M[K * 5] = Node.scale[std::size_t(K)];
  if (Sized(Node.rotation, 4, "rotation")) {
    const double X = Node.rotation[0], Y = Node.rotation[1], Z = Node.rotation[2], W = Node.rotation[3];
    const TMatrix R{1 - 2 * (Y * Y + Z * Z), 2 * (X * Y + Z * W),     2 * (X * Z - Y * W),     0,
                    2 * (X * Y - Z * W),     1 - 2 * (X * X + Z * Z), 2 * (Y * Z + X * W),     0,
                    2 * (X * Z + Y * W),     2 * (Y * Z - X * W),     1 - 2 * (X * X + Y * Y), 0,
                    0,                       0,                       0,                       1};
    M = Product(R, M);
  }
  if (Sized(Node.translation, 3, "translation"))
    for (int K = 0; K < 3; ++K) M[12 + K] += Node.translation[std::size_t(K)];
  return M;
}

double Determinant3(const TMatrix& M) {
  return M[0] * (M[5] * M[10] - M[9] * M[6]) - M[4] * (M[1] * M[10] - M[9] * M[2]) +
         M[8] * (M[1] * M[6] - M[5] * M[2]);
}

// The nodes the scene shows: the default scene's roots, else the first
// scene's, else (a file without scenes) every node no other node holds.
std::vector<int> RootNodes(const tinygltf::Model& Model) {
  if (!Model.scenes.empty()) {
    const int Scene = Model.defaultScene >= 0 && static_cast<std::size_t>(Model.defaultScene) < Model.scenes.size()
                          ? Model.defaultScene
                          : 0;
    return Model.scenes[static_cast<std::size_t>(Scene)].nodes;
  }
  std::vector<bool> Held(Model.nodes.size());
  for (const tinygltf::Node& Node : Model.nodes)
    for (const int Child : Node.children)
      if (Child >= 0 && static_cast<std::size_t>(Child) < Held.size()) Held[static_cast<std::size_t>(Child)] = true;
  std::vector<int> Roots;
  for (std::size_t I = 0; I < Held.size(); ++I)
    if (!Held[I]) Roots.push_back(static_cast<int>(I));
  return Roots;
}

std::string ObjectName(const tinygltf::Model& Model, const tinygltf::Node& Node, std::size_t Index) {
  if (!Node.name.empty()) return Node.name;
  const std::string& MeshName = Model.meshes[static_cast<std::size_t>(Node.mesh)].name;
  return MeshName.empty() ? NodeLabel(Index) : MeshName;
}

struct TSceneObjects {
  std::vector<TGltfObject> Objects;
  std::vector<TMatrix> World;
};

// Depth first, children in their order, with a stack of its own (a deep
// hierarchy must not exhaust the thread's) and every node at most once (a
// node held twice, or a cycle, is refused: the nodes form a tree).
TSceneObjects SceneObjects(const tinygltf::Model& Model) {
  TSceneObjects Scene;
  std::vector<bool> Seen(Model.nodes.size());
  std::vector<std::pair<int, TMatrix>> Stack;
  const std::vector<int> Roots = RootNodes(Model);
  for (auto Root = Roots.rbegin(); Root != Roots.rend(); ++Root) Stack.emplace_back(*Root, kIdentity);
  while (!Stack.empty()) {
    const auto [Index, Parent] = Stack.back();
    Stack.pop_back();
    if (Index < 0 || static_cast<std::size_t>(Index) >= Model.nodes.size())
      throw Error("the scene names node " + std::to_string(Index) + ", which the file does not have");
    const auto I = static_cast<std::size_t>(Index);
    if (Seen[I]) throw Error(NodeLabel(I) + " is reached twice in the scene; glTF nodes form a tree");
    Seen[I] = true;
    const tinygltf::Node& Node = Model.nodes[I];
    const TMatrix World = Product(Parent, LocalMatrix(Node, I));
    if (Node.mesh >= 0) {
      if (static_cast<std::size_t>(Node.mesh) >= Model.meshes.size())
        throw Error(NodeLabel(I) + " names mesh " + std::to_string(Node.mesh) + ", which the file does not have");
      TGltfObject Object;
      Object.Number = Scene.Objects.size();
      Object.Name = ObjectName(Model, Node, I);
      Object.Node = Index;
      Object.Mesh = Node.mesh;
      Object.Primitives = Model.meshes[static_cast<std::size_t>(Node.mesh)].primitives.size();
      Scene.Objects.push_back(std::move(Object));
      Scene.World.push_back(World);
    }
    for (auto Child = Node.children.rbegin(); Child != Node.children.rend(); ++Child) Stack.emplace_back(*Child, World);
  }
  return Scene;
}

// --- One primitive.

const char* ModeName(int Mode) {
  switch (Mode) {
    case TINYGLTF_MODE_POINTS: return "points";
    case TINYGLTF_MODE_LINE: return "lines";
    case TINYGLTF_MODE_LINE_LOOP: return "a line loop";
    case TINYGLTF_MODE_LINE_STRIP: return "a line strip";
    default: return nullptr;
  }
}

int AttributeAccessor(const tinygltf::Primitive& Primitive, const char* Semantic) {
  const auto It = Primitive.attributes.find(Semantic);
  return It == Primitive.attributes.end() ? -1 : It->second;
}

void RequireCount(std::size_t Count, std::size_t VertexCount, const char* Semantic, const std::string& Label) {
  if (Count != VertexCount)
    throw Error(Label + ": its " + Semantic + " has " + std::to_string(Count) + " elements, but POSITION has " +
                std::to_string(VertexCount));
}

TPrimitiveData ReadAccessors(const TModel& Model, const tinygltf::Primitive& Primitive, const std::string& Label) {
  TPrimitiveData Data;
  const int Position = AttributeAccessor(Primitive, "POSITION");
  if (Position < 0) throw Error(Label + " has no POSITION attribute");
  Data.Positions = gltf::ReadFloats(Model, Position, 3);
  if (const int TexCoord = AttributeAccessor(Primitive, "TEXCOORD_0"); TexCoord >= 0) {
    Data.TexCoords = gltf::ReadFloats(Model, TexCoord, 2);
    RequireCount(Data.TexCoords.size() / 2, Data.VertexCount(), "TEXCOORD_0", Label);
  }
  if (const int Attrib = AttributeAccessor(Primitive, kGltfAttribSemantic); Attrib >= 0) {
    Data.Attribs = gltf::ReadByte4(Model, Attrib);
    RequireCount(Data.Attribs.size(), Data.VertexCount(), kGltfAttribSemantic, Label);
  }
  if (Primitive.indices >= 0) {
    Data.Indexed = true;
    Data.Indices = gltf::ReadIndices(Model, Primitive.indices);
  }
  return Data;
}

// The XM record of vertex I of Data: U and V 0 without texture
// coordinates, the written Attrib bytes without the attribute.
XmTexturedVertex RecordOf(const TPrimitiveData& Data, std::size_t I) {
  XmTexturedVertex V;
  V.X = Data.Positions[3 * I], V.Y = Data.Positions[3 * I + 1], V.Z = Data.Positions[3 * I + 2];
  V.Attrib = Data.Attribs.empty() ? kWrittenAttrib : Data.Attribs[I];
  if (!Data.TexCoords.empty()) V.U = Data.TexCoords[2 * I], V.V = Data.TexCoords[2 * I + 1];
  return V;
}

// The corners of triangles, strips and fans as a list of triangles.
std::vector<std::uint32_t> Triangles(std::vector<std::uint32_t> Corners, int Mode) {
  if (Mode == TINYGLTF_MODE_TRIANGLES) {
    Corners.resize(Corners.size() / 3 * 3);
    return Corners;
  }
  std::vector<std::uint32_t> List;
  for (std::size_t I = 0; I + 2 < Corners.size(); ++I) {
    if (Mode == TINYGLTF_MODE_TRIANGLE_STRIP)
      List.insert(List.end(), {Corners[I], Corners[I + 1 + I % 2], Corners[I + 2 - I % 2]});
    else
      List.insert(List.end(), {Corners[I + 1], Corners[I + 2], Corners[0]});
  }
  return List;
}

// A primitive's vertices and triangles as XM records.
struct TPart {
  std::vector<XmTexturedVertex> Vertices;
  std::vector<std::uint32_t> Triangles;
  bool Textured = false;
};

// What a mesh being built may hold. The XM mesh holds 65,536 vertices an
// object and in all; the geometry as read holds what 32-bit indices reach;
// both within what the file's data could need (a few bytes of JSON may name
// one accessor a thousand times).
struct TBuildLimits {
  bool XmVertices = true;
  // The bytes the records may take, and the bytes of data that allow them.
  std::uint64_t MostBytes = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t DataBytes = 0;
};

constexpr std::size_t kXmMostVertices = 65536;
constexpr std::uint64_t kGeometryBytesPerDataByte = 2;
// As a 64-bit count: in a 32-bit build it is one past the largest size_t,
// where no count can pass it.
constexpr std::uint64_t kMostIndexedVertices = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1;
bool PastIndexReach(std::uint64_t Vertices) { return Vertices > kMostIndexedVertices; }

// Without indices, vertices equal bit for bit become one, in order of first
// use; with indices, the vertex array is taken as it stands.
TPart PartOf(TPrimitiveData Data, int Mode, const std::string& Label, const TBuildLimits& Limits) {
  TPart Part;
  Part.Textured = !Data.TexCoords.empty();
  const std::size_t Count = Data.VertexCount();
  // (The XM mesh's own limit comes first, and bounds every index it makes.)
  if (!Limits.XmVertices && PastIndexReach(Count))
    throw Error(Label + " has " + std::to_string(Count) + " vertices, more than 32-bit indices reach");
  std::vector<std::uint32_t> Corners;
  if (Data.Indexed) {
    if (Limits.XmVertices && Count > kXmMostVertices)
      throw Error(Label + " has " + std::to_string(Count) + " vertices; an XM mesh holds at most 65,536");
    Part.Vertices.reserve(Count);
    for (std::size_t I = 0; I < Count; ++I) Part.Vertices.push_back(RecordOf(Data, I));
    for (std::size_t K = 0; K < Data.Indices.size(); ++K)
      if (Data.Indices[K] >= Count)
        throw Error(Label + ": index " + std::to_string(K) + " is " + std::to_string(Data.Indices[K]) +
                    ", but the primitive has " + std::to_string(Count) + " vertices");
    Corners = std::move(Data.Indices);
  } else {
    std::unordered_map<std::string, std::uint32_t> Slots;
    Corners.reserve(Count);
    for (std::size_t I = 0; I < Count; ++I) {
      const XmTexturedVertex V = RecordOf(Data, I);
      const auto [Slot, New] = Slots.try_emplace(std::string(reinterpret_cast<const char*>(&V), sizeof V),
                                                 static_cast<std::uint32_t>(Part.Vertices.size()));
      if (New) {
        if (Limits.XmVertices && Part.Vertices.size() == kXmMostVertices)
          throw Error(Label + " has more than 65,536 distinct vertices (vertex " + std::to_string(I) +
                      " is the next); an XM mesh holds at most 65,536");
        Part.Vertices.push_back(V);
      }
      Corners.push_back(Slot->second);
    }
  }
  Part.Triangles = Triangles(std::move(Corners), Mode);
  return Part;
}

// M applied to Part's vertices from FirstVertex on and its triangles from
// FirstCorner on: what one object appended.
void Transform(TPart& Part, std::size_t FirstVertex, std::size_t FirstCorner, const TMatrix& M) {
  if (M == kIdentity) return;  // so that positions keep every bit, the sign of zero too
  for (std::size_t I = FirstVertex; I < Part.Vertices.size(); ++I) {
    XmTexturedVertex& V = Part.Vertices[I];
    const double X = V.X, Y = V.Y, Z = V.Z;
    V.X = static_cast<float>(M[0] * X + M[4] * Y + M[8] * Z + M[12]);
    V.Y = static_cast<float>(M[1] * X + M[5] * Y + M[9] * Z + M[13]);
    V.Z = static_cast<float>(M[2] * X + M[6] * Y + M[10] * Z + M[14]);
  }
  if (Determinant3(M) < 0)
    for (std::size_t T = FirstCorner; T + 2 < Part.Triangles.size(); T += 3)
      std::swap(Part.Triangles[T + 1], Part.Triangles[T + 2]);
}

// A name of the file in a message, cut as every token a message quotes.
// (Appended, not added: GCC 12 in Release sees overlapping copies in
// "\"" + std::string&&.)
std::string Quoted(const std::string& Text) {
  std::string Result(1, '"');
  Result.append(QuotedToken(Text)).push_back('"');
  return Result;
}

std::string ObjectLabel(const TGltfObject& Object) {
  return "object " + std::to_string(Object.Number) + " " + Quoted(Object.Name);
}

std::string PrimitiveLabel(const TGltfObject& Object, std::size_t Primitive) {
  return "Primitive " + std::to_string(Primitive) + " of " + ObjectLabel(Object);
}

TPart ReadPrimitive(const TModel& Model, const tinygltf::Primitive& Primitive, const std::string& Label,
                    const TBuildLimits& Limits) {
  if (const char* Mode = ModeName(Primitive.mode))
    throw Error(Label + " is drawn as " + Mode + "; only triangles, strips and fans make an XM mesh");
  if (Primitive.mode != TINYGLTF_MODE_TRIANGLES && Primitive.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
      Primitive.mode != TINYGLTF_MODE_TRIANGLE_FAN)
    throw Error(Label + " has mode " + std::to_string(Primitive.mode) + ", which glTF does not define");
  try {
    const auto Draco = Primitive.extensions.find(gltf::kDraco);
    TPrimitiveData Data = Draco != Primitive.extensions.end()
                              ? gltf::DecodeDracoPrimitive(Model, Draco->second, Label)
                              : ReadAccessors(Model, Primitive, Label);
    return PartOf(std::move(Data), Primitive.mode, Label, Limits);
  } catch (const Error& Failure) {
    // The accessors' messages do not know whose they are.
    const std::string Text = Failure.what();
    if (Text.rfind(Label, 0) == 0) throw;
    throw Error(Label + ": " + Text);
  }
}

// Part's vertices after Whole's, its triangles moved past them (taken
// whole into a Whole that holds nothing and has no room made).
void Append(TPart& Whole, TPart& Part) {
  if (Whole.Vertices.capacity() == 0 && Whole.Triangles.capacity() == 0) {
    Whole = std::move(Part);
    return;
  }
  const auto Offset = static_cast<std::uint32_t>(Whole.Vertices.size());
  for (std::uint32_t& Corner : Part.Triangles) Corner += Offset;
  Whole.Vertices.insert(Whole.Vertices.end(), Part.Vertices.begin(), Part.Vertices.end());
  Whole.Triangles.insert(Whole.Triangles.end(), Part.Triangles.begin(), Part.Triangles.end());
  Whole.Textured = Whole.Textured || Part.Textured;
}

std::uint64_t RecordBytes(const TPart& Part) {
  return Part.Vertices.size() * sizeof(XmTexturedVertex) + Part.Triangles.size() * sizeof(std::uint32_t);
}

// Whole with Part after it stays within the limits that bound the whole
// rather than one primitive: the records' bytes, and the vertices that
// 32-bit indices reach.
void RequireRoomFor(const TPart& Whole, const TPart& Part, const std::string& Label, const TBuildLimits& Limits) {
  const std::uint64_t Bytes = RecordBytes(Whole) + RecordBytes(Part);
  if (Bytes > Limits.MostBytes)
    throw TGltfGeometryTooLarge(Label + " brings the geometry to " + std::to_string(Bytes) +
                                " bytes, more than a file of " + std::to_string(Limits.DataBytes) +
                                " bytes of data could need");
  if (PastIndexReach(std::uint64_t{Whole.Vertices.size()} + Part.Vertices.size()))
    throw Error(Label + " brings the vertex count to " + std::to_string(Whole.Vertices.size() + Part.Vertices.size()) +
                ", more than 32-bit indices reach");
}

// The object's mesh appended to Whole (the object's alone, or the merged
// mesh of the objects before it): every primitive's vertices appended,
// their triangles moved past the vertices before them, and the object's
// transform applied to them. For an XM mesh the object's own vertices may
// not pass the 65,536 it holds; those of Whole, the caller checks.
void AppendObject(const TModel& Model, const TGltfObject& Object, const TMatrix& World, const TBuildLimits& Limits,
                  TPart& Whole) {
  const tinygltf::Mesh& Mesh = Model.Model.meshes[static_cast<std::size_t>(Object.Mesh)];
  const std::size_t FirstVertex = Whole.Vertices.size(), FirstCorner = Whole.Triangles.size();
  for (std::size_t P = 0; P < Mesh.primitives.size(); ++P) {
    const std::string Label = PrimitiveLabel(Object, P);
    TPart Part = ReadPrimitive(Model, Mesh.primitives[P], Label, Limits);
    const std::size_t Own = Whole.Vertices.size() - FirstVertex;
    if (Limits.XmVertices && Part.Vertices.size() > kXmMostVertices - Own)
      throw Error(Label + " brings the vertex count to " + std::to_string(Own + Part.Vertices.size()) +
                  "; an XM mesh holds at most 65,536");
    RequireRoomFor(Whole, Part, Label, Limits);
    Append(Whole, Part);
  }
  Transform(Whole, FirstVertex, FirstCorner, World);
}

// How many vertices and corners the objects' accessors promise, within
// the most a merged mesh can hold: room made for them once, not in the
// regrowths of fifty appends. An estimate only: what is read decides.
void MakeRoomForObjects(const TModel& Model, const std::vector<TGltfObject>& Objects,
                        std::span<const std::size_t> Chosen, TPart& Whole) {
  const auto Count = [&Model](int Accessor) -> std::size_t {
    const auto& Accessors = Model.Model.accessors;
    return Accessor >= 0 && static_cast<std::size_t>(Accessor) < Accessors.size()
               ? Accessors[static_cast<std::size_t>(Accessor)].count
               : 0;
  };
  std::size_t Vertices = 0, Corners = 0;
  for (const std::size_t Number : Chosen) {
    if (Number >= Objects.size()) return;
    for (const tinygltf::Primitive& Primitive :
         Model.Model.meshes[static_cast<std::size_t>(Objects[Number].Mesh)].primitives) {
      Vertices += Count(AttributeAccessor(Primitive, "POSITION"));
      Corners += Count(Primitive.indices);
    }
  }
  constexpr std::size_t kMostVertices = 65536, kMostCorners = 3 * 2 * kMostVertices;
  Whole.Vertices.reserve(std::min(Vertices, kMostVertices));
  Whole.Triangles.reserve(std::min(Corners, kMostCorners));
}

// The chosen objects' meshes joined in the order given, within Limits.
TPart JoinObjects(const TModel& Model, const std::vector<TGltfObject>& Objects,
                  const std::vector<std::vector<double>>& WorldMatrices, std::span<const std::size_t> Chosen,
                  const TBuildLimits& Limits) {
  if (Chosen.empty()) throw Error("No object was chosen");
  TPart Whole;
  if (Chosen.size() > 1) MakeRoomForObjects(Model, Objects, Chosen, Whole);
  for (const std::size_t Number : Chosen) {
    if (Number >= Objects.size())
      throw Error("The file has no object number " + std::to_string(Number) + " (it has " +
                  std::to_string(Objects.size()) + ")");
    const TGltfObject& Object = Objects[Number];
    TMatrix World;
    std::copy(WorldMatrices[Number].begin(), WorldMatrices[Number].end(), World.begin());
    AppendObject(Model, Object, World, Limits, Whole);
    if (Limits.XmVertices && Chosen.size() > 1 && Whole.Vertices.size() > kXmMostVertices)
      throw Error("Merged after the objects before it, " + ObjectLabel(Object) + " brings the vertex count to " +
                  std::to_string(Whole.Vertices.size()) + "; an XM mesh holds at most 65,536");
  }
  return Whole;
}

// --- The XM header.

// The XM fields the mesh's extras recorded, when they still fit the mesh
// as read: the same vertex count, and the index count less the trailing
// indices the same. An editor that changed the mesh keeps extras that no
// longer fit, and then the header is the one this system writes.
struct TRecordedHeader {
  XmHeader Header;
  std::vector<std::uint16_t> Trailing;
};

bool IntField(const tinygltf::Value& Object, const char* Key, std::int32_t& Out) {
  const tinygltf::Value& Field = Object.Get(Key);
  if (!Field.IsInt()) return false;
  Out = Field.Get<int>();
  return true;
}

std::optional<TRecordedHeader> RecordedHeader(const tinygltf::Mesh& Mesh, const TPart& Part) {
  if (!Mesh.extras.IsObject()) return std::nullopt;
  const tinygltf::Value& Xm = Mesh.extras.Get(kGltfXmExtras);
  if (!Xm.IsObject()) return std::nullopt;
  TRecordedHeader R;
  XmHeader& H = R.Header;
  if (!IntField(Xm, "meshType", H.MeshType) || !IntField(Xm, "faceCount", H.FaceCount) ||
      !IntField(Xm, "vertexFormat", H.VertexFormat) || !IntField(Xm, "vertexCount", H.VertexCount) ||
      !IntField(Xm, "indexCount", H.IndexCount))
    return std::nullopt;
  if (const tinygltf::Value& Trailing = Xm.Get("trailingIndices"); Trailing.IsArray()) {
    for (std::size_t K = 0; K < Trailing.ArrayLen(); ++K) {
      const tinygltf::Value& Index = Trailing.Get(static_cast<int>(K));
      if (!Index.IsInt() || Index.Get<int>() < 0 || Index.Get<int>() > 65535) return std::nullopt;
      R.Trailing.push_back(static_cast<std::uint16_t>(Index.Get<int>()));
    }
  }
  if (R.Trailing.size() > 2 || static_cast<std::size_t>(H.VertexCount) != Part.Vertices.size() || H.IndexCount < 0 ||
      static_cast<std::size_t>(H.IndexCount) != Part.Triangles.size() + R.Trailing.size())
    return std::nullopt;
  H.VertexStride = Part.Textured ? kTexturedStride : kPlainStride;
  return R;
}

xmmesh MeshOf(TPart Part, const std::optional<TRecordedHeader>& Recorded) {
  if (Part.Triangles.size() / 3 > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 3))
    throw Error("the mesh has " + std::to_string(Part.Triangles.size() / 3) +
                " triangles, more than an XM header can count");
  xmmesh Xm;
  Xm.Header = Recorded ? Recorded->Header
                       : WrittenHeader(Part.Textured, static_cast<std::int32_t>(Part.Vertices.size()),
                                       static_cast<std::int32_t>(Part.Triangles.size() / 3));
  if (Part.Textured) {
    Xm.TexturedVertices = std::move(Part.Vertices);
  } else {
    Xm.PlainVertices.reserve(Part.Vertices.size());
    for (const XmTexturedVertex& V : Part.Vertices) Xm.PlainVertices.push_back({V.X, V.Y, V.Z, V.Attrib});
  }
  Xm.Indices.assign(Part.Triangles.begin(), Part.Triangles.end());
  if (Recorded) Xm.Indices.insert(Xm.Indices.end(), Recorded->Trailing.begin(), Recorded->Trailing.end());
  return Xm;
}

// --- The geometry as read.

// What the file's buffers hold, decoded views too: what its geometry can
// have been read from.
std::uint64_t DataBytes(const TModel& Model) {
  std::uint64_t Bytes = 0;
  for (std::size_t B = 0; B < Model.Model.buffers.size(); ++B)
    Bytes += gltf::BufferBytes(Model, static_cast<int>(B)).size();
  for (const auto& [View, Decoded] : Model.DecodedViews) Bytes += Decoded.size();
  return Bytes;
}

// Records of twice the bytes of the data, as the text readers allow their
// records, and the readers' allowance more (for accessors of zeros, which
// no data holds). The XM mesh is held to it too: its 65,536 vertices keep
// any mesh of sense well within it, but its triangles are not bounded by
// them, and a few bytes of JSON that name one index accessor a thousand
// times would otherwise ask for gigabytes.
TBuildLimits BuildLimits(const TModel& Model, bool XmVertices) {
  const std::uint64_t Data = DataBytes(Model);
  return TBuildLimits{.XmVertices = XmVertices,
                      .MostBytes = kGeometryBytesPerDataByte * Data + std::uint64_t(kReaderMemoryAllowance),
                      .DataBytes = Data};
}

TGltfGeometry GeometryOf(const TPart& Part) {
  TGltfGeometry Geometry;
  Geometry.Positions.reserve(Part.Vertices.size());
  for (const XmTexturedVertex& V : Part.Vertices) Geometry.Positions.push_back({V.X, V.Y, V.Z});
  if (Part.Textured) {
    Geometry.TexCoords.reserve(Part.Vertices.size());
    for (const XmTexturedVertex& V : Part.Vertices) Geometry.TexCoords.push_back({V.U, V.V});
  }
  Geometry.Triangles.reserve(Part.Triangles.size() / 3);
  for (std::size_t T = 0; T + 2 < Part.Triangles.size(); T += 3)
    Geometry.Triangles.push_back({Part.Triangles[T], Part.Triangles[T + 1], Part.Triangles[T + 2]});
  return Geometry;
}

std::string FolderOf(const std::string& Path) { return SplitPath(Path).Folder; }

}  // namespace

bool GltfDecodes(std::string_view Extension) {
  return (Extension == gltf::kDraco && gltf::DecodesDraco()) || (Extension == gltf::kMeshopt && gltf::DecodesMeshopt());
}

TGltfDocument::TGltfDocument() = default;
TGltfDocument::TGltfDocument(TGltfDocument&&) noexcept = default;
TGltfDocument& TGltfDocument::operator=(TGltfDocument&&) noexcept = default;
TGltfDocument::~TGltfDocument() = default;

TGltfDocument TGltfDocument::Load(const std::string& Path, TReadProgress* Progress) {
  TProgressVisitor Visitor(nullptr, Progress);
  auto Contents = std::make_shared<const TFileContents>(Path, UINT64_MAX, UINT64_MAX, &Visitor);
  std::string Folder = FolderOf(Path);
  if (Folder.empty()) Folder = "/";
  return Make(Contents->View(), Folder, Path, Contents);
}

TGltfDocument TGltfDocument::FromBytes(std::string_view Bytes, const std::string& BaseFolder, const std::string& Label) {
  auto Copy = std::make_shared<const std::string>(Bytes);
  return Make(*Copy, BaseFolder, Label, Copy);
}

TGltfDocument TGltfDocument::Make(std::string_view Bytes, const std::string& BaseFolder, const std::string& Label,
                                  std::shared_ptr<const void> Owner) {
  TGltfDocument Document;
  try {
    Document.Model_ = gltf::LoadModel(Bytes, BaseFolder, std::move(Owner));
    TSceneObjects Scene = SceneObjects(Document.Model_->Model);
    Document.Objects_ = std::move(Scene.Objects);
    for (const TMatrix& M : Scene.World) Document.WorldMatrices_.emplace_back(M.begin(), M.end());
  } catch (const Error& Failure) {
    throw Error("Cannot read the glTF file \"" + Label + "\": " + Failure.what());
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
  return Document;
}

const std::vector<std::string>& TGltfDocument::ExtensionsUsed() const { return Model_->ExtensionsUsed; }
const std::vector<std::string>& TGltfDocument::ExtensionsRequired() const { return Model_->ExtensionsRequired; }
const std::string& TGltfDocument::Generator() const { return Model_->Model.asset.generator; }

xmmesh TGltfDocument::BuildXmMesh(std::span<const std::size_t> Chosen) const {
  try {
    TPart Whole = JoinObjects(*Model_, Objects_, WorldMatrices_, Chosen, BuildLimits(*Model_, true));
    if (Chosen.size() > 1) return MeshOf(std::move(Whole), std::nullopt);
    auto Recorded = RecordedHeader(Model_->Model.meshes[std::size_t(Objects_[Chosen.front()].Mesh)], Whole);
    return MeshOf(std::move(Whole), Recorded);
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
}

TGltfGeometry TGltfDocument::ReadGeometry(std::span<const std::size_t> Chosen) const {
  try {
    return GeometryOf(JoinObjects(*Model_, Objects_, WorldMatrices_, Chosen, BuildLimits(*Model_, false)));
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
}

TGltfConversion TGltfDocument::Describe(std::span<const std::size_t> Chosen) const {
  TGltfConversion Outcome;
  try {
    const xmmesh Mesh = BuildXmMesh(Chosen);
    Outcome.Writable = true;
    Outcome.Textured = Mesh.Header.VertexStride == kTexturedStride;
    Outcome.VertexCount = Mesh.Header.VertexCount;
    Outcome.FaceCount = Mesh.Header.FaceCount;
  } catch (const Error& Failure) {
    Outcome.Problem = Failure.what();
  }
  return Outcome;
}

}  // namespace meshferry
