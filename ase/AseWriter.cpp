#include "ase/AseWriter.h"

#include <cstring>
#include <string_view>

#include "platform/File.h"
#include "platform/NumberFormat.h"

namespace meshferry {

namespace {

// The fixed head of every file: scene block, object name and node transform.
// The transform is not consistent in itself (row 3 against TM_POS, the
// three-decimal "0.000"); readers of these files expect it exactly so.
constexpr std::string_view kHead =
    "*3DSMAX_ASCIIEXPORT\t200\r\n"
    "*COMMENT \"AsciiExport of xbox xm by brox\"\r\n"
    "*SCENE {\r\n"
    "\t*SCENE_FILENAME \"\" \r\n"
    "\t*SCENE_FIRSTFRAME 0 \r\n"
    "\t*SCENE_LASTFRAME 100\r\n"
    "\t*SCENE_FRAMESPEED 30\r\n"
    "\t*SCENE_TICKSPERFRAME 160\r\n"
    "\t*SCENE_BACKGROUND_STATIC 0.0000\t0.0000\t0.0000\r\n"
    "\t*SCENE_AMBIENT_STATIC 0.0431\t0.0431\t0.0431\r\n"
    "}\r\n"
    "*GEOMOBJECT {\r\n"
    "\t*NODE_NAME \"XmMesh\"\r\n"
    "\t*NODE_TM {\r\n"
    "\t\t*NODE_NAME \"XmMesh\"\r\n"
    "\t\t*INHERIT_POS 0 0 0\r\n"
    "\t\t*INHERIT_ROT 0 0 0\r\n"
    "\t\t*INHERIT_SCL 0 0 0\r\n"
    "\t\t*TM_ROW0 1.0000\t0.0000\t0.0000\r\n"
    "\t\t*TM_ROW1 0.0000\t1.0000\t0.0000\r\n"
    "\t\t*TM_ROW2 0.0000\t0.0000\t1.0000\r\n"
    "\t\t*TM_ROW3 118.3499\t-17.9232\t0.0000\r\n"
    "\t\t*TM_POS 0.0000\t0.000\t0.0000\r\n"
    "\t\t*TM_ROTAXIS 0.0000\t0.0000\t0.0000\r\n"
    "\t\t*TM_ROTANGLE 0.0000\r\n"
    "\t\t*TM_SCALE 1.0000\t1.0000\t1.0000\r\n"
    "\t\t*TM_SCALEAXIS 0.0000\t0.0000\t0.0000\r\n"
    "\t\t*TM_SCALEAXISANG 0.0000\r\n"
    "\t}\r\n"
    "\t*MESH {\r\n"
    "\t\t*TIMEVALUE 0\r\n";

constexpr std::string_view kTail =
    "\t}\r\n"
    "\t*PROP_MOTIONBLUR 0\r\n"
    "\t*PROP_CASTSHADOW 1\r\n"
    "\t*PROP_RECVSHADOW 1\r\n"
    "}\r\n";

constexpr std::string_view kEndOfLine = "\r\n";
constexpr std::string_view kCloseList = "\t\t}\r\n";

// Builds one line at a time straight in the output buffer.
class TLineWriter {
 public:
  explicit TLineWriter(TBufferedOutput& Out) : Out_(Out) {}

  // Room for a line of a few texts and at most four numbers.
  void Begin() { Cursor_ = Out_.Reserve(kMaxLine); }
  void Text(std::string_view Part) {
    std::memcpy(Cursor_, Part.data(), Part.size());
    Cursor_ += Part.size();
  }
  void Integer(std::int64_t Value) { Cursor_ = AppendInteger(Cursor_, Value); }
  void Float(float Value) { Cursor_ = AppendFloat(Cursor_, Value); }
  void End() {
    Text(kEndOfLine);
    Out_.Advance(Cursor_);
  }

