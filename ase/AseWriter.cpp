#include "ase/AseWriter.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "numbers/NumberFormat.h"
#include "platform/Executor.h"
#include "platform/File.h"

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
static_assert(kHead.find(kXmToAseComment) != std::string_view::npos, "the head carries the comment readers know us by");

constexpr std::string_view kTail =
    "\t}\r\n"
    "\t*PROP_MOTIONBLUR 0\r\n"
    "\t*PROP_CASTSHADOW 1\r\n"
    "\t*PROP_RECVSHADOW 1\r\n"
    "}\r\n";

constexpr std::string_view kEndOfLine = "\r\n";
constexpr std::string_view kCloseList = "\t\t}\r\n";

// The text of one chunk of lines, formatted apart from the output and
// handed to it whole. Each on a cache line of its own: texts side by side
// in an array are filled on different threads at once, and the end of each
// moves with every line.
class alignas(64) TChunkText {
 public:
  char* Reserve(std::size_t Count) {
    if (Text_.size() - Used_ < Count) Text_.resize(std::max(2 * Text_.size(), Used_ + Count));
    return Text_.data() + Used_;
  }
  void Advance(char* End) { Used_ = static_cast<std::size_t>(End - Text_.data()); }
  void Append(std::string_view Part) {
    std::memcpy(Reserve(Part.size()), Part.data(), Part.size());
    Used_ += Part.size();
  }
  std::string_view View() const { return {Text_.data(), Used_}; }
  void Clear() { Used_ = 0; }

 private:
  std::string Text_;
  std::size_t Used_ = 0;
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

// Where a file's text goes. Both kinds take the same calls, in file order:
// Text for fixed parts, List(Count, Format) for a list, whose Format(Line,
// Begin, End) writes lines Begin .. End - 1 with a TLineWriter.
//
// TInOrder formats everything on this thread straight into the output.
class TInOrder {
 public:
  explicit TInOrder(TBufferedOutput& Out) : Out_(Out) {}
  void Text(std::string_view Part) { Out_.Append(Part); }
  template <class Format>
  void List(std::int32_t Count, const Format& FormatLines) {
    TLineWriter<TBufferedOutput> Line(Out_);
    FormatLines(Line, 0, Count);
  }

 private:
  TBufferedOutput& Out_;
};

// TChunkPlan cuts the file into chunks of at most ChunkLines lines of one
// list, each with the fixed text before it, for WriteChunks to format on
// several threads and write in order.
class TChunkPlan {
 public:
  using TFormat = std::function<void(TLineWriter<TChunkText>&, std::int32_t, std::int32_t)>;

  explicit TChunkPlan(std::int32_t ChunkLines) : ChunkLines_(ChunkLines) {}

  void Text(std::string_view Part) { Before_ += Part; }
  template <class Format>
  void List(std::int32_t Count, const Format& FormatLines) {
    Formats_.emplace_back(FormatLines);
    for (std::int32_t Begin = 0, End = 0; Begin < Count; Begin = End) {
      End = Begin + std::min(ChunkLines_, Count - Begin);
      Chunks_.push_back({std::move(Before_), &Formats_.back(), Begin, End});
      Before_.clear();
    }
  }
  // Whatever fixed text follows the last list.
  void Finish() {
    if (!Before_.empty()) Chunks_.push_back({std::move(Before_), nullptr, 0, 0});
  }

  std::size_t Count() const { return Chunks_.size(); }
  void Format(std::size_t Chunk, TChunkText& Text) const {
    const TChunk& C = Chunks_[Chunk];
    Text.Clear();
    Text.Append(C.Before);
    if (!C.Format) return;
    TLineWriter<TChunkText> Line(Text);
    (*C.Format)(Line, C.Begin, C.End);
  }

