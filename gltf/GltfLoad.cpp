#include "gltf/GltfLoad.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/ReaderMemory.h"

namespace meshferry::gltf {

namespace {

using TJson = nlohmann::json;

std::uint32_t Uint32At(std::string_view Bytes, std::size_t Offset) {
  std::uint32_t Value = 0;
  for (std::size_t B = 0; B < 4; ++B) Value |= std::uint32_t(static_cast<unsigned char>(Bytes[Offset + B])) << (8 * B);
  return Value;
}

constexpr std::uint32_t kGlbMagic = 0x46546C67, kJsonChunk = 0x4E4F534A, kBinChunk = 0x004E4942;

bool IsGlb(std::string_view Bytes) { return Bytes.size() >= 4 && Uint32At(Bytes, 0) == kGlbMagic; }

struct TContainer {
  std::string_view Json;
  std::string_view Bin;
  bool Binary = false;
  bool HasBin = false;
};

// The JSON chunk and the first BIN chunk of a GLB; chunks of other types
// are passed over, as the format allows.
TContainer SplitGlb(std::string_view Bytes) {
  if (Bytes.size() < 12) throw Error("the GLB header is cut short (" + std::to_string(Bytes.size()) + " bytes)");
  if (const std::uint32_t Version = Uint32At(Bytes, 4); Version != 2)
    throw Error("the GLB container is version " + std::to_string(Version) + "; only version 2 is read");
  const std::uint32_t Length = Uint32At(Bytes, 8);
  if (Length < 12) throw Error("the GLB header gives a length of " + std::to_string(Length) + " bytes, less than itself");
  if (Length > Bytes.size())
    throw Error("the GLB header gives a length of " + std::to_string(Length) + " bytes, but the file has " +
                std::to_string(Bytes.size()));
  Bytes = Bytes.substr(0, Length);
  TContainer Container;
  Container.Binary = true;
  std::size_t At = 12;
  bool First = true;
  while (Bytes.size() - At >= 8) {
    const std::uint32_t ChunkLength = Uint32At(Bytes, At), Type = Uint32At(Bytes, At + 4);
    At += 8;
    if (ChunkLength > Bytes.size() - At)
      throw Error("a GLB chunk at byte " + std::to_string(At - 8) + " claims " + std::to_string(ChunkLength) +
                  " bytes, but only " + std::to_string(Bytes.size() - At) + " follow");
    const std::string_view Data = Bytes.substr(At, ChunkLength);
    if (First && Type != kJsonChunk) throw Error("the first GLB chunk is not the JSON chunk");
    if (First) Container.Json = Data;
    if (!First && Type == kBinChunk && !Container.HasBin) Container.Bin = Data, Container.HasBin = true;
    First = false;
    At += ChunkLength;
  }
  if (First) throw Error("the GLB file has no JSON chunk");
  return Container;
}

std::string PercentDecoded(const std::string& Uri) {
  std::string Text;
  for (std::size_t I = 0; I < Uri.size(); ++I) {
    if (Uri[I] == '%' && I + 2 < Uri.size() && std::isxdigit(static_cast<unsigned char>(Uri[I + 1])) &&
        std::isxdigit(static_cast<unsigned char>(Uri[I + 2]))) {
      Text += static_cast<char>(std::stoi(Uri.substr(I + 1, 2), nullptr, 16));
      I += 2;
    } else {
      Text += Uri[I];
    }
  }
  return Text;
}

// A relative path that stays beneath the folder it is taken from: no root,
// no drive or scheme, no ".." part, no NUL.
bool StaysBeneath(const std::string& Path) {
  if (Path.empty() || Path[0] == '/' || Path[0] == '\\' || Path.find(':') != std::string::npos ||
      Path.find('\0') != std::string::npos)
    return false;
  std::size_t Start = 0;
  while (Start <= Path.size()) {
    const std::size_t End = std::min(Path.find_first_of("/\\", Start), Path.size());
    if (Path.compare(Start, End - Start, "..") == 0) return false;
    Start = End + 1;
  }
  return true;
}

// The files tinygltf asks for: stand-ins by their marker names, others
// beneath the base folder.
struct TFileSource {
  std::string BaseFolder;
  std::map<std::string, std::vector<unsigned char>> StandIns;
};

// Markers hold a ':', which the rule above keeps out of every real URI.
std::string StandInName(std::size_t Buffer) { return "meshferry:buffer-" + std::to_string(Buffer); }

bool SourceFileExists(const std::string& Path, void* Data) {
  const auto& Source = *static_cast<const TFileSource*>(Data);
  if (Source.StandIns.count(Path)) return true;
  return !Source.BaseFolder.empty() && StaysBeneath(Path) && FileExists(JoinPath(Source.BaseFolder, Path));
}

std::string SamePath(const std::string& Path, void*) { return Path; }

bool ReadSourceFile(std::vector<unsigned char>* Out, std::string* Failure, const std::string& Path, void* Data) {
  auto& Source = *static_cast<TFileSource*>(Data);
  // Each stand-in is read once, by the buffer it stands in for.
  if (const auto StandIn = Source.StandIns.find(Path); StandIn != Source.StandIns.end()) {
    *Out = std::move(StandIn->second);
    return true;
  }
  try {
    const TFileContents Contents(JoinPath(Source.BaseFolder, Path));
    Out->assign(Contents.View().begin(), Contents.View().end());
    return true;
  } catch (const Error& Failure_) {
    *Failure = Failure_.what();
    return false;
  }
}

bool WriteNothing(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

std::vector<std::string> StringsOf(const TJson& Document, const char* Key) {
  std::vector<std::string> Strings;
  if (const auto It = Document.find(Key); It != Document.end() && It->is_array())
    for (const TJson& Entry : *It)
      if (Entry.is_string()) Strings.push_back(Entry.get<std::string>());
  return Strings;
}

bool Lists(const std::vector<std::string>& Names, const char* Name) {
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

void RequireDecoders(const std::vector<std::string>& Required) {
  for (const auto& [Extension, Decodes] : {std::pair{kDraco, DecodesDraco()}, std::pair{kMeshopt, DecodesMeshopt()}})
    if (Lists(Required, Extension) && !Decodes)
      throw Error(std::string("the file requires ") + Extension + ", which this build of meshferry cannot decode");
}

// The bytes of a buffer's base64 data URI, decoded as tinygltf decodes one:
// the digits up to the first that is not one ("=" ends them too), a last
// group of two or three digits giving one or two bytes. Null when the URI
// is not of a buffer's two forms.
std::optional<std::vector<unsigned char>> DecodedDataUri(const std::string& Uri) {
  std::size_t At = 0;
  for (const std::string_view Header : {"data:application/octet-stream;base64,", "data:application/gltf-buffer;base64,"})
    if (std::string_view(Uri).substr(0, Header.size()) == Header) At = Header.size();
  if (At == 0) return std::nullopt;
  const auto Digit = [](char C) -> int {
    if (C >= 'A' && C <= 'Z') return C - 'A';
    if (C >= 'a' && C <= 'z') return C - 'a' + 26;
    if (C >= '0' && C <= '9') return C - '0' + 52;
    return C == '+' ? 62 : C == '/' ? 63 : -1;
  };
  std::size_t End = At;
  while (End < Uri.size() && Digit(Uri[End]) >= 0) ++End;
  std::vector<unsigned char> Bytes;
  Bytes.reserve((End - At) / 4 * 3 + 2);
  std::uint32_t Group = 0;
  int Held = 0;
  for (std::size_t I = At; I < End; ++I) {
    Group = (Group << 6) | static_cast<std::uint32_t>(Digit(Uri[I]));
    if (++Held == 4) {
      Bytes.insert(Bytes.end(), {static_cast<unsigned char>(Group >> 16), static_cast<unsigned char>(Group >> 8),
                                 static_cast<unsigned char>(Group)});
      Group = 0;
      Held = 0;
    }
  }
  if (Held >= 2) Bytes.push_back(static_cast<unsigned char>(Group >> (6 * Held - 8)));
  if (Held == 3) Bytes.push_back(static_cast<unsigned char>(Group >> 2));
  return Bytes;
}

// A buffer whose data URI is of a buffer's forms is decoded here, once,
// into a stand-in, and its text dropped: tinygltf would hold the text four
// more times (in the JSON written out for it, its own parse of that, the
// buffer's URI and a copy to decode) beside two copies of the bytes. True
// when it was.
bool TakeDataUri(TJson& Buffer, TJson& Uri, const std::string& Name, TFileSource& Source, std::size_t Index) {
  const auto Length = Buffer.find("byteLength");
  if (Length == Buffer.end() || !Length->is_number_unsigned()) return false;
  std::optional<std::vector<unsigned char>> Bytes = DecodedDataUri(Uri.get_ref<const std::string&>());
  if (!Bytes) return false;
  if (Bytes->empty() || Bytes->size() != Length->get<std::uint64_t>())
    throw Error("buffer " + std::to_string(Index) + " is " + std::to_string(Length->get<std::uint64_t>()) +
                " bytes long, but its data URI holds " + std::to_string(Bytes->size()));
  Source.StandIns[Name] = std::move(*Bytes);
  Uri = Name;
  return true;
}

// Each buffer made readable for tinygltf, which wants a URI for every buffer
// but a GLB's own: a GLB's own buffer and any buffer without a URI (the
// fallback of EXT_meshopt_compression, whose data only the compressed views
// hold) get stand-ins, the latter one byte long, remembered in StandIns.
void PrepareBuffers(TJson& Document, const TContainer& Container, TFileSource& Source, TModel& Model) {
  const auto Buffers = Document.find("buffers");
  if (Buffers == Document.end() || !Buffers->is_array()) return;
  for (std::size_t I = 0; I < Buffers->size(); ++I) {
    TJson& Buffer = (*Buffers)[I];
    if (!Buffer.is_object()) continue;
    const auto Uri = Buffer.find("uri");
    if (Uri == Buffer.end() || !Uri->is_string()) {
      const std::string Name = StandInName(I);
      if (Container.Binary && I == 0) {
        if (!Container.HasBin) throw Error("buffer 0 has no URI, but the GLB file has no BIN chunk");
        const auto Length = Buffer.value("byteLength", TJson()).is_number_unsigned()
                                ? Buffer["byteLength"].get<std::uint64_t>()
                                : std::uint64_t(0);
        if (Length > Container.Bin.size())
          throw Error("buffer 0 is " + std::to_string(Length) + " bytes long, but the GLB's BIN chunk has " +
                      std::to_string(Container.Bin.size()));
        // Read where it lies, not copied (tinygltf would copy it twice).
        Source.StandIns[Name].assign(1, 0);
        Buffer["byteLength"] = 1;
        Model.GlbBin = std::span(reinterpret_cast<const unsigned char*>(Container.Bin.data()), std::size_t(Length));
      } else {
        Source.StandIns[Name].assign(1, 0);
        Buffer["byteLength"] = 1;
        Model.StandInBuffers.push_back(static_cast<int>(I));
      }
      Buffer["uri"] = Name;
      continue;
    }
    if (TakeDataUri(Buffer, *Uri, StandInName(I), Source, I)) continue;
    const std::string Text = Uri->get<std::string>();
    if (Text.rfind("data:", 0) == 0) continue;
    if (!StaysBeneath(PercentDecoded(Text)))
      throw Error("buffer " + std::to_string(I) + " names \"" + QuotedToken(Text) +
                  "\"; external buffers are read only from the glTF file's folder and the folders beneath it");
    if (Source.BaseFolder.empty())
      throw Error("buffer " + std::to_string(I) + " is the external file \"" + QuotedToken(Text) +
                  "\", but this glTF text has no folder to read it from");
  }
}

// A Draco primitive's index accessor has no buffer view (the indices are in
// the Draco data), which tinygltf refuses when its own Draco decoder is not
// compiled in; the reference goes, and the Draco data gives the triangles.
void PrepareDracoPrimitives(TJson& Document) {
  const auto Meshes = Document.find("meshes");
  const auto Accessors = Document.find("accessors");
  if (Meshes == Document.end() || !Meshes->is_array() || Accessors == Document.end() || !Accessors->is_array()) return;
  for (TJson& Mesh : *Meshes) {
    if (!Mesh.is_object() || !Mesh.contains("primitives") || !Mesh["primitives"].is_array()) continue;
    for (TJson& Primitive : Mesh["primitives"]) {
      if (!Primitive.is_object() || !Primitive.contains("extensions") || !Primitive["extensions"].is_object() ||
          !Primitive["extensions"].contains(kDraco) || !Primitive.contains("indices") ||
          !Primitive["indices"].is_number_unsigned())
        continue;
      const auto Index = Primitive["indices"].get<std::uint64_t>();
      if (Index < Accessors->size() && (*Accessors)[Index].is_object() && !(*Accessors)[Index].contains("bufferView"))
        Primitive.erase("indices");
    }
  }
}

// tinygltf's own words are few, but its messages quote the file's text as
// it stands: a whole data URI it cannot decode, a buffer's file name. Each
// word of the first line is cut as any token a message quotes
// (QuotedToken), and the line ends, with "...", after the words no
// message of its own has.
constexpr std::size_t kMostMessageWords = 24;

std::string FirstLine(const std::string& Text) {
  const std::string_view Line = std::string_view(Text).substr(0, Text.find('\n'));
  if (Line.empty()) return "tinygltf could not parse it";
  std::string Bounded;
  std::size_t Words = 0;
  for (std::size_t At = 0; At <= Line.size();) {
    const std::size_t End = std::min(Line.find(' ', At), Line.size());
    if (Words++ == kMostMessageWords) return Bounded + "...";
    if (At > 0) Bounded += ' ';
    Bounded += QuotedToken(Line.substr(At, End - At));
    At = End + 1;
  }
  return Bounded;
}

// tinygltf keeps byte offsets, lengths, strides and counts in size_t, which
// a build of 32-bit addresses cannot hold every such JSON number in: there
// one of 2^62 would wrap and name bytes the file never meant. Held at the
// largest size_t instead, it is what it is everywhere else, far past the
// end of its data, and refused as such.
void HoldSizesWithinSizeT(TJson& Document) {
  if constexpr (SIZE_MAX < UINT64_MAX) {
    const auto Hold = [](TJson& Object, std::initializer_list<const char*> Keys) {
      if (!Object.is_object()) return;
      for (const char* Key : Keys)
        if (const auto It = Object.find(Key);
            It != Object.end() && It->is_number_unsigned() && It->get<std::uint64_t>() > SIZE_MAX)
          *It = std::uint64_t{SIZE_MAX};
    };
    const auto Each = [&Document](const char* List, const auto& Visit) {
      if (const auto It = Document.find(List); It != Document.end() && It->is_array())
        for (TJson& Entry : *It) Visit(Entry);
    };
    Each("buffers", [&](TJson& Buffer) { Hold(Buffer, {"byteLength"}); });
    Each("bufferViews", [&](TJson& View) {
      Hold(View, {"byteOffset", "byteLength", "byteStride"});
      if (View.is_object() && View.contains("extensions") && View["extensions"].is_object() &&
          View["extensions"].contains(kMeshopt))
        Hold(View["extensions"][kMeshopt], {"byteOffset", "byteLength", "byteStride", "count"});
    });
    Each("accessors", [&](TJson& Accessor) {
      Hold(Accessor, {"byteOffset", "count"});
      if (!Accessor.is_object() || !Accessor.contains("sparse")) return;
      TJson& Sparse = Accessor["sparse"];
      Hold(Sparse, {"count"});
      if (Sparse.is_object() && Sparse.contains("indices")) Hold(Sparse["indices"], {"byteOffset"});
      if (Sparse.is_object() && Sparse.contains("values")) Hold(Sparse["values"], {"byteOffset"});
    });
  }
}

void Parse(TModel& Model, const TJson& Document, TFileSource& Source) {
  tinygltf::TinyGLTF Loader;
  Loader.SetFsCallbacks({&SourceFileExists, &SamePath, &ReadSourceFile, &WriteNothing, &Source});
  Loader.SetImageLoader(
      [](tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
        return true;
      },
      nullptr);
  const std::string Text = Document.dump(-1, ' ', false, TJson::error_handler_t::replace);
  if (Text.size() > UINT32_MAX) throw Error("the glTF JSON is too long");
  std::string Failure, Warning;
  if (!Loader.LoadASCIIFromString(&Model.Model, &Failure, &Warning, Text.c_str(),
                                  static_cast<unsigned int>(Text.size()), ""))
    throw Error(FirstLine(Failure));
}

// JSON is written out again, and tinygltf copies extras, by recursion: a
// document nested deeper than any glTF needs is refused before it is
// parsed. (A parse callback could count the depth, but nlohmann's callback
// parser searches each finished value's parent, which makes long arrays
// take quadratic time.)
constexpr int kMostNesting = 256;

// Memory the JSON's values may take beyond the file's own size, as the
// other readers allow their records.
constexpr std::int64_t kMemoryAllowance = kReaderMemoryAllowance;

// What one JSON value may cost on the way to the model: a node of the
// parsed document, another of the one tinygltf parses from its text again
// (each with its place in an array or an object's tree), and the value or
// record the model makes of it (a tinygltf::Value of extras is the largest).
// A real file's values are words and numbers of some bytes, most of it
// binary data; a file of a million "0," or "{}," would take a hundred
// times itself.
constexpr std::int64_t kJsonValueBytes = 256;

// What a JSON text holds that decides whether it is read: its values,
// how deep it nests, and the files its "uri" strings name.
struct TJsonShape {
  std::int64_t Values = 1;
  std::vector<std::string_view> Uris;
};

// One pass over the bytes, before anything is parsed.
TJsonShape ShapeOf(std::string_view Json) {
  TJsonShape Shape;
  int Depth = 0;
  bool InString = false;
  std::size_t StringStart = 0;
  std::string_view LastString;
  // After `"uri":`, the string that comes next is a URI; any other token
  // in between ends the expectation.
  bool UriComes = false;
  bool LastWasString = false;
  for (std::size_t I = 0; I < Json.size(); ++I) {
    const char C = Json[I];
    if (InString) {
      if (C == '\\') {
        ++I;
      } else if (C == '"') {
        InString = false;
        LastString = Json.substr(StringStart, I - StringStart);
        if (UriComes) Shape.Uris.push_back(LastString);
        UriComes = false;
        LastWasString = true;
      }
      continue;
    }
    if (C == ' ' || C == '\t' || C == '\n' || C == '\r') continue;
    const bool AfterString = LastWasString;
    LastWasString = false;
    if (C == '"') {
      InString = true;
      StringStart = I + 1;
      continue;
    }
    UriComes = C == ':' && AfterString && LastString == "uri";
    // Every value but the first follows a "[", a "," or a ":" (a key and
    // its value, counted as two, as both are kept).
    if (C == '[' || C == '{') {
      ++Shape.Values;
      if (++Depth > kMostNesting)
        throw Error("its JSON nests deeper than " + std::to_string(kMostNesting) + " levels");
    } else if (C == ']' || C == '}') {
      --Depth;
    } else if (C == ',' || C == ':') {
      ++Shape.Values;
    }
  }
  return Shape;
}

// The bytes of the files beside a .gltf that its URIs name and that would
// be read: a scene of many nodes keeps its data in them, and its JSON may
// cost what they and the text together could need. A URI with escapes is
// not looked for: it only counts for less. Each file counts once, however
// often it is named.
std::uint64_t ExternalBytes(const std::vector<std::string_view>& Uris, const std::string& BaseFolder) {
  if (BaseFolder.empty()) return 0;
  std::set<std::string> Named;
  for (std::string_view Uri : Uris)
    if (Uri.find('\\') == std::string_view::npos) Named.insert(PercentDecoded(std::string(Uri)));
  std::uint64_t Bytes = 0;
  for (const std::string& Path : Named)
    if (StaysBeneath(Path)) Bytes += RegularFileSize(JoinPath(BaseFolder, Path));
  return Bytes;
}

// Refuses, before it is parsed, JSON nested deeper than any glTF needs or
// of more values than a file of FileBytes (and the files beside it that it
// names) could need the memory of.
void RefuseHostileJson(std::string_view Json, std::size_t FileBytes, const std::string& BaseFolder) {
  const TJsonShape Shape = ShapeOf(Json);
  const auto Afford = [&Shape](std::uint64_t Bytes) {
    return Shape.Values * kJsonValueBytes <= static_cast<std::int64_t>(Bytes) + kMemoryAllowance;
  };
  if (Afford(FileBytes)) return;
  const std::uint64_t Beside = ExternalBytes(Shape.Uris, BaseFolder);
  if (Beside > 0 && Afford(FileBytes + Beside)) return;
  throw Error("its JSON of " + std::to_string(Shape.Values) +
              " values asks for more memory than a file of this size could need (the file has " +
              std::to_string(FileBytes) + " bytes" +
              (Beside > 0 ? ", and the files it names " + std::to_string(Beside) : std::string()) + ")");
}

}  // namespace

std::unique_ptr<TModel> LoadModel(std::string_view Bytes, const std::string& BaseFolder,
                                  std::shared_ptr<const void> Owner) {
  const TContainer Container = IsGlb(Bytes) ? SplitGlb(Bytes) : TContainer{Bytes, {}, false, false};
  RefuseHostileJson(Container.Json, Bytes.size(), BaseFolder);
  TJson Document = TJson::parse(Container.Json.begin(), Container.Json.end(), nullptr, false);
  if (Document.is_discarded()) throw Error("its JSON is not valid JSON");
  if (!Document.is_object()) throw Error("its JSON is not an object");
  auto Model = std::make_unique<TModel>();
  Model->Owner = std::move(Owner);
  Model->ExtensionsUsed = StringsOf(Document, "extensionsUsed");
  Model->ExtensionsRequired = StringsOf(Document, "extensionsRequired");
  RequireDecoders(Model->ExtensionsRequired);
  // Images are never decoded, nor even read.
  Document.erase("images");
  TFileSource Source{BaseFolder, {}};
  PrepareBuffers(Document, Container, Source, *Model);
  PrepareDracoPrimitives(Document);
  HoldSizesWithinSizeT(Document);
  Parse(*Model, Document, Source);
  DecodeMeshoptViews(*Model);
  return Model;
}

}  // namespace meshferry::gltf
