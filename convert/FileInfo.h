#pragma once
// The facts of one XM, ASE, glTF or OBJ file, as `meshferry info` prints
// them and the window's preview shows them: what is in the file, what is odd
// about it, and for the formats converted to XM what the conversion would
// make of it. Reading a file for its facts
// never writes anything and never touches CurrentMesh or CurrentDocument.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Executor.h"
#include "xm/XmMesh.h"

namespace meshferry {

// The smallest box around a set of points; none for no points.
struct TBoundingBox {
  std::array<float, 3> Min{};
  std::array<float, 3> Max{};
};

struct TIndexRange {
  std::uint16_t Min = 0;
  std::uint16_t Max = 0;
};

struct TXmFacts {
  XmHeader Header;
  bool Textured = false;           // 24-byte vertices with U and V
  std::int32_t Triangles = 0;      // whole triangles of the index array
  std::optional<TBoundingBox> Bounds;
  std::optional<TIndexRange> Indices;
};

struct TAseObjectFacts {
  std::size_t Number = 0;          // counted from 0 in file order, groups included
  std::string Name;
  std::optional<std::string> Group;  // the group it stands in, if any
  bool HasMesh = false;
  // Listed: the entries a line names, each once; slots between them that
  // no line names are not counted.
  std::int32_t DeclaredVertices = 0, ListedVertices = 0;
  std::int32_t DeclaredFaces = 0, ListedFaces = 0;
  std::int32_t DeclaredTextureVertices = 0, ListedTextureVertices = 0;
  bool HasTextureVertices = false;  // what decides ase2xm's layout
  std::optional<TBoundingBox> Bounds;
};

struct TAseMaterialFacts {
  std::string Name;
  std::string Class;
  std::vector<std::string> Bitmaps;  // of its maps, in slot order
  std::size_t SubMaterials = 0;
};

// What `ase2xm` (without options) would write for the file.
struct TAseToXmPlan {
  bool Writes = false;
  std::size_t Object = 0;          // its number, as TAseObjectFacts counts
  std::string Name;
  bool Textured = false;
  std::int32_t Vertices = 0, Triangles = 0;
  std::string Failure;             // why it would fail, when it would
};

struct TAseFacts {
  std::string Encoding;
  std::vector<TAseObjectFacts> Objects;
  std::vector<TAseMaterialFacts> Materials;
  TAseToXmPlan AseToXm;
};

// One object of a glTF or OBJ file and what converting it alone to XM
// would write, or why it would fail.
struct TMeshObjectFacts {
  std::size_t Number = 0;  // as --object counts
  std::string Name;
  std::size_t Primitives = 0;   // glTF: the primitives joined into it
  std::uint32_t Line = 0;       // OBJ: of its "o" or "g" line; 0 for the part before the first
  std::uint32_t Positions = 0;  // OBJ: its "v", "vt" and "f" lines
  std::uint32_t TextureCoordinates = 0;
  std::uint32_t Faces = 0;
  bool Writes = false;
  bool Textured = false;
  std::int32_t Vertices = 0, Triangles = 0;  // of the XM mesh
  std::string Failure;
};

struct TGltfFacts {
  std::string Generator;
  std::vector<std::string> ExtensionsUsed, ExtensionsRequired;
  std::vector<TMeshObjectFacts> Objects;
  TAseToXmPlan ToXm;  // what gltf2xm without options would write
};

struct TObjFacts {
  std::uint32_t Positions = 0, TextureCoordinates = 0, Normals = 0, Faces = 0;
  bool ObjectsByName = false;  // "o" lines divide the file, else "g" lines (if any)
  std::vector<TMeshObjectFacts> Objects;
  TAseToXmPlan ToXm;  // what obj2xm without options would write
};

enum class TFileFormat { Unknown, Xm, Ase, Gltf, Obj };

struct TFileInfo {
  std::string Path;
  TFileFormat Format = TFileFormat::Unknown;
  // The file could not be read (whole): the reader's message. An ASE file
  // still shows what was read before the failure.
  std::string ReadFailure;
  // Where in the file it arose, when the reader knows.
  TErrorPlace ReadFailurePlace;
  std::optional<TXmFacts> Xm;
  std::optional<TAseFacts> Ase;
  // Gathered whole: their objects are described as the file is read.
  std::optional<TGltfFacts> Gltf;
  std::optional<TObjFacts> Obj;
  // Odd things a converter would pass on unnoticed, each kind once.
  std::vector<std::string> Warnings;
};

// The format a name's extension gives (the directions' source masks, any
// letter case).
TFileFormat FormatOfName(const std::string& Path);

// A file read for its facts, whose ASE objects and materials are described
// one at a time when asked for, so the facts of a file of a million objects
// never stand in memory all at once beside its document. A file that cannot
// be read gives ReadFailure, never an exception; an ASE file is read on
// Executor's threads.
class TFileDescription {
 public:
  explicit TFileDescription(const std::string& Path, TExecutor& Executor = SerialExecutor());
  ~TFileDescription();
  TFileDescription(const TFileDescription&) = delete;
  TFileDescription& operator=(const TFileDescription&) = delete;

  // Every fact but the ASE objects and materials: Ase->Objects and
  // Ase->Materials stay empty.
  const TFileInfo& Summary() const { return Summary_; }
  // The ASE objects (in file order, as TAseObjectFacts counts them) and the
  // materials; none for any other file.
  std::size_t ObjectCount() const;
  TAseObjectFacts Object(std::size_t Index) const;
  std::size_t MaterialCount() const;
  TAseMaterialFacts Material(std::size_t Index) const;

 private:
  struct TDocument;
  void DescribeAseFile(TExecutor& Executor);

  TFileInfo Summary_;
  std::unique_ptr<TDocument> Document_;
};

// Reads the file at Path and gathers all its facts (TFileDescription, whole).
TFileInfo DescribeFile(const std::string& Path, TExecutor& Executor = SerialExecutor());

// The facts of a loaded mesh (with its warnings) and of a loaded document.
TXmFacts DescribeXm(const xmmesh& Mesh, std::vector<std::string>& Warnings);
class TASEFile;
TAseFacts DescribeAse(const TASEFile& Document);

// The facts as text for people, one fact a line, no trailing blank line.
std::string FileInfoText(const TFileInfo& Info);
// The same text written to Out as the facts are described, each line ended.
void WriteFileInfoText(std::ostream& Out, const TFileDescription& File);

const char* FormatName(TFileFormat Format);  // "XM", "ASE", "glTF", "OBJ", "unknown"

// The shortest text that reads back as Value ("0.1", "-2.5e+30"), with "."
// whatever the locale.
std::string ShortestFloatText(float Value);

}  // namespace meshferry
