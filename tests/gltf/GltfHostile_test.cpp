// Hostile glTF input: every cut of valid files, and declarations that cost
// nothing to write but would ask for memory or reach outside the buffers.
// Each either loads or fails with a message; under the sanitizers nothing
// is read out of bounds.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "gltf/GltfDocument.h"
#include "gltf/GltfWriter.h"
#include "platform/Error.h"
#include "samples/SampleMeshes.h"
#include "support/GltfFixtures.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

using testing::TGltfBuilder;
using TJson = TGltfBuilder::TJson;

// Loads and converts every object; "" when that worked, else the message.
std::string Outcome(const std::string& Bytes) {
  try {
    const TGltfDocument Document = TGltfDocument::FromBytes(Bytes, "", "hostile.glb");
    for (const TGltfObject& Object : Document.Objects()) Document.BuildXmMesh(Object.Number);
  } catch (const Error& Failure) {
    return Failure.what();
  }
  return "";
}

TEST(GltfHostile, EveryCutOfAValidFileLoadsOrFailsWithAMessage) {
  const xmmesh Quad = samples::MakeTexturedQuad();
  for (const std::string& Whole : {GlbBytes(Quad, "quad"), GltfJsonText(Quad, "quad", "quad.bin")}) {
    for (std::size_t Cut = 0; Cut < Whole.size(); ++Cut) {
      SCOPED_TRACE(Cut);
      // A copy of its own, so that the sanitizer sees any read past the cut.
      const std::string Part(Whole.data(), Cut);
      EXPECT_NO_THROW(Outcome(Part));
    }
  }
  EXPECT_EQ(Outcome(GlbBytes(Quad, "quad")), "");
}