 private:
  static constexpr std::size_t kMaxLine = 256;
  TBufferedOutput& Out_;
  char* Cursor_ = nullptr;
};

template <class Vertex>
void WriteVertexLines(TLineWriter& Line, const std::vector<Vertex>& Vertices, std::int32_t Count) {
  for (std::int32_t I = 0; I < Count; ++I) {
    const Vertex& V = Vertices[static_cast<std::size_t>(I)];
    Line.Begin();
    Line.Text("\t\t\t*MESH_VERTEX    ");
    Line.Integer(I);
    Line.Text(" ");
    Line.Float(V.X);
    Line.Text(" ");
    Line.Float(V.Y);
    Line.Text(" ");
    Line.Float(V.Z);
    Line.End();
  }
}

void WriteCountLine(TLineWriter& Line, std::string_view Keyword, std::int64_t Count) {
  Line.Begin();
  Line.Text(Keyword);
  Line.Integer(Count);
  Line.End();
}

void WriteFaceLines(TLineWriter& Line, const std::vector<std::uint16_t>& Indices, std::int32_t Faces) {
  for (std::int32_t I = 0; I < Faces; ++I) {
    const std::size_t First = 3 * static_cast<std::size_t>(I);
    Line.Begin();
    Line.Text("\t\t\t*MESH_FACE    ");
    Line.Integer(I);
    Line.Text(":    A:    ");
    Line.Integer(Indices[First]);
    Line.Text(" B:    ");
    Line.Integer(Indices[First + 1]);
    Line.Text(" c:    ");
    Line.Integer(Indices[First + 2]);
    Line.Text(" AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 1");
    Line.End();
  }
}

void WriteTexturePart(TBufferedOutput& Out, TLineWriter& Line, const xmmesh& Mesh, std::int32_t Faces) {
  const std::int32_t Count = Mesh.Header.VertexCount;
  WriteCountLine(Line, "\t\t*MESH_NUMTVERTEX ", Count);
  // Opened at the start of the line, without tabs, as the format's files have it.
  Out.Append("*MESH_TVERTLIST {\r\n");
  for (std::int32_t I = 0; I < Count; ++I) {
    const XmTexturedVertex& V = Mesh.TexturedVertices[static_cast<std::size_t>(I)];
    Line.Begin();
    Line.Text("\t\t\t*MESH_TVERT ");
    Line.Integer(I);
    Line.Text(" ");
    Line.Float(V.U);
    Line.Text(" ");
    Line.Float(V.V);
    Line.Text(" 0");
    Line.End();
  }
  Out.Append(kCloseList);
  WriteCountLine(Line, "\t\t*MESH_NUMTVFACES ", Faces);
  Out.Append("\t\t*MESH_TFACELIST {\r\n");
  for (std::int32_t I = 0; I < Faces; ++I) {
    const std::size_t First = 3 * static_cast<std::size_t>(I);
    Line.Begin();
    Line.Text("\t\t\t*MESH_TFACE    ");
    Line.Integer(I);
    Line.Text("  ");
    Line.Integer(Mesh.Indices[First]);
    Line.Text("  ");
    Line.Integer(Mesh.Indices[First + 1]);
    Line.Text("  ");
    Line.Integer(Mesh.Indices[First + 2]);
    Line.End();
  }
  Out.Append(kCloseList);
}

void WriteAse(TBufferedOutput& Out, const xmmesh& Mesh) {
  TLineWriter Line(Out);
  const std::int32_t Count = Mesh.Header.VertexCount;
  const std::int32_t Faces = Mesh.Header.IndexCount / 3;
  const bool Textured = Mesh.Header.VertexStride == kTexturedStride;
  Out.Append(kHead);
  WriteCountLine(Line, "\t\t*MESH_NUMVERTEX ", Count);
  WriteCountLine(Line, "\t\t*MESH_NUMFACES  ", Faces);
  Out.Append("\t\t*MESH_VERTEX_LIST {\r\n");
  if (Textured)
    WriteVertexLines(Line, Mesh.TexturedVertices, Count);
  else
    WriteVertexLines(Line, Mesh.PlainVertices, Count);
  Out.Append(kCloseList);
  Out.Append("\t\t*MESH_FACE_LIST {\r\n");
  WriteFaceLines(Line, Mesh.Indices, Faces);
  Out.Append(kCloseList);
  if (Textured)
    WriteTexturePart(Out, Line, Mesh, Faces);
  else
    Out.Append("\t\t*MESH_NUMTVERTEX 0\r\n");
  Out.Append(kTail);
}

}  // namespace

bool WriteAseFile(const std::string& Path, const xmmesh& Mesh, const TReplaceQuestion& Question) {
  return CommitFile(*MakeAseFile(Path, Mesh), Question);
}

std::unique_ptr<TAtomicOutputFile> MakeAseFile(const std::string& Path, const xmmesh& Mesh) {
  CheckMeshIsWhole(Mesh);
  return MakeFile(Path, TAtomicOutputFile::CreateErrors::InOut, [&Mesh](TBufferedOutput& Out) { WriteAse(Out, Mesh); });
}

}  // namespace meshferry
