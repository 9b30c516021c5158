#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <unordered_map>

#include "obj/ObjDocument.h"
#include "obj/ObjError.h"
#include "obj/ObjNumbers.h"
#include "platform/Error.h"
#include "platform/File.h"

namespace meshferry {

namespace {

// Line numbers and list positions are 32-bit: the text stays below 2 GB.
constexpr std::size_t kLargestText = std::numeric_limits<std::int32_t>::max() - 1;

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r'; }

// A token of the text in quotes for a message, cut as every reader cuts
// one (QuotedToken), its control bytes shown as "?" so that they cannot
// break the message's line.
std::string Quoted(std::string_view Token) {
  std::string Text = QuotedToken(Token);
  for (char& C : Text)
    if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F) C = '?';
  return "\"" + Text + "\"";
}

// What the heap gives for a string of Length characters, beside the
// string itself: nothing for one kept within it.
std::int64_t NameHeapBytes(std::size_t Length) {
  static const std::size_t kInPlace = std::string().capacity();
  return Length > kInPlace ? static_cast<std::int64_t>(Length) + 1 + kObjAllocationOverhead : 0;
}

// The words of one line, one after the other; a word that starts with "#"
// starts a comment that runs to the end of the line.
class TWords {
 public:
  explicit TWords(std::string_view Line) : Rest_(Line) {}
  // The next word; empty at the end of the line or of its words.
  std::string_view Next() {
    std::size_t I = 0;
    while (I < Rest_.size() && IsBlank(Rest_[I])) ++I;
    std::size_t End = I;
    while (End < Rest_.size() && !IsBlank(Rest_[End])) ++End;
    std::string_view Word = Rest_.substr(I, End - I);
    Rest_.remove_prefix(End);
    if (!Word.empty() && Word.front() == '#') {
      Rest_ = {};
      return {};
    }
    return Word;
  }
  // What is left of the line, blanks around it dropped: a name.
  std::string_view Rest() const {
    std::string_view Text = Rest_;
    while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
    return Text;
  }

