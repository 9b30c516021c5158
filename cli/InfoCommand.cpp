#include "cli/InfoCommand.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/FileInfo.h"

namespace meshferry {

namespace {

// Fields keep the order they are written in, so the document reads like the text.
using json = nlohmann::ordered_json;

// The version of the JSON document's shape; raised only when a field
// changes meaning or goes away (new fields keep it).
constexpr int kInfoSchemaVersion = 1;

// The float as the shortest decimal that reads back as it, so 0.1f is 0.1
// and not the 0.10000000149011612 of its widened double.
json FloatJson(float Value) {
  const std::string Text = ShortestFloatText(Value);
  double Widened = 0;
  std::from_chars(Text.data(), Text.data() + Text.size(), Widened);
  return Widened;
}

// Writes a JSON document exactly as json::dump(2) lays it out, a member or
// an element at a time, so a file of a million objects never has its whole
// document in memory. Names in ASE files are 8-bit text of no known code
// page: bytes that are not UTF-8 become U+FFFD instead of failing the
// whole document. The text is gathered and handed to the stream in large
// pieces: the console's stream passes each write on to the C library, one
// call a character for the serializer's indentation.
class TJsonWriter {
 public:
  explicit TJsonWriter(std::ostream& Out)
      : Out_(Out),
        Serializer_(nlohmann::detail::output_adapter<char>(Text_), ' ', json::error_handler_t::replace),
        Direct_(nlohmann::detail::output_adapter<char>(Out), ' ', json::error_handler_t::replace) {}
  ~TJsonWriter() { Flush(); }
  TJsonWriter(const TJsonWriter&) = delete;
  TJsonWriter& operator=(const TJsonWriter&) = delete;

  // A member of the object being written, its value to follow.
  void Key(std::string_view Name) {
    NextItem();
    Text_.append(1, '"').append(Name).append("\": ");
  }
  // A member whose value is whole.
  void Member(std::string_view Name, const json& Whole) {
    Key(Name);
    Value(Whole);
  }
  // A whole value: after Key, or as an element of the array being written.
  void Value(const json& Value) {
    if (InArray()) NextItem();
    if (IsLong(Value)) {
      // A message that quotes megabytes of a hostile file goes straight
      // to the stream, or the gathered text would grow to twice its size.
      Flush();
      Direct_.dump(Value, true, false, kIndentStep, Indent());
      return;
    }
    Serializer_.dump(Value, true, false, kIndentStep, Indent());
    if (Text_.size() >= kFlushBytes) Flush();
  }
  void OpenObject() { Open('{', false); }
  void OpenArray() { Open('[', true); }
  // Ends the innermost open object or array; empty, it reads "{}" or "[]".
  void Close() {
    const TLevel Level = Levels_.back();
    Levels_.pop_back();
    if (!Level.Empty) Text_.append(1, '\n').append(Indent(), ' ');
    Text_.append(1, Level.Array ? ']' : '}');
  }
  // Hands what was written so far to the stream.
  void Flush() {
    Out_.write(Text_.data(), static_cast<std::streamsize>(Text_.size()));
    Text_.clear();
  }

 private:
  static constexpr unsigned kIndentStep = 2;
  static constexpr std::size_t kFlushBytes = 1 << 16;
  struct TLevel {
    bool Array;
    bool Empty;
  };
  static bool IsLong(const json& Value) {
    return Value.is_string() && Value.get_ref<const std::string&>().size() >= kFlushBytes;
  }
  bool InArray() const { return !Levels_.empty() && Levels_.back().Array; }
  unsigned Indent() const { return static_cast<unsigned>(Levels_.size()) * kIndentStep; }
  void Open(char Bracket, bool Array) {
    if (InArray()) NextItem();
    Text_.append(1, Bracket);
    Levels_.push_back({Array, true});
  }
  // The separator before a member or element, and its indentation.
  void NextItem() {
    Text_.append(Levels_.back().Empty ? "\n" : ",\n").append(Indent(), ' ');
    Levels_.back().Empty = false;
  }