 private:
  struct TChunk {
    std::string Before;
    const TFormat* Format;
    std::int32_t Begin, End;
  };
  std::int32_t ChunkLines_;
  std::string Before_;
  std::deque<TFormat> Formats_;  // stable addresses for the chunks
  std::vector<TChunk> Chunks_;
};

// The chunks formatted on Threads of the executor's workers, a few chunks
// ahead of the disk, into the same few texts over and over (their memory is
// grown and faulted in once), and written in order by this thread: the
// output takes the bytes as fast as it can while the next chunks are being
// made. Where the formatting falls behind (lists of floats), this thread
// prepares the output's room for the bytes to come meanwhile, and formats a
// chunk itself when no worker is free to.
void WriteChunks(TBufferedOutput& Out, const TChunkPlan& Plan, TExecutor& Executor, unsigned Threads) {
  constexpr std::size_t kRoomStep = 1u << 20, kMostRoomAhead = 64u << 20;
  std::vector<TChunkText> Texts(2 * std::size_t{Threads});
  Executor.MakeInParallelUseInOrder(
      Plan.Count(), Texts.size(), [&](std::size_t Chunk, std::size_t Slot) { Plan.Format(Chunk, Texts[Slot]); },
      [&](std::size_t, std::size_t Slot) { Out.Append(Texts[Slot].View()); },
      [&] { return Out.PrepareRoom(kRoomStep, kMostRoomAhead); }, Threads);
}

template <class Vertex, class Lines>
void WriteVertexLines(Lines& Line, const std::vector<Vertex>& Vertices, std::int32_t Begin, std::int32_t End) {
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

template <class Vertex, class Sink>
void WriteVertexList(Sink& Out, const std::vector<Vertex>& Vertices, std::int32_t Count) {
  Out.List(Count, [&Vertices](auto& Line, std::int32_t Begin, std::int32_t End) {
    WriteVertexLines(Line, Vertices, Begin, End);
  });
}

template <class Sink>
void WriteCountLine(Sink& Out, std::string_view Keyword, std::int64_t Count) {
  char Number[kMaxNumberText];
  Out.Text(Keyword);
  Out.Text({Number, static_cast<std::size_t>(AppendInteger(Number, Count) - Number)});
  Out.Text(kEndOfLine);
}

template <class Sink>
void WriteFaceLines(Sink& Out, const std::vector<std::uint16_t>& Indices, std::int32_t Faces) {
  Out.List(Faces, [&Indices](auto& Line, std::int32_t Begin, std::int32_t End) {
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

template <class Sink>
void WriteTexturePart(Sink& Out, const xmmesh& Mesh, std::int32_t Faces) {
  const std::int32_t Count = Mesh.Header.VertexCount;
  WriteCountLine(Out, "\t\t*MESH_NUMTVERTEX ", Count);
  // Opened at the start of the line, without tabs, as the format's files have it.
  Out.Text("*MESH_TVERTLIST {\r\n");
  Out.List(Count, [&Mesh](auto& Line, std::int32_t Begin, std::int32_t End) {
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
  Out.Text(kCloseList);
  WriteCountLine(Out, "\t\t*MESH_NUMTVFACES ", Faces);
  Out.Text("\t\t*MESH_TFACELIST {\r\n");
  Out.List(Faces, [&Mesh](auto& Line, std::int32_t Begin, std::int32_t End) {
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
  Out.Text(kCloseList);
}

template <class Sink>
void WriteAse(Sink& Out, const xmmesh& Mesh) {
  const std::int32_t Count = Mesh.Header.VertexCount;
  const std::int32_t Faces = Mesh.Header.IndexCount / 3;
  const bool Textured = Mesh.Header.VertexStride == kTexturedStride;
  Out.Text(kHead);
  WriteCountLine(Out, "\t\t*MESH_NUMVERTEX ", Count);
  WriteCountLine(Out, "\t\t*MESH_NUMFACES  ", Faces);
  Out.Text("\t\t*MESH_VERTEX_LIST {\r\n");
  if (Textured)
    WriteVertexList(Out, Mesh.TexturedVertices, Count);
  else
    WriteVertexList(Out, Mesh.PlainVertices, Count);
  Out.Text(kCloseList);
  Out.Text("\t\t*MESH_FACE_LIST {\r\n");
  WriteFaceLines(Out, Mesh.Indices, Faces);
  Out.Text(kCloseList);
  if (Textured)
    WriteTexturePart(Out, Mesh, Faces);
  else
    Out.Text("\t\t*MESH_NUMTVERTEX 0\r\n");
  Out.Text(kTail);
}

// A mesh whose lists all fit in one chunk is formatted on this thread: no
// worker is asked to help with a small file.
void WriteAse(TBufferedOutput& Out, const xmmesh& Mesh, const TAseWriterOptions& Options) {
  const std::int32_t ChunkLines = std::max<std::int32_t>(Options.ChunkLines, 1);
  const std::int32_t LongestList = std::max(Mesh.Header.VertexCount, Mesh.Header.IndexCount / 3);
  const unsigned Threads = std::min(Options.Threads, Options.Executor->Workers());
  if (Threads <= 1 || LongestList <= ChunkLines) {
    TInOrder InOrder(Out);
    WriteAse(InOrder, Mesh);
    return;
  }
  TChunkPlan Plan(ChunkLines);
  WriteAse(Plan, Mesh);
  Plan.Finish();
  WriteChunks(Out, Plan, *Options.Executor, Threads);
}

}  // namespace

bool WriteAseFile(const std::string& Path, const xmmesh& Mesh, const TReplaceQuestion& Question,
                  const TAseWriterOptions& Options) {
  return CommitFile(*MakeAseFile(Path, Mesh, Options), Question);
}

std::unique_ptr<TAtomicOutputFile> MakeAseFile(const TOutputPath& Path, const xmmesh& Mesh,
                                               const TAseWriterOptions& Options) {
  CheckMeshIsWhole(Mesh);
  return MakeFile(Path, TAtomicOutputFile::CreateErrors::InOut,
                  [&Mesh, &Options](TBufferedOutput& Out) { WriteAse(Out, Mesh, Options); });
}

}  // namespace meshferry