 private:
  std::string_view Rest_;
};

enum class TStatement { Position, Texture, Normal, Face, Object, Group, Ignored, Noted, FreeForm, Unknown };

// Statements that say nothing an XM mesh can hold: materials, smoothing,
// merging, detail levels, display and rendering attributes, the parameter
// space vertices of free-form geometry.
constexpr std::string_view kIgnored[] = {"s",         "mtllib",   "usemtl",     "mg",        "lod",
                                         "usemap",    "maplib",   "bevel",      "c_interp",  "d_interp",
                                         "shadow_obj", "trace_obj", "ctech",      "stech",     "vp"};
// Free-form curves and surfaces: geometry that would be lost in silence.
constexpr std::string_view kFreeForm[] = {"cstype", "deg", "bmat", "step", "curv", "curv2", "surf",
                                          "parm",   "trim", "hole", "scrv", "sp",   "end",  "con"};

TStatement StatementOf(std::string_view Keyword) {
  if (Keyword == "v") return TStatement::Position;
  if (Keyword == "vt") return TStatement::Texture;
  if (Keyword == "vn") return TStatement::Normal;
  if (Keyword == "f") return TStatement::Face;
  if (Keyword == "o") return TStatement::Object;
  if (Keyword == "g") return TStatement::Group;
  if (Keyword == "l" || Keyword == "p") return TStatement::Noted;
  for (std::string_view Name : kIgnored)
    if (Keyword == Name) return TStatement::Ignored;
  for (std::string_view Name : kFreeForm)
    if (Keyword == Name) return TStatement::FreeForm;
  return TStatement::Unknown;
}

// A keyword of OBJ's shape: a letter or "_", then letters, digits and "_".
bool IsKeyword(std::string_view Word) {
  const auto Letter = [](char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_'; };
  if (Word.empty() || !Letter(Word.front())) return false;
  for (char C : Word)
    if (!Letter(C) && !(C >= '0' && C <= '9')) return false;
  return true;
}

// Where an "o" or "g" line starts a part of the file: its name, its line,
// and the length of each list then.
struct TPartStart {
  std::string Name;
  std::uint32_t Line = 0;
  std::uint32_t Positions = 0, Textures = 0, Faces = 0;
};

// What one corner number names, for its messages.
struct TListKind {
  const char* Noun;  // "vertex", ...
  std::uint32_t Defined;
};

// --- The plain lines of vertex data and faces, read in one pass over their
// bytes. Such a line is read here as the words of ReadLine would read it;
// any line that is not plain (a number of another form, a corner that names
// no line, a count that is wrong, another statement) is left to ReadLine,
// which reads it anew, so that every message is given in one place. Each
// function below takes the line after its keyword and gives where the next
// line starts, or null when the line is not plain.

inline const char* SkipBlanks(const char* P, const char* End) {
  while (P != End && IsBlank(*P)) ++P;
  return P;
}

// After the last word: where the next line starts, or null when another
// word stands at P.
inline const char* LineEnd(const char* P, const char* End) {
  P = SkipBlanks(P, End);
  if (P == End) return End;
  if (*P == '\n') return P + 1;
  if (*P != '#') return nullptr;
  const void* Found = std::memchr(P, '\n', static_cast<std::size_t>(End - P));
  return Found ? static_cast<const char*>(Found) + 1 : End;
}

// The start of the line after the one that starts at Line.
const char* NextLine(const char* Line, const char* End) {
  const void* Found = std::memchr(Line, '\n', static_cast<std::size_t>(End - Line));
  return Found ? static_cast<const char*>(Found) + 1 : End;
}

// A finite number in the forms of ReadObjFloat, at P after blanks, ended
// by a blank or the line's end; P moves past it. (numbers/' plain decimal
// reader takes these forms too, but reads them more slowly than the
// standard library's std::from_chars.)
template <class Float>
bool NumberAt(const char*& P, const char* End, Float& Value) {
  const char* From = SkipBlanks(P, End);
  if (From != End && *From == '+') {
    ++From;
    if (From != End && (*From == '-' || *From == '+')) return false;
  }
  const auto [Stop, Failure] = std::from_chars(From, End, Value, std::chars_format::general);
  if (Failure != std::errc() || Stop == From || !std::isfinite(Value)) return false;
  if (Stop != End && !IsBlank(*Stop) && *Stop != '\n') return false;
  P = Stop;
  return true;
}

const char* PlainPosition(const char* P, const char* End, std::array<float, 3>& Position) {
  for (float& Coordinate : Position)
    if (!NumberAt(P, End, Coordinate)) return nullptr;
  // A weight, or a colour.
  for (int Count = 3;; ++Count) {
    if (const char* Next = LineEnd(P, End)) return Count == 3 || Count == 4 || Count == 6 ? Next : nullptr;
    float Ignored;
    if (Count == 6 || !NumberAt(P, End, Ignored)) return nullptr;
  }
}

const char* PlainTexture(const char* P, const char* End, std::array<float, 2>& Texture) {
  Texture = {0, 1};
  if (!NumberAt(P, End, Texture[0])) return nullptr;
  const char* Next = LineEnd(P, End);
  if (!Next) {
    double Flipped;
    if (!NumberAt(P, End, Flipped)) return nullptr;
    const double V = 1.0 - Flipped;
    if (std::fabs(V) > std::numeric_limits<float>::max()) return nullptr;
    Texture[1] = static_cast<float>(V);
    Next = LineEnd(P, End);
    float Depth;
    if (!Next && NumberAt(P, End, Depth)) Next = LineEnd(P, End);
  }
  return Next;
}

const char* PlainNormal(const char* P, const char* End) {
  float Ignored;
  for (int I = 0; I < 3; ++I)
    if (!NumberAt(P, End, Ignored)) return nullptr;
  return LineEnd(P, End);
}

// One number of a corner, of one to nine digits, that names a line above;
// as a position in its list, from 0.
inline bool PlainIndex(const char*& P, const char* End, std::uint32_t Defined, std::int32_t& Index) {
  const bool Negative = P != End && *P == '-';
  const char* Digit = P + Negative;
  std::int32_t Value = 0;
  int Digits = 0;
  const auto IsDigit = [End](const char* At) { return At != End && *At >= '0' && *At <= '9'; };
  for (; IsDigit(Digit) && Digits < 9; ++Digit, ++Digits) Value = 10 * Value + (*Digit - '0');
  if (Digits == 0 || IsDigit(Digit) || Value == 0 || static_cast<std::uint32_t>(Value) > Defined) return false;
  Index = Negative ? static_cast<std::int32_t>(Defined) - Value : Value - 1;
  P = Digit;
  return true;
}

// How many lines of each kind stand above a line: what its corners may name.
struct TDefined {
  std::uint32_t Positions = 0, Textures = 0, Normals = 0;
};

// The corners of a face line, each given to Take as it is read; null, as
// soon as one is not plain, when ReadLine is to read the line (Take's
// corners then count for nothing). The caller checks their count.
template <class Taker>
const char* PlainCorners(const char* P, const char* End, const TDefined& Defined, const Taker& Take) {
  const char* Next = nullptr;
  while (!(Next = LineEnd(P, End))) {
    P = SkipBlanks(P, End);
    TObjCorner Corner;
    std::int32_t Normal;
    bool Plain = PlainIndex(P, End, Defined.Positions, Corner.Position);
    if (Plain && P != End && *P == '/') {
      ++P;
      if (P == End || *P != '/') Plain = PlainIndex(P, End, Defined.Textures, Corner.Texture);
      if (Plain && P != End && *P == '/') Plain = PlainIndex(++P, End, Defined.Normals, Normal);
    }
    if (!Plain || (P != End && !IsBlank(*P) && *P != '\n')) return nullptr;
    Take(Corner);
  }
  return Next;
}

// The plain statement of a line that starts at P, after its blanks.
enum class TPlainKind { Position, Texture, Normal, Face, Other };

TPlainKind PlainKindAt(const char*& P, const char* End) {
  if (End - P < 2) return TPlainKind::Other;
  if (P[0] == 'v' && IsBlank(P[1])) return P += 1, TPlainKind::Position;
  if (P[0] == 'f' && IsBlank(P[1])) return P += 1, TPlainKind::Face;
  if (End - P < 3 || P[0] != 'v' || !IsBlank(P[2])) return TPlainKind::Other;
  if (P[1] == 't') return P += 2, TPlainKind::Texture;
  if (P[1] == 'n') return P += 2, TPlainKind::Normal;
  return TPlainKind::Other;
}

// --- Reading in pieces. A large text is cut at line starts into pieces
// read on the executor's threads in two passes: the first counts each
// piece's lines and the lines of each kind, so that every piece knows the
// line it starts at and how many lines of each kind stand above it; the
// second reads each piece into its own stretch of lists made in their
// final sizes. Only plain lines, comments, blank lines, "o" and "g" lines
// and the statements passed over in silence are read so: a piece with any
// other line (one that ReadLine must read, to take it or to fail with its
// message) sends the whole text to the line-by-line read, as does a text
// whose lists would come near the memory budget. So the document, and
// every failure, are those of the line-by-line read.

// What the start of a part claims at its line: the two objects MakeObjects
// may make of it (the list of every part, and the list kept), and its name.
std::int64_t PartStartClaim(std::string_view Name) {
  return 2 * (static_cast<std::int64_t>(sizeof(TObjObject)) + NameHeapBytes(Name.size())) + NameHeapBytes(Name.size());
}

// What a piece holds, or what stands above it.
struct TPieceCounts {
  std::uint32_t Lines = 0, Positions = 0, Textures = 0, Normals = 0, Faces = 0, Corners = 0;
  std::uint32_t Objects = 0, Groups = 0;  // "o" and "g" lines
  std::int64_t PartBytes = 0;             // what their parts claim (PartStartClaim)

  TPieceCounts& operator+=(const TPieceCounts& More) {
    Lines += More.Lines, Positions += More.Positions, Textures += More.Textures, Normals += More.Normals;
    Faces += More.Faces, Corners += More.Corners, Objects += More.Objects, Groups += More.Groups;
    PartBytes += More.PartBytes;
    return *this;
  }
  bool operator==(const TPieceCounts&) const = default;
};

// The kind of a line that is neither of vertex data nor a face, from its
// first word: what a piece may hold of it.
enum class TOtherLine { Nothing, Part, Serial };

TOtherLine OtherLineAt(std::string_view Line, std::string_view& Keyword, std::string_view& Name) {
  TWords Words(Line);
  Keyword = Words.Next();
  if (Keyword.empty()) return TOtherLine::Nothing;
  if (!IsKeyword(Keyword)) return TOtherLine::Serial;
  switch (StatementOf(Keyword)) {
    case TStatement::Ignored: return TOtherLine::Nothing;
    case TStatement::Object:
    case TStatement::Group: Name = Words.Rest(); return TOtherLine::Part;
    default: return TOtherLine::Serial;
  }
}

// The line from Line to its "\n" (or the text's end), without it.
std::string_view LineText(const char* Line, const char* Next) {
  const bool Broken = Next != Line && Next[-1] == '\n';
  return {Line, static_cast<std::size_t>(Next - Line) - (Broken ? 1 : 0)};
}

// The first pass over a piece: its counts, or null when a line of it is
// for the line-by-line read.
std::optional<TPieceCounts> CountPiece(const char* Begin, const char* End) {
  TPieceCounts Counts;
  for (const char* Line = Begin; Line < End;) {
    ++Counts.Lines;
    const char* P = SkipBlanks(Line, End);
    switch (PlainKindAt(P, End)) {
      case TPlainKind::Position: ++Counts.Positions; break;
      case TPlainKind::Texture: ++Counts.Textures; break;
      case TPlainKind::Normal: ++Counts.Normals; break;
      case TPlainKind::Face:
        ++Counts.Faces;
        for (P = SkipBlanks(P, End); P != End && *P != '\n' && *P != '#'; P = SkipBlanks(P, End)) {
          ++Counts.Corners;
          while (P != End && !IsBlank(*P) && *P != '\n') ++P;
        }
        break;
      case TPlainKind::Other: {
        std::string_view Keyword, Name;
        const TOtherLine Kind = OtherLineAt(LineText(Line, NextLine(Line, End)), Keyword, Name);
        if (Kind == TOtherLine::Serial) return std::nullopt;
        if (Kind == TOtherLine::Part) {
          ++(StatementOf(Keyword) == TStatement::Object ? Counts.Objects : Counts.Groups);
          Counts.PartBytes += PartStartClaim(Name);
        }
        break;
      }
    }
    Line = NextLine(P, End);
  }
  return Counts;
}

// An "o" or "g" line of a piece, with the lists' lengths there.
struct TPieceStart {
  bool Object = false;
  std::string_view Keyword, Name;
  std::uint32_t Line = 0;
  std::uint32_t Positions = 0, Textures = 0, Faces = 0;
};

// The second pass over a piece: its lines read into Document's lists, from
// the places Above gives on; false when a line is for the line-by-line
// read, or the piece does not hold what the first pass counted (Own).
bool ReadPiece(const char* Begin, const char* End, const TPieceCounts& Above, const TPieceCounts& Own,
               TObjDocument& Document, std::vector<TPieceStart>& Starts) {
  TPieceCounts At = Above, Last = Above;
  Last += Own;
  for (const char* Line = Begin; Line < End;) {
    const std::uint32_t Number = ++At.Lines;
    const char* P = SkipBlanks(Line, End);
    const char* Next = nullptr;
    switch (PlainKindAt(P, End)) {
      case TPlainKind::Position:
        if (At.Positions == Last.Positions) return false;
        Next = PlainPosition(P, End, Document.Positions[At.Positions]);
        Document.PositionLines[At.Positions++] = Number;
        break;
      case TPlainKind::Texture:
        if (At.Textures == Last.Textures) return false;
        Next = PlainTexture(P, End, Document.Textures[At.Textures++]);
        break;
      case TPlainKind::Normal:
        Next = PlainNormal(P, End);
        ++At.Normals;
        break;
      case TPlainKind::Face: {
        const std::uint32_t First = At.Corners;
        bool Room = true;
        Next = PlainCorners(P, End, {At.Positions, At.Textures, At.Normals}, [&](const TObjCorner& Corner) {
          if (At.Corners == Last.Corners) Room = false;
          else Document.Corners[At.Corners++] = Corner;
        });
        if (!Room || At.Corners - First < 3 || At.Faces == Last.Faces) return false;
        Document.Faces[At.Faces++] = {First, At.Corners - First, Number};
        break;
      }
      case TPlainKind::Other: {
        Next = NextLine(Line, End);
        TPieceStart Start;
        const TOtherLine Kind = OtherLineAt(LineText(Line, Next), Start.Keyword, Start.Name);
        if (Kind == TOtherLine::Serial) return false;
        if (Kind == TOtherLine::Part) {
          Start.Object = StatementOf(Start.Keyword) == TStatement::Object;
          ++(Start.Object ? At.Objects : At.Groups);
          At.PartBytes += PartStartClaim(Start.Name);
          Start.Line = Number, Start.Positions = At.Positions, Start.Textures = At.Textures, Start.Faces = At.Faces;
          Starts.push_back(Start);
        }
        break;
      }
    }
    if (!Next) return false;
    Line = Next;
  }
  return At == Last;
}

// Where the pieces of Text start, each at a line's start, about Bytes
// apart; the text's end closes the last.
std::vector<const char*> PieceStarts(std::string_view Text, std::size_t Bytes) {
  const char* End = Text.data() + Text.size();
  std::vector<const char*> Starts{Text.data()};
  for (std::size_t Cut = Bytes; Cut < Text.size(); Cut += Bytes) {
    const char* Start = NextLine(Text.data() + Cut, End);
    if (Start == End) break;
    Starts.push_back(Start);
    Cut = static_cast<std::size_t>(Start - Text.data());
  }
  Starts.push_back(End);
  return Starts;
}

// Text shorter than this is read line by line: pieces would gain nothing.
constexpr std::size_t kPieceBytes = 256 * 1024;

class TObjReader {
 public:
  TObjReader(std::string_view Text, TObjScan Scan)
      : Text_(Text),
        Scan_(Scan),
        MemoryBytesLeft_(kObjRecordBytesPerTextByte * static_cast<std::int64_t>(Text.size()) + kObjMemoryAllowance) {}

  TObjDocument Read(TExecutor& Executor) {
    PassOverMark();
    if (Scan_ != TObjScan::Fast || !ReadInPieces(Executor)) ReadLines();
    MakeObjects();
    return std::move(Document_);
  }

  std::optional<TObjDocument> ReadPiecesOnly(TExecutor& Executor) {
    PassOverMark();
    if (!ReadInPieces(Executor)) return std::nullopt;
    MakeObjects();
    return std::move(Document_);
  }

 private:
  void PassOverMark() {
    if (Text_.substr(0, 3) == "\xEF\xBB\xBF") Text_.remove_prefix(3);
    if (Text_.substr(0, 2) == "\xFF\xFE" || Text_.substr(0, 2) == "\xFE\xFF")
      throw TObjLineError(1, "the text is UTF-16, but OBJ text is read as UTF-8");
  }

  void ReadLines() {
    const char* End = Text_.data() + Text_.size();
    for (const char* Line = Text_.data(); Line < End;) {
      ++Line_;
      const char* Next = Scan_ == TObjScan::Fast ? ReadPlainLine(Line, End) : nullptr;
      if (!Next) {
        const void* Found = std::memchr(Line, '\n', static_cast<std::size_t>(End - Line));
        const char* Stop = Found ? static_cast<const char*>(Found) : End;
        ReadLine({Line, static_cast<std::size_t>(Stop - Line)});
        Next = Stop == End ? End : Stop + 1;
      }
      Line = Next;
    }
  }

  // --- Reading in pieces (see TPieceCounts): false, with nothing read,
  // when the text is for the line-by-line read.
  bool ReadInPieces(TExecutor& Executor) {
    // Pieces cost a first pass over the text: worth it only where two
    // workers or more may share them.
    if (Executor.Workers() < 2 || Text_.size() < 2 * kPieceBytes) return false;
    const std::vector<const char*> Starts =
        PieceStarts(Text_, std::max(kPieceBytes, Text_.size() / (4 * std::size_t{Executor.Threads()}) + 1));
    const std::size_t Pieces = Starts.size() - 1;
    std::vector<std::optional<TPieceCounts>> Counts(Pieces);
    Executor.ParallelFor(Pieces, [&](std::size_t I) { Counts[I] = CountPiece(Starts[I], Starts[I + 1]); });
    std::vector<TPieceCounts> Above(Pieces + 1);
    for (std::size_t I = 0; I < Pieces; ++I) {
      if (!Counts[I]) return false;
      Above[I + 1] = Above[I];
      Above[I + 1] += *Counts[I];
    }
    const TPieceCounts& Total = Above[Pieces];
    if (Claims(Total) > MemoryBytesLeft_) return false;
    Document_.Positions.resize(Total.Positions);
    Document_.PositionLines.resize(Total.Positions);
    Document_.Textures.resize(Total.Textures);
    Document_.Corners.resize(Total.Corners);
    Document_.Faces.resize(Total.Faces);
    std::vector<std::vector<TPieceStart>> PartStarts(Pieces);
    std::vector<char> Read(Pieces);
    Executor.ParallelFor(Pieces, [&](std::size_t I) {
      PartStarts[I].reserve(Counts[I]->Objects + Counts[I]->Groups);
      Read[I] = ReadPiece(Starts[I], Starts[I + 1], Above[I], *Counts[I], Document_, PartStarts[I]);
    });
    if (std::count(Read.begin(), Read.end(), 0) > 0) {
      Document_ = TObjDocument();
      return false;
    }
    Document_.NormalCount = Total.Normals;
    for (const std::vector<TPieceStart>& Piece : PartStarts)
      for (const TPieceStart& Start : Piece) {
        Line_ = Start.Line;
        AddPartStart(Start.Object ? ObjectStarts_ : GroupStarts_, Start.Keyword, Start.Name,
                     {Start.Positions, Start.Textures, Start.Faces});
      }
    Line_ = Total.Lines;
    return true;
  }

  // The claims of the line-by-line read can be told from the lists'
  // lengths alone: each list doubles from 16 elements, and holds its block
  // before the last while it moves into the last. What it claims at most,
  // each list's last block and the largest of those before, bounds every
  // claim along the way; when that is within the budget, the line-by-line
  // read never comes near it, and the pieces may be read instead.
  static std::int64_t Block(std::uint64_t Elements, std::int64_t Element) {
    if (Elements == 0) return 0;
    std::int64_t Capacity = 16;
    while (static_cast<std::uint64_t>(Capacity) < Elements) Capacity *= 2;
    return Capacity * Element + kObjAllocationOverhead;
  }

  static std::int64_t Claims(const TPieceCounts& Total) {
    const std::int64_t Blocks[] = {Block(Total.Positions, sizeof(std::array<float, 3>)),
                                   Block(Total.Positions, sizeof(std::uint32_t)),
                                   Block(Total.Textures, sizeof(std::array<float, 2>)),
                                   Block(Total.Corners, sizeof(TObjCorner)),
                                   Block(Total.Faces, sizeof(TObjFace)),
                                   Block(Total.Objects, sizeof(TPartStart)),
                                   Block(Total.Groups, sizeof(TPartStart))};
    std::int64_t Sum = Total.PartBytes, Largest = 0;
    for (const std::int64_t Last : Blocks) Sum += Last, Largest = std::max(Largest, Last);
    return Sum + Largest / 2 + kObjAllocationOverhead;
  }

  [[noreturn]] void Fail(const std::string& Detail) const { throw TObjLineError(Line_, Detail); }

  // --- The memory budget (obj/ObjDocument.h): every list and record the
  // read keeps is claimed from it, so that no file, however its lines are
  // made, costs much more than itself. A file of lines of two or three
  // bytes that each keep tens is refused at the line that reaches beyond.

  [[noreturn]] void FailBeyondMemory(std::string_view Keyword) const {
    Fail("the " + Quoted(Keyword) + " line asks for more memory than a file of this size could need (its text has " +
         std::to_string(Text_.size()) + " bytes)");
  }

  void ClaimBytes(std::int64_t Bytes, std::string_view Keyword) {
    if (Bytes > MemoryBytesLeft_) FailBeyondMemory(Keyword);
    MemoryBytesLeft_ -= Bytes;
  }

  // Room in List for one more element. A list doubles, as vectors do (each
  // step of growth leaves a block behind that the heap may keep), or grows
  // by what the budget has left when that is less; the new block is
  // claimed whole while the old one is still held (both are, while the
  // elements move), and the old one's claim is given back after.
  template <class T>
  void MakeRoom(std::vector<T>& List, std::string_view Keyword) {
    if (List.size() < List.capacity()) [[likely]]
      return;
    Grow(List, Keyword);
  }

  template <class T>
  void Grow(std::vector<T>& List, std::string_view Keyword) {
    constexpr std::int64_t kElement = sizeof(T);
    const auto Old = static_cast<std::int64_t>(List.capacity());
    const std::int64_t Most = (MemoryBytesLeft_ - kObjAllocationOverhead) / kElement;
    const std::int64_t Wanted = std::min(std::max<std::int64_t>(2 * Old, 16), Most);
    if (Wanted <= Old) FailBeyondMemory(Keyword);
    ClaimBytes(Wanted * kElement + kObjAllocationOverhead, Keyword);
    List.reserve(static_cast<std::size_t>(Wanted));
    if (Old > 0) MemoryBytesLeft_ += Old * kElement + kObjAllocationOverhead;
  }

  template <class T>
  void Append(std::vector<T>& List, const T& Element, std::string_view Keyword) {
    MakeRoom(List, Keyword);
    List.push_back(Element);
  }

  void AppendPosition(const std::array<float, 3>& Position) {
    Append(Document_.Positions, Position, "v");
    Append(Document_.PositionLines, Line_, "v");
  }

  // --- The plain lines (see PlainKindAt), read into the lists as they
  // come.

  // Where the line starting at Line ends (after its "\n"), once it is read;
  // null when ReadLine is to read it.
  const char* ReadPlainLine(const char* Line, const char* End) {
    const char* P = SkipBlanks(Line, End);
    switch (PlainKindAt(P, End)) {
      case TPlainKind::Position: {
        std::array<float, 3> Position;
        const char* Next = PlainPosition(P, End, Position);
        if (Next) AppendPosition(Position);
        return Next;
      }
      case TPlainKind::Texture: {
        std::array<float, 2> Texture;
        const char* Next = PlainTexture(P, End, Texture);
        if (Next) Append(Document_.Textures, Texture, "vt");
        return Next;
      }
      case TPlainKind::Normal: {
        const char* Next = PlainNormal(P, End);
        if (Next) ++Document_.NormalCount;
        return Next;
      }
      case TPlainKind::Face: return PlainFace(P, End);
      case TPlainKind::Other: break;
    }
    return nullptr;
  }

  TDefined Defined() const {
    return {static_cast<std::uint32_t>(Document_.Positions.size()),
            static_cast<std::uint32_t>(Document_.Textures.size()), Document_.NormalCount};
  }

  const char* PlainFace(const char* P, const char* End) {
    const std::size_t First = Document_.Corners.size();
    const char* Next =
        PlainCorners(P, End, Defined(), [this](const TObjCorner& Corner) { Append(Document_.Corners, Corner, "f"); });
    const auto Count = static_cast<std::uint32_t>(Document_.Corners.size() - First);
    if (!Next || Count < 3) {
      Document_.Corners.resize(First);  // ReadLine reads the face anew
      return nullptr;
    }
    Append(Document_.Faces, TObjFace{static_cast<std::uint32_t>(First), Count, Line_}, "f");
    return Next;
  }

  void ReadLine(std::string_view Line) {
    TWords Words(Line);
    const std::string_view Keyword = Words.Next();
    if (Keyword.empty()) return;
    if (!IsKeyword(Keyword)) Fail(Quoted(Keyword) + " is not an OBJ statement");
    switch (StatementOf(Keyword)) {
      case TStatement::Position: return ReadPosition(Words);
      case TStatement::Texture: return ReadTexture(Words);
      case TStatement::Normal: return ReadNormal(Words);
      case TStatement::Face: return ReadFace(Words);
      case TStatement::Object: return StartPart(ObjectStarts_, Keyword, Words);
      case TStatement::Group: return StartPart(GroupStarts_, Keyword, Words);
      case TStatement::Ignored: return;
      case TStatement::Noted:
      case TStatement::Unknown: return Note(Keyword);
      case TStatement::FreeForm:
        Fail("free-form geometry (" + Quoted(Keyword) + ") cannot become an XM mesh; only polygon faces can");
    }
  }

  // Found by a table, not a search of the list: a file of a million
  // different made-up statements would make the search quadratic.
  void Note(std::string_view Keyword) {
    const auto Found = PassedOverIndex_.find(Keyword);
    if (Found != PassedOverIndex_.end()) {
      ++Document_.PassedOver[Found->second].Count;
      return;
    }
    ClaimBytes(kTableEntryBytes + NameHeapBytes(Keyword.size()), Keyword);
    Append(Document_.PassedOver, TObjPassedOver{std::string(Keyword), Line_, 1}, Keyword);
    PassedOverIndex_.emplace(Keyword, Document_.PassedOver.size() - 1);
  }

  float Number(std::string_view Word) const {
    float Value = 0;
    Check(ReadObjFloat(Word, Value), Word);
    return Value;
  }

  void Check(TObjNumber Found, std::string_view Word) const {
    switch (Found) {
      case TObjNumber::Read: return;
      case TObjNumber::NotANumber: Fail(Quoted(Word) + " is not a number");
      case TObjNumber::NotFinite: Fail(Quoted(Word) + " is not a finite number");
      case TObjNumber::TooLarge: Fail(Quoted(Word) + " is beyond the range of a float");
    }
  }

  // The numbers of the line, at most Most (one more is counted, for the
  // message), read by Read.
  template <class Reader>
  std::size_t Numbers(TWords& Words, std::size_t Most, const Reader& Read) const {
    std::size_t Count = 0;
    for (std::string_view Word = Words.Next(); !Word.empty(); Word = Words.Next()) {
      if (Count < Most) Read(Count, Word);
      ++Count;
    }
    return Count;
  }

  void ReadPosition(TWords& Words) {
    std::array<float, 3> Position{};
    // x y z, then a weight or a colour that XM has no place for.
    const std::size_t Count = Numbers(Words, 7, [&](std::size_t I, std::string_view Word) {
      const float Value = Number(Word);
      if (I < 3) Position[I] = Value;
    });
    if (Count != 3 && Count != 4 && Count != 6)
      Fail("a \"v\" line has 3 coordinates, 4 with a weight or 6 with a colour, not " + std::to_string(Count));
    AppendPosition(Position);
  }

  void ReadTexture(TWords& Words) {
    std::array<float, 2> Texture{0, 1};  // a missing V is 0 in OBJ's terms: 1 in XM's
    const std::size_t Count = Numbers(Words, 3, [&](std::size_t I, std::string_view Word) {
      if (I == 1) {
        Check(ReadTextureV(Word, Texture[1]), Word);
      } else {
        const float Value = Number(Word);
        if (I == 0) Texture[0] = Value;
      }
    });
    if (Count < 1 || Count > 3) Fail("a \"vt\" line has 1 to 3 numbers, not " + std::to_string(Count));
    Append(Document_.Textures, Texture, "vt");
  }

  void ReadNormal(TWords& Words) {
    const std::size_t Count = Numbers(Words, 3, [&](std::size_t, std::string_view Word) { Number(Word); });
    if (Count != 3) Fail("a \"vn\" line has 3 numbers, not " + std::to_string(Count));
    ++Document_.NormalCount;
  }

  // One number of a corner, checked to be of the form already: from 1 up,
  // or from -1 back from the last line defined above; as a position in the
  // list, from 0.
  std::int32_t Resolve(std::string_view Digits, std::string_view Corner, TListKind Kind) const {
    const bool Negative = Digits.front() == '-';
    std::int64_t Value = 0;
    for (char C : Digits.substr(Negative ? 1 : 0))
      if (Value < (std::int64_t{1} << 40)) Value = 10 * Value + (C - '0');
    if (Value == 0)
      Fail("corner " + Quoted(Corner) + " names " + Kind.Noun + " 0, but OBJ counts from 1 (and back from -1)");
    const std::int64_t Index = Negative ? std::int64_t{Kind.Defined} - Value : Value - 1;
    if (Index < 0 || Index >= std::int64_t{Kind.Defined})
      Fail("corner " + Quoted(Corner) + " names " + Kind.Noun + " " + std::string(Digits) +
           ", but the lines above it define " + std::to_string(Kind.Defined));
    return static_cast<std::int32_t>(Index);
  }

  static bool IsIndex(std::string_view Digits) {
    if (!Digits.empty() && Digits.front() == '-') Digits.remove_prefix(1);
    if (Digits.empty()) return false;
    for (char C : Digits)
      if (C < '0' || C > '9') return false;
    return true;
  }

  // "v", "v/vt", "v//vn" or "v/vt/vn": the form checked whole before any
  // number is looked up.
  TObjCorner ReadCorner(std::string_view Corner) const {
    std::string_view Parts[3];
    std::size_t Count = 0;
    for (std::string_view Rest = Corner;;) {
      const std::size_t Slash = Rest.find('/');
      if (Count == 3) FailForm(Corner);
      Parts[Count++] = Rest.substr(0, Slash);
      if (Slash == std::string_view::npos) break;
      Rest.remove_prefix(Slash + 1);
    }
    const bool HasTexture = Count >= 2 && !(Count == 3 && Parts[1].empty());
    if (!IsIndex(Parts[0]) || (HasTexture && !IsIndex(Parts[1])) || (Count == 3 && !IsIndex(Parts[2])))
      FailForm(Corner);
    TObjCorner Read;
    Read.Position = Resolve(Parts[0], Corner, {"vertex", static_cast<std::uint32_t>(Document_.Positions.size())});
    if (HasTexture)
      Read.Texture =
          Resolve(Parts[1], Corner, {"texture coordinate", static_cast<std::uint32_t>(Document_.Textures.size())});
    if (Count == 3) Resolve(Parts[2], Corner, {"normal", Document_.NormalCount});
    return Read;
  }

  [[noreturn]] void FailForm(std::string_view Corner) const {
    Fail("corner " + Quoted(Corner) + " is not of the form v, v/vt, v//vn or v/vt/vn");
  }

  void ReadFace(TWords& Words) {
    TObjFace Face;
    Face.FirstCorner = static_cast<std::uint32_t>(Document_.Corners.size());
    Face.Line = Line_;
    for (std::string_view Word = Words.Next(); !Word.empty(); Word = Words.Next())
      Append(Document_.Corners, ReadCorner(Word), "f");
    Face.CornerCount = static_cast<std::uint32_t>(Document_.Corners.size() - Face.FirstCorner);
    if (Face.CornerCount < 3) Fail("a face has at least 3 corners, not " + std::to_string(Face.CornerCount));
    Append(Document_.Faces, Face, "f");
  }

  // A part's start, and the two objects MakeObjects may make of it (the
  // list of every part, and the list kept), claimed at its line.
  void StartPart(std::vector<TPartStart>& Starts, std::string_view Keyword, TWords& Words) {
    AddPartStart(Starts, Keyword, Words.Rest(),
                 {static_cast<std::uint32_t>(Document_.Positions.size()),
                  static_cast<std::uint32_t>(Document_.Textures.size()),
                  static_cast<std::uint32_t>(Document_.Faces.size())});
  }

  // The lengths of the lists at a part's start.
  struct TListLengths {
    std::uint32_t Positions, Textures, Faces;
  };

  void AddPartStart(std::vector<TPartStart>& Starts, std::string_view Keyword, std::string_view Name,
                    const TListLengths& Lengths) {
    ClaimBytes(PartStartClaim(Name), Keyword);
    MakeRoom(Starts, Keyword);
    Starts.push_back({std::string(Name), Line_, Lengths.Positions, Lengths.Textures, Lengths.Faces});
  }

  // The parts of the file, the one before the first start included, with
  // the ranges of the lines in each.
  std::vector<TObjObject> Parts(const std::vector<TPartStart>& Starts) const {
    std::vector<TObjObject> All;
    All.reserve(Starts.size() + 1);
    TPartStart Before;
    for (std::size_t I = 0; I <= Starts.size(); ++I) {
      const TPartStart& From = I == 0 ? Before : Starts[I - 1];
      TObjObject Part;
      Part.Name = From.Name;
      Part.Line = From.Line;
      Part.Positions = {From.Positions, I < Starts.size() ? Starts[I].Positions
                                                          : static_cast<std::uint32_t>(Document_.Positions.size())};
      Part.Textures = {From.Textures, I < Starts.size() ? Starts[I].Textures
                                                        : static_cast<std::uint32_t>(Document_.Textures.size())};
      Part.Faces = {From.Faces, I < Starts.size() ? Starts[I].Faces
                                                  : static_cast<std::uint32_t>(Document_.Faces.size())};
      All.push_back(std::move(Part));
    }
    return All;
  }

  void MakeObjects() {
    Document_.ObjectsByName = !ObjectStarts_.empty();
    std::vector<TObjObject> All = Parts(Document_.ObjectsByName ? ObjectStarts_ : GroupStarts_);
    const auto Keep = [&All](auto Counts) {
      std::vector<TObjObject> Kept;
      Kept.reserve(static_cast<std::size_t>(std::count_if(All.begin(), All.end(), Counts)));
      for (TObjObject& Part : All)
        if (Counts(Part)) Kept.push_back(Part);
      return Kept;
    };
    Document_.Objects = Keep([](const TObjObject& Part) { return Part.Faces.Size() > 0; });
    if (Document_.Objects.empty())
      Document_.Objects = Keep([](const TObjObject& Part) { return Part.Positions.Size() > 0; });
    if (Document_.Objects.empty()) Document_.Objects = Keep([](const TObjObject& Part) { return Part.Line > 0; });
  }

  // What one entry of the table of passed-over statements takes: its node,
  // and its share of the table's buckets.
  static constexpr std::int64_t kTableEntryBytes = 64;

  std::string_view Text_;
  TObjScan Scan_;
  std::uint32_t Line_ = 0;
  std::int64_t MemoryBytesLeft_;
  TObjDocument Document_;
  std::vector<TPartStart> ObjectStarts_, GroupStarts_;
  std::unordered_map<std::string_view, std::size_t> PassedOverIndex_;
};

}  // namespace

TObjDocument ReadObjText(std::string_view Text, TObjScan Scan, TExecutor& Executor) {
  try {
    return TObjReader(Text, Scan).Read(Executor);
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
}

std::optional<TObjDocument> ReadObjTextInPieces(std::string_view Text, TExecutor& Executor) {
  try {
    return TObjReader(Text, TObjScan::Fast).ReadPiecesOnly(Executor);
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
}

TObjDocument LoadObjFile(const std::string& Path, TExecutor& Executor, TReadProgress* Progress) {
  TProgressVisitor Visitor(nullptr, Progress);
  // A stream (a FIFO, a device) is read up to the limit, then refused.
  const TFileContents Contents(Path, kLargestText, kLargestText, &Visitor, Executor);
  if (Contents.Exceeded()) {
    const std::uint64_t Size = Contents.ExceededSize();
    throw Error("The file \"" + AbsolutePath(Path) + "\" holds " +
                (Size > 0 ? std::to_string(Size) : "more than " + std::to_string(kLargestText)) +
                " bytes of OBJ text; at most " + std::to_string(kLargestText) + " can be read");
  }
  return ReadObjText(Contents.View(), TObjScan::Fast, Executor);
}

}  // namespace meshferry