TEST(GltfHostile, CheapDeclarationsOfHugeDataAreRefused) {
  const auto Square = [](const std::function<void(TGltfBuilder&)>& Edit) {
    TGltfBuilder B;
    const int Position = B.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
    B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}}}));
    B.Add("nodes", {{"mesh", 0}});
    Edit(B);
    return B.Glb();
  };
  const std::string Primitive = "Primitive 0 of object 0 \"node 0\": ";
  const struct {
    std::string Bytes;
    std::string Message;
  } Cases[] = {
      {Square([](TGltfBuilder& B) {
         B.Json["accessors"][0].erase("bufferView");
         B.Json["accessors"][0]["count"] = 4000000000u;
       }),
       Primitive + "accessor 0 has no buffer view but counts 4000000000 elements; meshferry reads at most 1048576 "
                   "such elements"},
      {Square([](TGltfBuilder& B) { B.Json["accessors"][0]["count"] = 4000000000u; }),
       Primitive + "accessor 0: its 4000000000 elements reach past the end of buffer view 0 (36 bytes)"},
      {Square([](TGltfBuilder& B) { B.Json["bufferViews"][0]["byteStride"] = 4; }),
       Primitive + "accessor 0: its buffer view's stride (4 bytes) is smaller than an element (12 bytes)"},
      {Square([](TGltfBuilder& B) { B.Json["accessors"][0]["byteOffset"] = 1ull << 62; }),
       Primitive + "accessor 0: its 3 elements reach past the end of buffer view 0 (36 bytes)"},
      {Square([](TGltfBuilder& B) {
         B.Json["accessors"][0]["sparse"] = {
             {"count", 1},
             {"indices", {{"bufferView", 0}, {"byteOffset", 12}, {"componentType", 5125}}},
             {"values", {{"bufferView", 0}, {"byteOffset", 0}}}};
       }),
       // The index is the bits of the float 1.
       Primitive + "accessor 0: sparse index 0 is 1065353216, but the accessor has 3 elements"},
      {Square([](TGltfBuilder& B) { B.Json["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 7; }),
       Primitive + "the file has no accessor 7"},
      {Square([](TGltfBuilder& B) { B.Json["bufferViews"][0]["buffer"] = 3; }),
       Primitive + "buffer view 0 names buffer 3, which the file does not have"},
      {Square([](TGltfBuilder& B) { B.Json["nodes"][0]["mesh"] = 9; }),
       "Cannot read the glTF file \"hostile.glb\": node 0 names mesh 9, which the file does not have"},
      {Square([](TGltfBuilder& B) { B.Scene({0, 5}); }),
       "Cannot read the glTF file \"hostile.glb\": the scene names node 5, which the file does not have"},
      {Square([](TGltfBuilder& B) {
         B.Json["bufferViews"][0]["extensions"]["EXT_meshopt_compression"] = {
             {"buffer", 0}, {"byteLength", 4}, {"byteStride", 12}, {"count", 100000000}, {"mode", "ATTRIBUTES"}};
       }),
       "Cannot read the glTF file \"hostile.glb\": buffer view 0: its EXT_meshopt_compression data (4 bytes) cannot "
       "hold 100000000 elements of 12 bytes"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Message);
    EXPECT_EQ(Outcome(Case.Bytes), Case.Message);
  }
}

// JSON of values of a byte or two, each of which would take hundreds of
// bytes through the parse and the model, is refused before it is parsed;
// the same values beside binary data of their size load.
TEST(GltfHostile, JsonOfMoreValuesThanTheFileCouldNeedIsRefused) {
  const auto Square = [](const std::function<void(TGltfBuilder&)>& Edit) {
    TGltfBuilder B;
    const int Position = B.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
    B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}}}));
    B.Add("nodes", {{"mesh", 0}});
    B.Scene({0});
    Edit(B);
    return B.Glb();
  };
  const std::string Refusal = "Cannot read the glTF file \"hostile.glb\": its JSON of ";
  const struct {
    const char* Name;
    std::function<void(TGltfBuilder&)> Edit;
  } Cases[] = {
      {"a huge array", [](TGltfBuilder& B) { B.Json["extras"] = std::vector<int>(200000, 0); }},
      {"many empty nodes",
       [](TGltfBuilder& B) {
         for (int I = 0; I < 100000; ++I) B.Add("nodes", TJson::object());
       }},
      {"many tiny accessors",
       [](TGltfBuilder& B) {
         for (int I = 0; I < 40000; ++I) B.Add("accessors", {{"componentType", 5126}, {"count", 1}, {"type", "SCALAR"}});
       }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Bytes = Square(Case.Edit);
    const std::string Message = Outcome(Bytes);
    EXPECT_EQ(Message.rfind(Refusal, 0), 0u) << Message;
    EXPECT_NE(Message.find(" values asks for more memory than a file of this size could need (the file has " +
                           std::to_string(Bytes.size()) + " bytes)"),
              std::string::npos)
        << Message;
    // With a buffer that makes the file as large as its values may cost.
    const std::string Padded = Square([&Case](TGltfBuilder& B) {
      Case.Edit(B);
      B.View(std::string(std::size_t{64} << 20, '\0'));
    });
    EXPECT_EQ(Outcome(Padded), "");
  }
}

