#include "cli/InfoCommand.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>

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

json BoxJson(const std::optional<TBoundingBox>& Box) {
  if (!Box) return nullptr;
  json Min = json::array(), Max = json::array();
  for (std::size_t K = 0; K < 3; ++K) {
    Min.push_back(FloatJson(Box->Min[K]));
    Max.push_back(FloatJson(Box->Max[K]));
  }
  return {{"min", Min}, {"max", Max}};
}

const char* LayoutJson(bool Textured) { return Textured ? "textured24" : "plain16"; }

json OrNull(const std::optional<std::string>& Text) { return Text ? json(*Text) : json(nullptr); }
json OrNull(const std::string& Text) { return Text.empty() ? json(nullptr) : json(Text); }

json XmJson(const TXmFacts& Xm) {
  const XmHeader& H = Xm.Header;
  json Header = {{"mesh_type", H.MeshType},       {"face_count", H.FaceCount},
                 {"vertex_format", H.VertexFormat}, {"vertex_stride", H.VertexStride},
                 {"vertex_count", H.VertexCount}, {"index_count", H.IndexCount}};
  json Indices = nullptr;
  if (Xm.Indices) Indices = {{"min", Xm.Indices->Min}, {"max", Xm.Indices->Max}};
  return {{"header", Header},           {"layout", LayoutJson(Xm.Textured)},
          {"vertices", H.VertexCount},  {"triangles", Xm.Triangles},
          {"bounding_box", BoxJson(Xm.Bounds)}, {"index_range", Indices}};
}

json CountsJson(std::int32_t Declared, std::int32_t Listed) { return {{"declared", Declared}, {"listed", Listed}}; }

json ObjectJson(const TAseObjectFacts& O) {
  return {{"number", O.Number},
          {"name", O.Name},
          {"group", OrNull(O.Group)},
          {"has_mesh", O.HasMesh},
          {"vertices", CountsJson(O.DeclaredVertices, O.ListedVertices)},
          {"faces", CountsJson(O.DeclaredFaces, O.ListedFaces)},
          {"texture_vertices", CountsJson(O.DeclaredTextureVertices, O.ListedTextureVertices)},
          {"has_texture_vertices", O.HasTextureVertices},
          {"bounding_box", BoxJson(O.Bounds)}};
}

json PlanJson(const TAseToXmPlan& Plan) {
  if (!Plan.Writes)
    return {{"writes", false}, {"object", nullptr}, {"name", nullptr}, {"layout", nullptr},
            {"vertices", nullptr}, {"triangles", nullptr}, {"failure", Plan.Failure}};
  return {{"writes", true},          {"object", Plan.Object},       {"name", Plan.Name},
          {"layout", LayoutJson(Plan.Textured)}, {"vertices", Plan.Vertices}, {"triangles", Plan.Triangles},
          {"failure", nullptr}};
}

json AseJson(const TAseFacts& Ase) {
  json Objects = json::array(), Materials = json::array();
  for (const TAseObjectFacts& O : Ase.Objects) Objects.push_back(ObjectJson(O));
  for (const TAseMaterialFacts& M : Ase.Materials)
    Materials.push_back({{"name", M.Name}, {"class", M.Class}, {"bitmaps", M.Bitmaps}, {"sub_materials", M.SubMaterials}});
  return {{"encoding", Ase.Encoding}, {"objects", Objects}, {"materials", Materials}, {"ase2xm", PlanJson(Ase.AseToXm)}};
}

// Where the read failure arose: the line of an ASE file, the byte (and its
// field) of an XM file; null when not known.
json PlaceJson(const TErrorPlace& Place) {
  if (!Place.Known()) return nullptr;
  return {{"line", Place.Line > 0 ? json(Place.Line) : json(nullptr)},
          {"byte", Place.ByteOffset >= 0 ? json(Place.ByteOffset) : json(nullptr)},
          {"field", OrNull(Place.Field)}};
}

json FileJson(const TFileInfo& Info) {
  return {{"path", Info.Path},
          {"format", FormatName(Info.Format)},
          {"read_failure", OrNull(Info.ReadFailure)},
          {"read_failure_place", PlaceJson(Info.ReadFailurePlace)},
          {"warnings", Info.Warnings},
          {"xm", Info.Xm ? XmJson(*Info.Xm) : json(nullptr)},
          {"ase", Info.Ase ? AseJson(*Info.Ase) : json(nullptr)}};
}

}  // namespace

void AddInfoOptions(CLI::App& Command, TInfoOptions& Options) {
  Command.add_flag("--json", Options.Json, "Write one JSON document (schema: docs/info-schema.json)");
  Command.add_option("FILE", Options.Files, "XM or ASE files")->required();
}

int RunInfo(const TInfoOptions& Options, TConsole& Console) {
  bool AllRead = true;
  json Files = json::array();
  // A large file is read in pieces, and its lists in chunks, on every core.
  TExecutor Executor;
  for (std::size_t I = 0; I < Options.Files.size(); ++I) {
    const TFileInfo Info = DescribeFile(Options.Files[I], Executor);
    AllRead &= Info.ReadFailure.empty();
    if (Options.Json)
      Files.push_back(FileJson(Info));
    else
      Console.Out << (I ? "\n" : "") << FileInfoText(Info) << "\n";
  }
  // Names in ASE files are 8-bit text of no known code page: bytes that
  // are not UTF-8 become U+FFFD instead of failing the whole document.
  if (Options.Json)
    Console.Out << json{{"meshferry_info", kInfoSchemaVersion}, {"files", Files}}.dump(2, ' ', false,
                                                                                    json::error_handler_t::replace)
                << "\n";
  return AllRead ? 0 : 1;
}

}  // namespace meshferry
