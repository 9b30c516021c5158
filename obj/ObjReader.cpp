#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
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

class TObjReader {
 public:
  TObjReader(std::string_view Text, TObjScan Scan)
      : Text_(Text),
        Scan_(Scan),
        MemoryBytesLeft_(kObjRecordBytesPerTextByte * static_cast<std::int64_t>(Text.size()) + kObjMemoryAllowance) {}

  TObjDocument Read() {
    if (Text_.substr(0, 3) == "\xEF\xBB\xBF") Text_.remove_prefix(3);
    if (Text_.substr(0, 2) == "\xFF\xFE" || Text_.substr(0, 2) == "\xFE\xFF")
      throw TObjLineError(1, "the text is UTF-16, but OBJ text is read as UTF-8");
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
    MakeObjects();
    return std::move(Document_);
  }

 private:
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
    if (List.size() < List.capacity()) return;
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

  // --- The plain lines of vertex data and faces, read in one pass over
  // their bytes. Such a line is read here as the words of ReadLine would
  // read it; any line that is not plain (a number of another form, a
  // corner that names no line, a count that is wrong, another statement)
  // is left to ReadLine, which reads it anew, so that every message is
  // given in one place.

  // Where the line starting at Line ends (after its "\n"), once it is read;
  // null when ReadLine is to read it.
  const char* ReadPlainLine(const char* Line, const char* End) {
    const char* P = SkipBlanks(Line, End);
    if (End - P < 2) return nullptr;
    if (P[0] == 'v' && IsBlank(P[1])) return PlainPosition(P + 1, End);
    if (P[0] == 'f' && IsBlank(P[1])) return PlainFace(P + 1, End);
    if (End - P < 3 || P[0] != 'v' || !IsBlank(P[2])) return nullptr;
    if (P[1] == 't') return PlainTexture(P + 2, End);
    if (P[1] == 'n') return PlainNormal(P + 2, End);
    return nullptr;
  }

  static const char* SkipBlanks(const char* P, const char* End) {
    while (P != End && IsBlank(*P)) ++P;
    return P;
  }

  // After the last word: where the next line starts, or null when another
  // word stands at P.
  static const char* LineEnd(const char* P, const char* End) {
    P = SkipBlanks(P, End);
    if (P == End) return End;
    if (*P == '\n') return P + 1;
    if (*P != '#') return nullptr;
    const void* Found = std::memchr(P, '\n', static_cast<std::size_t>(End - P));
    return Found ? static_cast<const char*>(Found) + 1 : End;
  }

  // A finite number in the forms of ReadObjFloat, at P after blanks,
  // ended by a blank or the line's end; P moves past it.
  template <class Float>
  static bool PlainNumber(const char*& P, const char* End, Float& Value) {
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

  const char* PlainPosition(const char* P, const char* End) {
    std::array<float, 3> Position;
    for (float& Coordinate : Position)
      if (!PlainNumber(P, End, Coordinate)) return nullptr;
    // A weight, or a colour.
    for (int Count = 3;; ++Count) {
      if (const char* Next = LineEnd(P, End)) {
        if (Count != 3 && Count != 4 && Count != 6) return nullptr;
        AppendPosition(Position);
        return Next;
      }
      float Ignored;
      if (Count == 6 || !PlainNumber(P, End, Ignored)) return nullptr;
    }
  }

  const char* PlainTexture(const char* P, const char* End) {
    std::array<float, 2> Texture{0, 1};
    if (!PlainNumber(P, End, Texture[0])) return nullptr;
    const char* Next = LineEnd(P, End);
    if (!Next) {
      double Flipped;
      if (!PlainNumber(P, End, Flipped)) return nullptr;
      const double V = 1.0 - Flipped;
      if (std::fabs(V) > std::numeric_limits<float>::max()) return nullptr;
      Texture[1] = static_cast<float>(V);
      Next = LineEnd(P, End);
      float Depth;
      if (!Next && PlainNumber(P, End, Depth)) Next = LineEnd(P, End);
      if (!Next) return nullptr;
    }
    Append(Document_.Textures, Texture, "vt");
    return Next;
  }

  const char* PlainNormal(const char* P, const char* End) {
    float Ignored;
    for (int I = 0; I < 3; ++I)
      if (!PlainNumber(P, End, Ignored)) return nullptr;
    const char* Next = LineEnd(P, End);
    if (Next) ++Document_.NormalCount;
    return Next;
  }

  // One number of a corner, of one to nine digits, that names a line above;
  // as a position in its list, from 0.
  static bool PlainIndex(const char*& P, const char* End, std::uint32_t Defined, std::int32_t& Index) {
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

  const char* PlainFace(const char* P, const char* End) {
    const std::size_t First = Document_.Corners.size();
    const auto Positions = static_cast<std::uint32_t>(Document_.Positions.size());
    const auto Textures = static_cast<std::uint32_t>(Document_.Textures.size());
    const char* Next = nullptr;
    while (!(Next = LineEnd(P, End))) {
      P = SkipBlanks(P, End);
      TObjCorner Corner;
      std::int32_t Normal;
      bool Plain = PlainIndex(P, End, Positions, Corner.Position);
      if (Plain && P != End && *P == '/') {
        ++P;
        if (P == End || *P != '/') Plain = PlainIndex(P, End, Textures, Corner.Texture);
        if (Plain && P != End && *P == '/') Plain = PlainIndex(++P, End, Document_.NormalCount, Normal);
      }
      if (!Plain || (P != End && !IsBlank(*P) && *P != '\n')) {
        Document_.Corners.resize(First);  // ReadLine reads the face anew
        return nullptr;
      }
      Append(Document_.Corners, Corner, "f");
    }
    const auto Count = static_cast<std::uint32_t>(Document_.Corners.size() - First);
    if (Count < 3) {
      Document_.Corners.resize(First);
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
    const std::string_view Name = Words.Rest();
    ClaimBytes(2 * (static_cast<std::int64_t>(sizeof(TObjObject)) + NameHeapBytes(Name.size())) +
                   NameHeapBytes(Name.size()),
               Keyword);
    MakeRoom(Starts, Keyword);
    Starts.push_back({std::string(Name), Line_, static_cast<std::uint32_t>(Document_.Positions.size()),
                      static_cast<std::uint32_t>(Document_.Textures.size()),
                      static_cast<std::uint32_t>(Document_.Faces.size())});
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

TObjDocument ReadObjText(std::string_view Text, TObjScan Scan) {
  try {
    return TObjReader(Text, Scan).Read();
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
}

TObjDocument LoadObjFile(const std::string& Path, TExecutor& Executor) {
  // A stream (a FIFO, a device) is read up to the limit, then refused.
  const TFileContents Contents(Path, kLargestText, kLargestText, nullptr, Executor);
  if (Contents.Exceeded()) {
    const std::uint64_t Size = Contents.ExceededSize();
    throw Error("The file \"" + AbsolutePath(Path) + "\" holds " +
                (Size > 0 ? std::to_string(Size) : "more than " + std::to_string(kLargestText)) +
                " bytes of OBJ text; at most " + std::to_string(kLargestText) + " can be read");
  }
  return ReadObjText(Contents.View());
}

}  // namespace meshferry
