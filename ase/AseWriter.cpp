#include "ase/AseWriter.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/File.h"
#include "platform/NumberFormat.h"
#include "platform/Parallel.h"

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

// The text of one chunk of lines, formatted apart from the output and
// handed to it whole.
class TChunkText {
 public:
  char* Reserve(std::size_t Count) {
    if (Text_.size() - Used_ < Count) Text_.resize(std::max(2 * Text_.size(), Used_ + Count));
    return Text_.data() + Used_;
  }
  void Advance(char* End) { Used_ = static_cast<std::size_t>(End - Text_.data()); }
  std::string_view View() const { return {Text_.data(), Used_}; }
  void Clear() { Used_ = 0; }

 private:
  std::string Text_;
  std::size_t Used_ = 0;
};

// Chunk texts kept from chunk to chunk, so that their memory is grown and
// faulted in once per thread, not once per chunk.
class TChunkTexts {
 public:
  std::unique_ptr<TChunkText> Take() {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    if (Free_.empty()) return std::make_unique<TChunkText>();
    std::unique_ptr<TChunkText> Text = std::move(Free_.back());
    Free_.pop_back();
    return Text;
  }
  void Give(std::unique_ptr<TChunkText> Text) {
    Text->Clear();
    const std::lock_guard<std::mutex> Lock(Mutex_);
    Free_.push_back(std::move(Text));
  }

 private:
  std::mutex Mutex_;
  std::vector<std::unique_ptr<TChunkText>> Free_;
};

// Builds one line at a time straight in a sink's buffer: the output's own
// (TBufferedOutput) or a chunk's (TChunkText).
template <class Sink>
class TLineWriter {
 public:
  explicit TLineWriter(Sink& Out) : Out_(Out) {}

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
  Sink& Out_;
  char* Cursor_ = nullptr;
};

// Chunks handed to the output strictly in order: chunk C waits for its turn
// until every earlier one is out. A chunk that fails to go out ends every
// turn, so no later chunk waits for ever.
class TOrderedTurns {
 public:
  // False when an earlier chunk failed and this one must not go out.
  bool Wait(std::size_t Chunk) {
    std::unique_lock<std::mutex> Lock(Mutex_);
    Changed_.wait(Lock, [&] { return Failed_ || Next_ == Chunk; });
    return !Failed_;
  }
  void Pass() { Update([this] { ++Next_; }); }
  void Fail() { Update([this] { Failed_ = true; }); }

 private:
  template <class Change>
  void Update(Change&& Apply) {
    {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      Apply();
    }
    Changed_.notify_all();
  }

  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::size_t Next_ = 0;
  bool Failed_ = false;
};

// Lines 0 .. Count - 1 of one list, Format(Line, Begin, End) writing lines
// Begin .. End - 1: on this thread when they are few, else in chunks
// formatted on several threads and handed to the output in order, so the
// disk takes the first chunks while later ones are formatted. The bytes are
// the same either way.
template <class Format>
void WriteListLines(TBufferedOutput& Out, std::int32_t Count, const TAseWriterOptions& Options,
                    const Format& FormatLines) {
  const std::int32_t ChunkLines = std::max<std::int32_t>(Options.ChunkLines, 1);
  if (Options.Threads <= 1 || Count <= ChunkLines) {
    TLineWriter<TBufferedOutput> Line(Out);
    FormatLines(Line, 0, Count);
    return;
  }
  const auto Chunks = static_cast<std::size_t>((std::int64_t{Count} + ChunkLines - 1) / ChunkLines);
  TOrderedTurns Turns;
  TChunkTexts Texts;
  ParallelFor(Chunks, Options.Threads, [&](std::size_t Chunk) {
    const auto Begin = static_cast<std::int32_t>(Chunk) * ChunkLines;
    std::unique_ptr<TChunkText> Text = Texts.Take();
    TLineWriter<TChunkText> Line(*Text);
    FormatLines(Line, Begin, std::min(Count, Begin + ChunkLines));
    if (!Turns.Wait(Chunk)) return;
    try {
      Out.Append(Text->View());
    } catch (...) {
      Turns.Fail();
      throw;
    }
    Turns.Pass();
    Texts.Give(std::move(Text));
  });
}

