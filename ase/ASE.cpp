#include "ase/ASE.h"

#include <algorithm>
#include <array>

#include "ase/BlockReader.h"
#include "platform/Error.h"

namespace meshferry {

namespace {

constexpr std::array<TKeywordAction<TASEGroup>, 1> kGroupKeywords{{
    {"*GEOMOBJECT", [](TASEGroup& Group, TTokenStream& Stream) { AppendAndParse(Group.GeomObjects, Stream); }},
}};

// The top level is a plain run of tokens, not a block: it has no braces of
// its own and does not look at Level, so a top-level keyword inside an
// unrecognised block is acted on, and the text may end inside such a block.
constexpr std::array<TKeywordAction<TASEFile>, 6> kTopLevelKeywords{{
    {"*3DSMAX_ASCIIEXPORT",
     [](TASEFile& File, TTokenStream& Stream) { PlaceAndParse(File.Header, Stream, "value"); }},
    {"*COMMENT", [](TASEFile& File, TTokenStream& Stream) { AppendAndParse(File.Comments, Stream, "value"); }},
    {"*SCENE", [](TASEFile& File, TTokenStream& Stream) { PlaceAndParse(File.Scene, Stream); }},
    {"*MATERIAL_LIST", [](TASEFile& File, TTokenStream& Stream) { PlaceAndParse(File.MaterialList, Stream); }},
    {"*GEOMOBJECT", [](TASEFile& File, TTokenStream& Stream) { AppendAndParse(File.GeomObjects, Stream); }},
    {"*GROUP", [](TASEFile& File, TTokenStream& Stream) { AppendAndParse(File.Groups, Stream); }},
}};

std::size_t GeomObjectsInGroups(const TASEFile& File) {
  std::size_t Count = 0;
  for (const auto& Group : File.Groups) Count += Group->GeomObjects.size();
  return Count;
}

// How often Keyword stands as a token of Stream's text, in any letter case.
std::size_t CountKeywordTokens(const TTokenStream& Stream, std::string_view Keyword) {
  const std::string_view Text = Stream.Text();
  std::size_t Count = 0;
  std::size_t At = 0;
  while (At < Text.size()) {
    while (At < Text.size() && IsDefaultSeparator(Text[At])) ++At;
    const std::size_t Start = At;
    while (At < Text.size() && !IsDefaultSeparator(Text[At])) ++At;
    if (IsKeyword(Text.substr(Start, At - Start), Keyword)) ++Count;
  }
  return Count;
}

// Nothing parsed into it yet.
bool IsEmpty(const TASEFile& File) {
  return !File.Header && File.Comments.empty() && !File.Scene && !File.MaterialList && File.GeomObjects.empty() &&
         File.Groups.empty() && File.PassedOverGeomObjects == 0;
}

std::string Counted(std::size_t Count, const char* One, const char* Many) {
  return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

}  // namespace

std::string WhereGeomObjectsAre(const TASEFile& File) {
  const std::size_t InGroups = GeomObjectsInGroups(File);
  const std::size_t PassedOver = File.PassedOverGeomObjects;
  if (InGroups == 0 && PassedOver == 0) return "it has no *GEOMOBJECT block";
  std::string Where;
  if (InGroups > 0) {
    Where = "its " + std::to_string(InGroups) +
            " geometry object(s) are all inside groups; choose one with --object NAME or N, or write them all "
            "with --merge";
  }
  if (PassedOver > 0) {
    Where += Where.empty() ? "its " : "; and ";
    Where += Counted(PassedOver, "*GEOMOBJECT block stands", "*GEOMOBJECT blocks stand") +
             " inside other blocks (such as *SCENE) where no object is read";
  }
  return Where;
}

void TASEHeader::Parse(TTokenStream& Stream) { Version = ReadWord(Stream); }

void TASEComment::Parse(TTokenStream& Stream) {
  const std::string_view First = Stream.NextToken();
  if (First.empty() || First.front() != '"')
    throw Error("Comment not in quotes? (Last token: \"" + QuotedToken(First) + "\")");
  Text = FinishQuotedText(Stream, First);
}

void TASEGroup::Parse(TTokenStream& Stream) {
  Name = ReadQuotedText(Stream);
  ReadBlock(Stream, *this, kGroupKeywords);
}

void TASEFile::LoadFromFile(const std::string& FileName, const TReadOptions& Options, const TReadLimits& Limits) {
  if (IsEmpty(*this) && LoadFromMapping(FileName, Options, Limits)) return;
  TTokenStream Stream(FileName, Options, Limits);
  Parse(Stream);
}

bool TASEFile::LoadFromMapping(const std::string& FileName, const TReadOptions& Options, const TReadLimits& Limits) {
  const std::unique_ptr<TTokenStream> Stream = TTokenStream::OverMappedFile(FileName, Options, Limits);
  if (!Stream) return false;
  // Parsed aside, so that a file that changed meanwhile leaves nothing here.
  TASEFile Parsed;
  try {
    Parsed.Parse(*Stream);
  } catch (...) {
    if (!Stream->TextUnchanged()) return false;
    *this = std::move(Parsed);
    throw;
  }
  if (!Stream->TextUnchanged()) return false;
  *this = std::move(Parsed);
  return true;
}

void TASEFile::LoadFromBytes(std::string_view Bytes, const TReadOptions& Options, const TReadLimits& Limits) {
  TTokenStream Stream = TTokenStream::OverBytes(Bytes, Options, Limits);
  Parse(Stream);
}

void TASEFile::Parse(TTokenStream& Stream) {
  Encoding = Stream.Encoding();
  try {
    for (std::string_view Token = Stream.NextToken(); !Token.empty(); Token = Stream.NextToken()) {
      if (const TKeywordAction<TASEFile>* Action = FindKeyword<TASEFile>(kTopLevelKeywords, Token)) {
        Stream.NoteElement(Action->Keyword);
        Action->Act(*this, Stream);
      }
    }
  } catch (Error& Failure) {
    // Every failure of the parse arises at the token read last (the large
    // lists read ahead only what they take whole, and leave the stream
    // where it was otherwise), so its line is counted here, once, and not
    // kept up token by token.
    if (!Failure.Place().Known()) Failure.SetPlace(Stream.PlaceHere());
    throw;
  }
  if (GeomObjects.empty()) {
    const std::size_t Read = GeomObjectsInGroups(*this);
    const std::size_t Written = CountKeywordTokens(Stream, "*GEOMOBJECT");
    PassedOverGeomObjects = Written > Read ? Written - Read : 0;
  }
}

TASEGeomObject& TASEFile::GeomObject(std::ptrdiff_t Index) const {
  if (Index >= 0 && static_cast<std::size_t>(Index) < GeomObjects.size())
    return *GeomObjects[static_cast<std::size_t>(Index)];
  std::string Message = "The file has no geometry object at position " + std::to_string(Index);
  if (!GeomObjects.empty())
    Message += ": it has " + std::to_string(GeomObjects.size()) + " outside groups, counted from 0";
  else
    Message += ": " + WhereGeomObjectsAre(*this);
  throw Error(Message);
}

std::vector<TGeomObjectEntry> ListGeomObjects(const TASEFile& Document) {
  std::vector<TGeomObjectEntry> Entries;
  for (const auto& Object : Document.GeomObjects) Entries.push_back({0, Object.get(), nullptr});
  for (const auto& Group : Document.Groups)
    for (const auto& Object : Group->GeomObjects) Entries.push_back({0, Object.get(), Group.get()});
  std::stable_sort(Entries.begin(), Entries.end(), [](const TGeomObjectEntry& A, const TGeomObjectEntry& B) {
    return A.Object->TextPosition < B.Object->TextPosition;
  });
  for (std::size_t I = 0; I < Entries.size(); ++I) Entries[I].Number = I;
  return Entries;
}

}  // namespace meshferry