// A .gltf keeps its data in the files beside it: a scene of many nodes
// may cost what its text and the buffer it names could need, each file
// counted once however often it is named, never one it may not read.
TEST(GltfHostile, AGltfTextMayCostWhatItsBufferBesideItCouldNeed) {
  const testing::TTempDir Folder;
  TGltfBuilder B;
  const int Position = B.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
  B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}}}));
  B.Add("nodes", {{"mesh", 0}});
  for (int I = 0; I < 100000; ++I) B.Add("nodes", TJson::object());
  B.Scene({0});
  const auto Read = [&Folder](const std::string& Name, const std::string& Text) -> std::string {
    testing::WriteBytes(Folder / Name, Text);
    try {
      TGltfDocument::Load(Folder / Name).BuildXmMesh(0);
    } catch (const Error& Failure) {
      return Failure.what();
    }
    return "";
  };
  // The buffer as the scene needs it, and padded as large as the nodes may cost.
  std::string Padded = B.Bin;
  Padded.resize(std::size_t{64} << 20, '\0');
  testing::WriteBytes(Folder / "small.bin", B.Bin);
  testing::WriteBytes(Folder / "large.bin", Padded);
  TGltfBuilder Large = B;
  Large.Bin = Padded;
  EXPECT_EQ(Read("large.gltf", Large.GltfNaming("large.bin")), "");
  const std::string Small = B.GltfNaming("small.bin");
  const std::string Refused = Read("small.gltf", Small);
  EXPECT_NE(Refused.find("values asks for more memory than a file of this size could need (the file has " +
                         std::to_string(Small.size()) + " bytes, and the files it names " +
                         std::to_string(B.Bin.size()) + ")"),
            std::string::npos)
      << Refused;
  // The small buffer named a thousand times more counts once.
  TGltfBuilder Many = B;
  Many.Json["images"] = TJson::array();
  for (int I = 0; I < 1000; ++I) Many.Json["images"].push_back({{"uri", "small.bin"}});
  EXPECT_NE(Read("many.gltf", Many.GltfNaming("small.bin")).find("values asks for more memory"), std::string::npos);
  // A large file outside the folder gives no room.
  const testing::TTempDir Outside;
  testing::WriteBytes(Outside / "large.bin", Padded);
  const std::string Away = "../" + std::filesystem::path(Outside.Path()).filename().string() + "/large.bin";
  TGltfBuilder Elsewhere = B;
  Elsewhere.Json["images"] = TJson::array({{{"uri", Away}}});
  EXPECT_NE(Read("away.gltf", Elsewhere.GltfNaming("small.bin")).find("values asks for more memory"),
            std::string::npos);
}

// The file's own text in a message (a name, a data URI tinygltf cannot
// decode) is cut as every token a message quotes.
TEST(GltfHostile, MessagesQuoteTheFilesTextCutShort) {
  TGltfBuilder B;
  const int Position = B.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
  B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}, {"mode", 0}}}));
  B.Add("nodes", {{"mesh", 0}, {"name", std::string(100000, 'n')}});
  B.Scene({0});
  EXPECT_EQ(Outcome(B.Glb()), "Primitive 0 of object 0 \"" + QuotedToken(std::string(100000, 'n')) +
                                  "\" is drawn as points; only triangles, strips and fans make an XM mesh");
  B.Json["meshes"][0]["primitives"][0].erase("mode");
  TGltfBuilder::TJson Document = B.Json;
  // A form of data URI that only tinygltf decodes: its message.
  const std::string Uri = "data:text/plain;base64," + std::string(1000000, 'A');
  Document["buffers"] = TJson::array({{{"byteLength", 36}, {"uri", Uri}}});
  EXPECT_EQ(Outcome(Document.dump()),
            "Cannot read the glTF file \"hostile.glb\": Failed to decode 'uri' : " + QuotedToken(Uri) + " in Buffer");
  // A buffer's own form, decoded before tinygltf sees it: ours.
  Document["buffers"][0]["uri"] = "data:application/octet-stream;base64," + std::string(1000000, 'A');
  EXPECT_EQ(Outcome(Document.dump()),
            "Cannot read the glTF file \"hostile.glb\": buffer 0 is 36 bytes long, but its data URI holds 750000");
}