template <class Vertex, class Sink>
void WriteVertexLines(TLineWriter<Sink>& Line, const std::vector<Vertex>& Vertices, std::int32_t Begin,
                      std::int32_t End) {
  for (std::int32_t I = Begin; I < End; ++I) {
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

template <class Vertex>
void WriteVertexList(TBufferedOutput& Out, const std::vector<Vertex>& Vertices, std::int32_t Count,
                     const TAseWriterOptions& Options) {
  WriteListLines(Out, Count, Options, [&Vertices](auto& Line, std::int32_t Begin, std::int32_t End) {
    WriteVertexLines(Line, Vertices, Begin, End);
  });
}

void WriteCountLine(TBufferedOutput& Out, std::string_view Keyword, std::int64_t Count) {
  TLineWriter<TBufferedOutput> Line(Out);
  Line.Begin();
  Line.Text(Keyword);
  Line.Integer(Count);
  Line.End();
}

void WriteFaceLines(TBufferedOutput& Out, const std::vector<std::uint16_t>& Indices, std::int32_t Faces,
                    const TAseWriterOptions& Options) {
  WriteListLines(Out, Faces, Options, [&Indices](auto& Line, std::int32_t Begin, std::int32_t End) {
    for (std::int32_t I = Begin; I < End; ++I) {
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
  });
}

void WriteTexturePart(TBufferedOutput& Out, const xmmesh& Mesh, std::int32_t Faces,
                      const TAseWriterOptions& Options) {
  const std::int32_t Count = Mesh.Header.VertexCount;
  WriteCountLine(Out, "\t\t*MESH_NUMTVERTEX ", Count);
  // Opened at the start of the line, without tabs, as the format's files have it.
  Out.Append("*MESH_TVERTLIST {\r\n");
  WriteListLines(Out, Count, Options, [&Mesh](auto& Line, std::int32_t Begin, std::int32_t End) {
    for (std::int32_t I = Begin; I < End; ++I) {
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
  });
  Out.Append(kCloseList);
  WriteCountLine(Out, "\t\t*MESH_NUMTVFACES ", Faces);
  Out.Append("\t\t*MESH_TFACELIST {\r\n");
  WriteListLines(Out, Faces, Options, [&Mesh](auto& Line, std::int32_t Begin, std::int32_t End) {
    for (std::int32_t I = Begin; I < End; ++I) {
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
  });
  Out.Append(kCloseList);
}

void WriteAse(TBufferedOutput& Out, const xmmesh& Mesh, const TAseWriterOptions& Options) {
  const std::int32_t Count = Mesh.Header.VertexCount;
  const std::int32_t Faces = Mesh.Header.IndexCount / 3;
  const bool Textured = Mesh.Header.VertexStride == kTexturedStride;
  Out.Append(kHead);
  WriteCountLine(Out, "\t\t*MESH_NUMVERTEX ", Count);
  WriteCountLine(Out, "\t\t*MESH_NUMFACES  ", Faces);
  Out.Append("\t\t*MESH_VERTEX_LIST {\r\n");
  if (Textured)
    WriteVertexList(Out, Mesh.TexturedVertices, Count, Options);
  else
    WriteVertexList(Out, Mesh.PlainVertices, Count, Options);
  Out.Append(kCloseList);
  Out.Append("\t\t*MESH_FACE_LIST {\r\n");
  WriteFaceLines(Out, Mesh.Indices, Faces, Options);
  Out.Append(kCloseList);
  if (Textured)
    WriteTexturePart(Out, Mesh, Faces, Options);
  else
    Out.Append("\t\t*MESH_NUMTVERTEX 0\r\n");
  Out.Append(kTail);
}

}  // namespace

bool WriteAseFile(const std::string& Path, const xmmesh& Mesh, const TReplaceQuestion& Question,
                  const TAseWriterOptions& Options) {
  return CommitFile(*MakeAseFile(Path, Mesh, Options), Question);
}

std::unique_ptr<TAtomicOutputFile> MakeAseFile(const std::string& Path, const xmmesh& Mesh,
                                               const TAseWriterOptions& Options) {
  CheckMeshIsWhole(Mesh);
  return MakeFile(Path, TAtomicOutputFile::CreateErrors::InOut,
                  [&Mesh, &Options](TBufferedOutput& Out) { WriteAse(Out, Mesh, Options); });
}

}  // namespace meshferry