  std::ostream& Out_;
  std::string Text_;
  nlohmann::detail::serializer<json> Serializer_;
  nlohmann::detail::serializer<json> Direct_;
  std::vector<TLevel> Levels_;
};

void WriteBox(TJsonWriter& Json, const std::optional<TBoundingBox>& Box) {
  if (!Box) {
    Json.Value(nullptr);
    return;
  }
  Json.OpenObject();
  for (const auto& [Name, Corner] : {std::pair{"min", &Box->Min}, std::pair{"max", &Box->Max}}) {
    Json.Key(Name);
    Json.OpenArray();
    for (float Coordinate : *Corner) Json.Value(FloatJson(Coordinate));
    Json.Close();
  }
  Json.Close();
}

const char* LayoutJson(bool Textured) { return Textured ? "textured24" : "plain16"; }

json OrNull(const std::optional<std::string>& Text) { return Text ? json(*Text) : json(nullptr); }
json OrNull(const std::string& Text) { return Text.empty() ? json(nullptr) : json(Text); }

void WriteXm(TJsonWriter& Json, const TXmFacts& Xm) {
  const XmHeader& H = Xm.Header;
  json Indices = nullptr;
  if (Xm.Indices) Indices = {{"min", Xm.Indices->Min}, {"max", Xm.Indices->Max}};
  Json.OpenObject();
  Json.Member("header", {{"mesh_type", H.MeshType},
                         {"face_count", H.FaceCount},
                         {"vertex_format", H.VertexFormat},
                         {"vertex_stride", H.VertexStride},
                         {"vertex_count", H.VertexCount},
                         {"index_count", H.IndexCount}});
  Json.Member("layout", LayoutJson(Xm.Textured));
  Json.Member("vertices", H.VertexCount);
  Json.Member("triangles", Xm.Triangles);
  Json.Key("bounding_box");
  WriteBox(Json, Xm.Bounds);
  Json.Member("index_range", Indices);
  Json.Close();
}

json CountsJson(std::int32_t Declared, std::int32_t Listed) { return {{"declared", Declared}, {"listed", Listed}}; }

// Written member by member: a million objects each made as a document of
// their own first would spend most of the time in its allocations.
void WriteObject(TJsonWriter& Json, const TAseObjectFacts& O) {
  Json.OpenObject();
  Json.Member("number", O.Number);
  Json.Member("name", O.Name);
  Json.Member("group", OrNull(O.Group));
  Json.Member("has_mesh", O.HasMesh);
  Json.Member("vertices", CountsJson(O.DeclaredVertices, O.ListedVertices));
  Json.Member("faces", CountsJson(O.DeclaredFaces, O.ListedFaces));
  Json.Member("texture_vertices", CountsJson(O.DeclaredTextureVertices, O.ListedTextureVertices));
  Json.Member("has_texture_vertices", O.HasTextureVertices);
  Json.Key("bounding_box");
  WriteBox(Json, O.Bounds);
  Json.Close();
}

json PlanJson(const TAseToXmPlan& Plan) {
  if (!Plan.Writes)
    return {{"writes", false}, {"object", nullptr}, {"name", nullptr}, {"layout", nullptr},
            {"vertices", nullptr}, {"triangles", nullptr}, {"failure", Plan.Failure}};
  return {{"writes", true},          {"object", Plan.Object},       {"name", Plan.Name},
          {"layout", LayoutJson(Plan.Textured)}, {"vertices", Plan.Vertices}, {"triangles", Plan.Triangles},
          {"failure", nullptr}};
}

void WriteMaterial(TJsonWriter& Json, const TAseMaterialFacts& M) {
  Json.OpenObject();
  Json.Member("name", M.Name);
  Json.Member("class", M.Class);
  Json.Member("bitmaps", M.Bitmaps);
  Json.Member("sub_materials", M.SubMaterials);
  Json.Close();
}

// Where the read failure arose: the line of an ASE file, the byte (and its
// field) of an XM file; null when not known.
json PlaceJson(const TErrorPlace& Place) {
  if (!Place.Known()) return nullptr;
  return {{"line", Place.Line > 0 ? json(Place.Line) : json(nullptr)},
          {"byte", Place.ByteOffset >= 0 ? json(Place.ByteOffset) : json(nullptr)},
          {"field", OrNull(Place.Field)}};
}

void WriteAseJson(TJsonWriter& Json, const TFileDescription& File, const TAseFacts& Ase) {
  Json.OpenObject();
  Json.Key("encoding");
  Json.Value(Ase.Encoding);
  Json.Key("objects");
  Json.OpenArray();
  for (std::size_t I = 0; I < File.ObjectCount(); ++I) WriteObject(Json, File.Object(I));
  Json.Close();
  Json.Key("materials");
  Json.OpenArray();
  for (std::size_t I = 0; I < File.MaterialCount(); ++I) WriteMaterial(Json, File.Material(I));
  Json.Close();
  Json.Key("ase2xm");
  Json.Value(PlanJson(Ase.AseToXm));
  Json.Close();
}

// The outcome members of an object of a glTF or OBJ file.
void WriteOutcome(TJsonWriter& Json, const TMeshObjectFacts& O) {
  Json.Member("writes", O.Writes);
  Json.Member("layout", O.Writes ? json(LayoutJson(O.Textured)) : json(nullptr));
  Json.Member("vertices", O.Writes ? json(O.Vertices) : json(nullptr));
  Json.Member("triangles", O.Writes ? json(O.Triangles) : json(nullptr));
  Json.Member("failure", O.Writes ? json(nullptr) : json(O.Failure));
}

void WriteGltfJson(TJsonWriter& Json, const TGltfFacts& Gltf) {
  Json.OpenObject();
  Json.Member("generator", OrNull(Gltf.Generator));
  Json.Member("extensions_used", Gltf.ExtensionsUsed);
  Json.Member("extensions_required", Gltf.ExtensionsRequired);
  Json.Key("objects");
  Json.OpenArray();
  for (const TMeshObjectFacts& O : Gltf.Objects) {
    Json.OpenObject();
    Json.Member("number", O.Number);
    Json.Member("name", O.Name);
    Json.Member("primitives", O.Primitives);
    WriteOutcome(Json, O);
    Json.Close();
  }
  Json.Close();
  Json.Member("gltf2xm", PlanJson(Gltf.ToXm));
  Json.Close();
}

void WriteObjJson(TJsonWriter& Json, const TObjFacts& Obj) {
  Json.OpenObject();
  Json.Member("vertices", Obj.Positions);
  Json.Member("texture_coordinates", Obj.TextureCoordinates);
  Json.Member("normals", Obj.Normals);
  Json.Member("faces", Obj.Faces);
  Json.Member("objects_by", Obj.ObjectsByName ? "o" : "g");
  Json.Key("objects");
  Json.OpenArray();
  for (const TMeshObjectFacts& O : Obj.Objects) {
    Json.OpenObject();
    Json.Member("number", O.Number);
    Json.Member("name", O.Name);
    Json.Member("line", O.Line ? json(O.Line) : json(nullptr));
    Json.Member("lines", {{"vertices", O.Positions}, {"texture_coordinates", O.TextureCoordinates}, {"faces", O.Faces}});
    WriteOutcome(Json, O);
    Json.Close();
  }
  Json.Close();
  Json.Member("obj2xm", PlanJson(Obj.ToXm));
  Json.Close();
}

void WriteFileJson(TJsonWriter& Json, const TFileDescription& File) {
  const TFileInfo& Info = File.Summary();
  Json.OpenObject();
  Json.Key("path");
  Json.Value(Info.Path);
  Json.Key("format");
  Json.Value(FormatName(Info.Format));
  Json.Key("read_failure");
  Json.Value(OrNull(Info.ReadFailure));
  Json.Key("read_failure_place");
  Json.Value(PlaceJson(Info.ReadFailurePlace));
  Json.Key("warnings");
  Json.Value(Info.Warnings);
  Json.Key("xm");
  if (Info.Xm)
    WriteXm(Json, *Info.Xm);
  else
    Json.Value(nullptr);
  Json.Key("ase");
  if (Info.Ase)
    WriteAseJson(Json, File, *Info.Ase);
  else
    Json.Value(nullptr);
  // Only in the entries of their formats, so XM and ASE entries stay as
  // they always were.
  if (Info.Gltf) {
    Json.Key("gltf");
    WriteGltfJson(Json, *Info.Gltf);
  }
  if (Info.Obj) {
    Json.Key("obj");
    WriteObjJson(Json, *Info.Obj);
  }
  Json.Close();
}

}  // namespace

void AddInfoOptions(CLI::App& Command, TInfoOptions& Options) {
  Command.add_flag("--json", Options.Json, "Write one JSON document (schema: docs/info-schema.json)");
  Command.add_option("FILE", Options.Files, "XM, ASE, glTF (.glb, .gltf) or OBJ files")->required();
}

// Each file's facts are written as they are described, and the file let go
// of before the next is read.
int RunInfo(const TInfoOptions& Options, TConsole& Console) {
  bool AllRead = true;
  // A large file is read in pieces, and its lists in chunks, on every core.
  TExecutor Executor;
  TJsonWriter Json(Console.Out);
  if (Options.Json) {
    Json.OpenObject();
    Json.Key("meshferry_info");
    Json.Value(kInfoSchemaVersion);
    Json.Key("files");
    Json.OpenArray();
  }
  for (std::size_t I = 0; I < Options.Files.size(); ++I) {
    const TFileDescription File(Options.Files[I], Executor);
    AllRead &= File.Summary().ReadFailure.empty();
    if (Options.Json) {
      WriteFileJson(Json, File);
    } else {
      Console.Out << (I ? "\n" : "");
      WriteFileInfoText(Console.Out, File);
    }
  }
  if (Options.Json) {
    Json.Close();
    Json.Close();
    Json.Flush();
    Console.Out << "\n";
  }
  return AllRead ? 0 : 1;
}

}  // namespace meshferry