// Data URIs are decoded as tinygltf decodes them: the digits up to the
// first that is not one, a last group of two or three digits giving one or
// two bytes; the mesh of each reads the same as from a .glb.
TEST(GltfHostile, DataUrisOfEveryLengthReadAsTheirBytes) {
  TGltfBuilder B;
  const int Position = B.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
  B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}}}));
  B.Add("nodes", {{"mesh", 0}});
  B.Scene({0});
  const xmmesh FromGlb = TGltfDocument::FromBytes(B.Glb(), "", "a.glb").BuildXmMesh(0);
  for (std::size_t Extra : {0, 1, 2, 3}) {
    SCOPED_TRACE(Extra);
    TGltfBuilder Padded = B;
    Padded.Bin.append(Extra, '\x7F');
    for (const char* Form : {"data:application/octet-stream;base64,", "data:application/gltf-buffer;base64,"}) {
      // Unpadded, padded with "=", and followed by what is no digit.
      const std::string Digits = testing::Base64(Padded.Bin);
      std::string Bare = Digits;
      while (!Bare.empty() && Bare.back() == '=') Bare.pop_back();
      for (const std::string& Tail : {Bare, Digits, Bare + "!AAAA"}) {
        const xmmesh FromUri =
            TGltfDocument::FromBytes(Padded.GltfNaming(Form + Tail), "", "a.gltf").BuildXmMesh(0);
        EXPECT_EQ(FromUri.Indices, FromGlb.Indices);
        ASSERT_EQ(FromUri.PlainVertices.size(), FromGlb.PlainVertices.size());
        for (std::size_t I = 0; I < FromGlb.PlainVertices.size(); ++I) {
          EXPECT_EQ(FromUri.PlainVertices[I].X, FromGlb.PlainVertices[I].X);
          EXPECT_EQ(FromUri.PlainVertices[I].Y, FromGlb.PlainVertices[I].Y);
        }
      }
    }
  }
}

// A scene as deep as a file of its size can afford is walked without the
// thread's stack; one a hundred thousand nodes deep, whose nodes would take
// fifty times the file, is refused before it is parsed, and JSON nested as
// deep is refused before anything recurses into it.
TEST(GltfHostile, ADeepHierarchyIsWalkedWithoutRecursion) {
  TGltfBuilder B;
  const int Position = B.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
  B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}}}));
  const auto Chain = [&B](int Depth) {
    TJson Nodes = TJson::array();
    for (int I = 0; I < Depth; ++I) Nodes.push_back(I + 1 < Depth ? TJson{{"children", {I + 1}}} : TJson{{"mesh", 0}});
    B.Json["nodes"] = Nodes;
    B.Scene({0});
  };
  Chain(15000);
  EXPECT_EQ(Outcome(B.Glb()), "");
  constexpr int kDepth = 100000;
  Chain(kDepth);
  const std::string Refused = Outcome(B.Glb());
  EXPECT_EQ(Refused.rfind("Cannot read the glTF file \"hostile.glb\": its JSON of ", 0), 0u) << Refused;
  EXPECT_NE(Refused.find(" values asks for more memory than a file of this size could need (the file has " +
                         std::to_string(B.Glb().size()) + " bytes)"),
            std::string::npos)
      << Refused;
  B.Json["extras"] = TJson::array();
  const std::string Deep = B.Glb();
  const std::string Marker = "\"extras\":[]";
  std::string Nested = Deep.substr(20, Deep.find(Marker) - 20) + "\"extras\":" + std::string(kDepth, '[') +
                       std::string(kDepth, ']') + "}";
  EXPECT_EQ(Outcome(Nested), "Cannot read the glTF file \"hostile.glb\": its JSON nests deeper than 256 levels");
}

