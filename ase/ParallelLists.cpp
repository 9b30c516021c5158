#include "ase/ParallelLists.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "ase/BlockScanner.h"
#include "ase/ChunkTokens.h"
#include "numbers/NumberParse.h"
#include "platform/DynamicArray.h"
#include "platform/Executor.h"

namespace meshferry {
namespace {

bool IsLineBreak(char C) { return C == '\n' || C == '\r'; }

// Offsets into the text: the bytes between a list block's "{" and its "}".
struct TBlockBody {
  std::size_t Begin = 0;
  std::size_t End = 0;  // the "}"
};

// The block that starts at the stream's position: its "{" token, then the
// first "}" byte of the text, which must be a token of its own. A "{"
// inside the body is left to the chunk readers, which take no brace.
bool FindBody(const TTokenStream& Stream, TBlockBody& Body) {
  const std::string_view Text = Stream.Text();
  std::size_t At = Stream.Offset();
  while (At < Text.size() && IsDefaultSeparator(Text[At])) ++At;
  if (Text.size() - At < 2 || Text[At] != '{' || !IsDefaultSeparator(Text[At + 1])) return false;
  Body.Begin = At + 1;
  Body.End = Stream.NextCloseBrace(Body.Begin);
  if (Body.End == Text.size()) return false;
  // Body.Begin holds a separator, so the "}" has a byte before it.
  if (!IsDefaultSeparator(Text[Body.End - 1])) return false;
  return Body.End + 1 == Text.size() || IsDefaultSeparator(Text[Body.End + 1]);
}

// The end of the body's last token.
std::size_t ContentEnd(std::string_view Text, const TBlockBody& Body) {
  std::size_t At = Body.End;
  while (At > Body.Begin && IsDefaultSeparator(Text[At - 1])) --At;
  return At;
}

// Where the chunks of a body start, each just after a line break, about
// ChunkBytes apart, each with a token in it; the body's end closes the last.
std::vector<std::size_t> ChunkStarts(std::string_view Text, const TBlockBody& Body, std::size_t ChunkBytes) {
  const std::size_t Content = ContentEnd(Text, Body);
  std::vector<std::size_t> Starts{Body.Begin};
  for (std::size_t Cut = Body.Begin + ChunkBytes; Cut < Content; Cut += ChunkBytes) {
    const char* Break = std::find_if(Text.data() + Cut, Text.data() + Content, IsLineBreak);
    Cut = static_cast<std::size_t>(Break - Text.data()) + 1;
    if (Cut >= Content) break;
    Starts.push_back(Cut);
  }
  Starts.push_back(Body.End);
  return Starts;
}

// The start of the line that holds the body's last token.
std::size_t LastLineStart(std::string_view Text, const TBlockBody& Body) {
  std::size_t At = ContentEnd(Text, Body);
  while (At > Body.Begin && !IsLineBreak(Text[At - 1])) --At;
  return At;
}

// How one kind of list looks: its element keyword, whether its index
// carries a colon, whether its values are floats, and the reader of a chunk.
template <class Element>
struct TListForm {
  std::string_view Keyword;
  bool IndexColon;
  bool Floats;
  // Reads the elements First .. Stop - 1 from Chunk into Array, which has
  // room for them; false at anything irregular.
  bool (*ReadChunk)(TChunkTokens& Chunk, char DecimalMark, std::int32_t First, std::int32_t Stop, Element* Array);
};

bool ReadIndexToken(std::string_view Token, bool Colon, std::int32_t& Index) {
  if (Colon) {
    if (Token.empty() || Token.back() != ':') return false;
    Token.remove_suffix(1);
  }
  return ReadPlainDecimalInteger(Token, Index);
}

// The index of the element whose line starts at Offset.
bool ReadFirstIndex(const TTokenStream& Stream, std::size_t Offset, std::size_t End, std::string_view Keyword,
                    bool Colon, std::int32_t& Index) {
  TTokenStream Line = TTokenStream::OverPartOf(Stream, Offset, End - Offset);
  return Line.NextToken() == Keyword && ReadIndexToken(Line.NextToken(), Colon, Index);
}

// --- The strict lists: "<keyword> <index> <three values>".

// A token of one to nine plain digits, as ReadPlainDecimalInteger reads it.
bool ReadPlainInteger(const TChunkTokens& Chunk, std::string_view Token, std::int32_t& Value) {
  return Chunk.HasSlack(Token) ? ReadShortDecimalWithSlack(Token, Value) : ReadPlainDecimalInteger(Token, Value);
}

// An index: plain digits only, since it must be the next in order.
bool ReadIntegerToken(TChunkTokens& Chunk, std::int32_t& Value) { return ReadPlainInteger(Chunk, Chunk.Next(), Value); }

// A value as the sequential reader converts it, the fast forms first; false
// where that conversion fails, so that the sequential reader raises its own
// message. The conversions are pure functions, so chunks run them side by
// side, and they fail as a result: a chunk full of bad values costs no
// exception each.
bool ReadFloatValue(TChunkTokens& Chunk, char DecimalMark, float& Value) {
  const std::string_view Token = Chunk.Next();
  if (Chunk.HasSlackAfter(Token) ? ReadPlainDecimalSingleWithSlack(Token, DecimalMark, Value)
                                 : ReadPlainDecimalSingle(Token, DecimalMark, Value))
    return true;
  const std::optional<Extended> Read = TryParseFloat(Token, DecimalMark);
  const std::optional<float> Stored = Read ? TryStoreSingle(*Read) : std::nullopt;
  if (Stored) Value = *Stored;
  return Stored.has_value();
}
bool ReadIntegerValue(TChunkTokens& Chunk, std::int32_t& Value) {
  const std::string_view Token = Chunk.Next();
  if (ReadPlainInteger(Chunk, Token, Value)) return true;
  const std::optional<std::int32_t> Read = TryParseInteger(Token);
  if (Read) Value = *Read;
  return Read.has_value();
}

bool ReadValues(TChunkTokens& Chunk, char Mark, TASEVector& Item) {
  return ReadFloatValue(Chunk, Mark, Item.X) && ReadFloatValue(Chunk, Mark, Item.Y) &&
         ReadFloatValue(Chunk, Mark, Item.Z);
}
bool ReadValues(TChunkTokens& Chunk, char Mark, TASETVertex& Item) {
  return ReadFloatValue(Chunk, Mark, Item.U) && ReadFloatValue(Chunk, Mark, Item.V) &&
         ReadFloatValue(Chunk, Mark, Item.W);
}
bool ReadValues(TChunkTokens& Chunk, char, TASETFace& Item) {
  return ReadIntegerValue(Chunk, Item.A) && ReadIntegerValue(Chunk, Item.B) && ReadIntegerValue(Chunk, Item.C);
}

template <class Element, const std::string_view& Keyword>
bool ReadStrictChunk(TChunkTokens& Chunk, char Mark, std::int32_t First, std::int32_t Stop, Element* Array) {
  for (std::int32_t Index = First; Index < Stop; ++Index) {
    std::int32_t Given;
    if (Chunk.Next() != Keyword || !ReadIntegerToken(Chunk, Given) || Given != Index) return false;
    if (!ReadValues(Chunk, Mark, Array[Index])) return false;
  }
  return Chunk.Next().empty();
}

// --- The face list: the writer's and the exporters' line, "*MESH_FACE
// <index>: A: <a> B: <b> C: <c> AB: <f> BC: <f> CA: <f> *MESH_SMOOTHING
// [<groups>] *MESH_MTLID <n>", read with the sequential reader's effects:
// labels unread, the smoothing keyword dropped with its groups passed over,
// *MESH_MTLID (and a *MESH_SMOOTHING after the line's fixed part) for the
// face just read.

constexpr std::string_view kFaceKeyword = "*MESH_FACE";

// A token the sequential reader takes without looking at it; here anything
// but a brace, which would move Level, and the end of the chunk.
bool IsPlainToken(std::string_view Token) { return !Token.empty() && Token != "{"; }

bool ReadFaceCorners(TChunkTokens& Chunk, TASEFace& Face) {
  for (std::int32_t* Corner : {&Face.A, &Face.B, &Face.C})
    if (!IsPlainToken(Chunk.Next()) || !ReadIntegerValue(Chunk, *Corner)) return false;
  for (bool* Edge : {&Face.AB, &Face.BC, &Face.CA}) {
    if (!IsPlainToken(Chunk.Next())) return false;
    const std::string_view Flag = Chunk.Next();
    if (!IsPlainToken(Flag)) return false;
    *Edge = Flag != "0";
  }
  return Chunk.Next() == "*MESH_SMOOTHING";
}

// The tokens after a face's fixed part, into Face; Next becomes the token
// that ends them, the next face's keyword or the chunk's empty end. False
// at a keyword other than the two that amend the face, or a brace.
bool ReadFaceTail(TChunkTokens& Chunk, TASEFace& Face, std::string_view& Next) {
  for (Next = Chunk.Next(); !Next.empty() && Next != kFaceKeyword; Next = Chunk.Next()) {
    if (Next == "*MESH_MTLID" || Next == "*MESH_SMOOTHING") {
      std::int32_t Value;
      if (!ReadIntegerValue(Chunk, Value)) return false;
      (Next == "*MESH_MTLID" ? Face.MtlId : Face.Smoothing) = Value;
    } else if (Next[0] == '*' || Next == "{") {
      return false;
    }
  }
  return true;
}

bool ReadFaceChunk(TChunkTokens& Chunk, char, std::int32_t First, std::int32_t Stop, TASEFace* Faces) {
  std::string_view Token = Chunk.Next();
  for (std::int32_t Index = First; Index < Stop; ++Index) {
    std::int32_t Given;
    if (Token != kFaceKeyword || !ReadIndexToken(Chunk.Next(), true, Given) || Given != Index) return false;
    TASEFace Face;
    if (!ReadFaceCorners(Chunk, Face) || !ReadFaceTail(Chunk, Face, Token)) return false;
    Faces[Index] = Face;
  }
  return Token.empty();
}

constexpr std::string_view kVertexKeyword = "*MESH_VERTEX";
constexpr std::string_view kTVertexKeyword = "*MESH_TVERT";
constexpr std::string_view kTFaceKeyword = "*MESH_TFACE";

// The list's length, over memory first touched on the list threads: the
// kernel's clearing of fresh pages then divides among them, and the zeroing
// that follows runs over pages that are already there.
template <class Element>
void GiveLengthOverTouchedPages(std::vector<Element>& Array, std::int64_t Count, TExecutor& Executor) {
  Reserve(Array, static_cast<std::size_t>(Count));
  char* const Storage = reinterpret_cast<char*>(Array.data());
  const std::size_t Bytes = static_cast<std::size_t>(Count) * sizeof(Element);
  if (Executor.Threads() > 1) TouchPagesInParallel(Storage, Bytes, Executor);
  SetLength(Array, Count);
}

template <class Element>
bool ReadInChunks(TTokenStream& Stream, std::vector<Element>& Array, const TListForm<Element>& Form,
                  const TParallelListOptions& Options) {
  if (!Stream.Options().ParallelLists || !Stream.CanEnterBlock()) return false;
  if ((Form.Floats && Stream.FloatReader().Detecting()) || !Array.empty()) return false;
  TBlockBody Body;
  if (!FindBody(Stream, Body) || Body.End - Body.Begin < Options.MinimumBlockBytes) return false;

  const std::string_view Text = Stream.Text();
  const std::vector<std::size_t> Starts = ChunkStarts(Text, Body, std::max<std::size_t>(Options.ChunkBytes, 1));
  const std::size_t Chunks = Starts.size() - 1;
  // First[c] is the index chunk c starts with; First[Chunks] one past the last.
  std::vector<std::int32_t> First(Chunks + 1);
  for (std::size_t C = 0; C < Chunks; ++C)
    if (!ReadFirstIndex(Stream, Starts[C], Starts[C + 1], Form.Keyword, Form.IndexColon, First[C])) return false;
  std::int32_t LastIndex;
  if (!ReadFirstIndex(Stream, LastLineStart(Text, Body), Body.End, Form.Keyword, Form.IndexColon, LastIndex))
    return false;
  First[Chunks] = LastIndex + 1;
  if (First[0] != 0) return false;
  for (std::size_t C = 0; C < Chunks; ++C)
    if (First[C + 1] <= First[C]) return false;
  const std::int64_t Count = First[Chunks];
  const std::int64_t Bytes = Count * static_cast<std::int64_t>(sizeof(Array[0]));
  if (Bytes > Stream.MemoryBytesLeft()) return false;

  TExecutor& Executor = *Stream.Options().Executor;
  GiveLengthOverTouchedPages(Array, Count, Executor);
  const char Mark = Stream.FloatReader().DecimalMark();
  const TSeparatorMaskFunction Classify = FastestSeparatorMaskFunction();
  std::atomic<bool> Irregular{false};
  Executor.ParallelFor(Chunks, [&](std::size_t C) {
    if (Irregular.load(std::memory_order_relaxed)) return;
    TChunkTokens Chunk(Text.data() + Starts[C], Text.data() + Starts[C + 1], Text.data() + Text.size(), Classify);
    if (!Form.ReadChunk(Chunk, Mark, First[C], First[C + 1], Array.data())) Irregular.store(true);
  });
  if (Irregular.load()) {
    Array.clear();
    return false;
  }
  Stream.ClaimListBytes(Bytes);
  // Where the sequential reader stops: on the separator after the "}".
  Stream.SkipTo(Body.End + 1);
  return true;
}

}  // namespace

bool ReadListInParallel(TTokenStream& Stream, TASEMeshVertexList& List, const TParallelListOptions& Options) {
  static constexpr TListForm<TASEVector> kForm{kVertexKeyword, false, true,
                                               &ReadStrictChunk<TASEVector, kVertexKeyword>};
  if (!ReadInChunks(Stream, List.Vertices, kForm, Options)) return false;
  List.Named.NameAll(List.Vertices.size());
  return true;
}

bool ReadListInParallel(TTokenStream& Stream, TASEMeshTVertexList& List, const TParallelListOptions& Options) {
  static constexpr TListForm<TASETVertex> kForm{kTVertexKeyword, false, true,
                                                &ReadStrictChunk<TASETVertex, kTVertexKeyword>};
  if (!ReadInChunks(Stream, List.TVertices, kForm, Options)) return false;
  List.Named.NameAll(List.TVertices.size());
  return true;
}

bool ReadListInParallel(TTokenStream& Stream, TASEMeshTFaceList& List, const TParallelListOptions& Options) {
  static constexpr TListForm<TASETFace> kForm{kTFaceKeyword, false, false,
                                              &ReadStrictChunk<TASETFace, kTFaceKeyword>};
  if (!ReadInChunks(Stream, List.TFaces, kForm, Options)) return false;
  List.Named.NameAll(List.TFaces.size());
  return true;
}

bool ReadListInParallel(TTokenStream& Stream, TASEMeshFaceList& List, const TParallelListOptions& Options) {
  static constexpr TListForm<TASEFace> kForm{kFaceKeyword, true, false, &ReadFaceChunk};
  if (!ReadInChunks(Stream, List.Faces, kForm, Options)) return false;
  List.Named.NameAll(List.Faces.size());
  return true;
}

}  // namespace meshferry