// The geometry as read, without the XM mesh's limits, may take twice the
// bytes of the file's data and the readers' allowance: a few bytes of JSON
// that name an accessor of zeros, or one mesh under many nodes, are refused
// once they pass it, and the same nodes beside data enough read whole.
TEST(GltfHostile, GeometryOfMoreThanTheDataCouldNeedIsRefused) {
  const auto GeometryOutcome = [](const std::string& Bytes, std::span<const std::size_t> Chosen) -> std::string {
    try {
      const TGltfDocument Document = TGltfDocument::FromBytes(Bytes, "", "hostile.glb");
      const TGltfGeometry Geometry = Document.ReadGeometry(Chosen);
      return "read " + std::to_string(Geometry.Positions.size()) + " vertices";
    } catch (const TGltfGeometryTooLarge& Refused) {
      return std::string("too large: ") + Refused.what();
    } catch (const Error& Failure) {
      return Failure.what();
    }
  };
  // A million zero positions from no data, and one triangle.
  TGltfBuilder Zeros;
  const int Position = Zeros.Add("accessors", {{"componentType", TGltfBuilder::kFloat}, {"count", 1048576},
                                               {"type", "VEC3"}});
  const int Indices = Zeros.Data(std::vector<std::uint32_t>{0, 1, 2}, TGltfBuilder::kUnsignedInt, 1, "SCALAR");
  Zeros.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}, {"indices", Indices}}}));
  Zeros.Add("nodes", {{"mesh", 0}});
  const std::size_t First[] = {0};
  EXPECT_EQ(GeometryOutcome(Zeros.Glb(), First),
            "too large: Primitive 0 of object 0 \"node 0\" brings the geometry to 25165836 bytes, more than a file "
            "of 12 bytes of data could need");

  // One mesh of 40,000 vertices (480 kB of positions) under 40 nodes: more
  // than 17 MiB of geometry after the eighteenth.
  const auto Crowd = [](std::size_t Padding) {
    TGltfBuilder B;
    std::vector<float> Positions(3 * 40000);
    for (std::size_t I = 0; I < Positions.size(); ++I) Positions[I] = float(I);
    const int Position = B.Floats(Positions, 3);
    const int Indices = B.Data(std::vector<std::uint16_t>{0, 1, 2}, TGltfBuilder::kUnsignedShort, 1, "SCALAR");
    B.Mesh(TJson::array({{{"attributes", {{"POSITION", Position}}}, {"indices", Indices}}}));
    for (int I = 0; I < 40; ++I) B.Add("nodes", {{"mesh", 0}});
    if (Padding > 0) B.View(std::string(Padding, '\0'));
    return B.Glb();
  };
  std::vector<std::size_t> All(40);
  for (std::size_t I = 0; I < All.size(); ++I) All[I] = I;
  const std::string Refused = GeometryOutcome(Crowd(0), All);
  EXPECT_EQ(Refused.rfind("too large: Primitive 0 of object 18 \"node 18\" brings the geometry to ", 0), 0u)
      << Refused;
  EXPECT_NE(Refused.find(" bytes of data could need"), std::string::npos) << Refused;
  EXPECT_EQ(GeometryOutcome(Crowd(0), std::span(All).first(18)), "read 720000 vertices");
  EXPECT_EQ(GeometryOutcome(Crowd(std::size_t{16} << 20), All), "read 1600000 vertices");
}

// The XM mesh is held to the same bound: its 65,536 vertices do not bound
// its triangles, and one index accessor named by many primitives would ask
// for gigabytes from a file of a few megabytes. Within the bound, the same
// reuse converts.
TEST(GltfHostile, AnIndexAccessorNamedByManyPrimitivesIsRefusedPastTheBound) {
  const auto Reusing = [](int Primitives) {
    TGltfBuilder B;
    const int Position = B.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
    const int Indices = B.Data(std::vector<std::uint32_t>(300000, 0), TGltfBuilder::kUnsignedInt, 1, "SCALAR");
    TJson List = TJson::array();
    for (int P = 0; P < Primitives; ++P)
      List.push_back({{"attributes", {{"POSITION", Position}}}, {"indices", Indices}});
    B.Mesh(List);
    B.Add("nodes", {{"mesh", 0}});
    return TGltfDocument::FromBytes(B.Glb(), "", "reuse.glb");
  };
  EXPECT_EQ(Reusing(8).BuildXmMesh(0).Header.FaceCount, 800000);
  try {
    Reusing(40).BuildXmMesh(0);
    ADD_FAILURE() << "40 primitives of 100,000 triangles each from 1.2 MB of data converted";
  } catch (const TGltfGeometryTooLarge& Refused) {
    const std::string Message = Refused.what();
    EXPECT_EQ(Message.rfind("Primitive ", 0), 0u) << Message;
    EXPECT_NE(Message.find(" of object 0 \"node 0\" brings the geometry to "), std::string::npos) << Message;
    EXPECT_NE(Message.find("more than a file of 1200036 bytes of data could need"), std::string::npos) << Message;
  }
}

}  // namespace
}  // namespace meshferry
