#pragma once
// The block reading rule that every ASE record follows, in one place, and the
// small readers of the values that stand after a keyword.
//
// A record describes its block by a table of keywords, each with the action
// that reads the keyword's values into the record. ReadBlock expects the "{",
// then compares every token at the start of an element with the table
// (ignoring letter case, first match wins) until the "}" that brings Level
// back to where it was. A token that matches nothing is passed over alone, so
// an unrecognised nested block is not skipped as a unit: its tokens meet the
// enclosing table like any others. Strict tables (the element lists of a
// mesh) raise their own message on any other token instead.

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ase/ASERecords.h"
#include "ase/TokenStream.h"
#include "numbers/NumberParse.h"
#include "platform/DynamicArray.h"

namespace meshferry {

template <class Target>
struct TKeywordAction {
  std::string_view Keyword;
  void (*Act)(Target&, TTokenStream&);
};

// Not deduced, so a std::array of actions converts to it.
template <class Target>
using TKeywordTable = std::type_identity_t<std::span<const TKeywordAction<Target>>>;

// Keywords differ in length far more often than in letters, so the length
// check spares most comparisons; and exporters write keywords in upper case,
// so an exact match is tried before the one that folds case.
inline bool IsKeyword(std::string_view Token, std::string_view Keyword) {
  if (Token.size() != Keyword.size()) return false;
  return std::memcmp(Token.data(), Keyword.data(), Token.size()) == 0 || EqualsIgnoreCase(Token, Keyword);
}

template <class Target>
const TKeywordAction<Target>* FindKeyword(TKeywordTable<Target> Table, std::string_view Token) {
  for (const TKeywordAction<Target>& Action : Table)
    if (IsKeyword(Token, Action.Keyword)) return &Action;
  return nullptr;
}

// "Can't deal with this! (Token: \"<Token>\")".
[[noreturn]] void RaiseCantDealWith(std::string_view Token);

// One block from its "{" to its "}": checks the brace, keeps the nesting
// depth, and judges the tokens that no keyword takes.
class TBlockScope {
 public:
  explicit TBlockScope(TTokenStream& Stream);
  ~TBlockScope() { Stream_.LeaveBlock(); }
  TBlockScope(const TBlockScope&) = delete;
  TBlockScope& operator=(const TBlockScope&) = delete;

  bool Inside() const { return Stream_.Level() > Start_; }
  // A token no keyword took. With a StrictPrefix every such token is an
  // error, the end of the text included; otherwise only the end of the text.
  void Unmatched(std::string_view Token, const char* StrictPrefix) const;
  // The loop is over: Level must be back where the block started.
  void Close() const;

 private:
  TTokenStream& Stream_;
  std::int32_t Start_;
};

template <class Target>
void ReadBlock(TTokenStream& Stream, Target& Into, TKeywordTable<Target> Table,
               const char* StrictPrefix = nullptr) {
  TBlockScope Block(Stream);
  for (std::string_view Token = Stream.NextToken(); Block.Inside(); Token = Stream.NextToken()) {
    if (const TKeywordAction<Target>* Action = FindKeyword<Target>(Table, Token)) {
      Stream.NoteElement(Action->Keyword);
      Action->Act(Into, Stream);
    } else {
      Block.Unmatched(Token, StrictPrefix);
    }
  }
  Block.Close();
}

// --- Values after a keyword, one token each unless said otherwise.

inline std::int32_t ReadInteger(TTokenStream& Stream) { return ParseInteger(Stream.NextToken()); }
inline float ReadSingle(TTokenStream& Stream) { return Stream.FloatReader().ReadSingle(Stream.NextToken()); }
// True unless the token is exactly "0".
inline bool ReadFlag(TTokenStream& Stream) { return Stream.NextToken() != "0"; }
// The token as it stands, quotes and letter case included; its memory is
// claimed as a value of the element noted last.
inline std::string ReadWord(TTokenStream& Stream) {
  const std::string_view Token = Stream.NextToken();
  Stream.ClaimRecordBytes(StringHeapBytes(Token.size()), "value");
  return std::string(Token);
}

// Three floats, each stored before the next is read.
inline void ReadVectorInto(TTokenStream& Stream, TASEVector& Vector) {
  Vector.X = ReadSingle(Stream);
  Vector.Y = ReadSingle(Stream);
  Vector.Z = ReadSingle(Stream);
}
inline void ReadColorInto(TTokenStream& Stream, TASEColor& Color) {
  Color.R = ReadSingle(Stream);
  Color.G = ReadSingle(Stream);
  Color.B = ReadSingle(Stream);
}

// --- Placing a nested record: claim its memory, create it with its
// defaults, put it in its place, and only then let it parse, so a failure
// leaves it in the tree. The memory is claimed as a block (What) of the
// element noted last: the keyword just acted on, whose line a refusal
// names. A record replaced keeps its claim, as a list's slots do.

// What a record costs the memory budget in a field of its own.
template <class Record>
inline constexpr std::int64_t kPlacedRecordBytes = HeapBytes(sizeof(Record));
// And in an array of records: two of the array's slots besides, since the
// array grows by doubling and so may stand half empty.
template <class Record>
inline constexpr std::int64_t kAppendedRecordBytes =
    kPlacedRecordBytes<Record> + 2 * static_cast<std::int64_t>(sizeof(std::unique_ptr<Record>));

// A single field: a record already there is replaced and released.
template <class Record>
Record& Place(std::unique_ptr<Record>& Field, TTokenStream& Stream, const char* What = "block") {
  Stream.ClaimRecordBytes(kPlacedRecordBytes<Record>, What);
  Field = std::make_unique<Record>();
  return *Field;
}
template <class Record>
void PlaceAndParse(std::unique_ptr<Record>& Field, TTokenStream& Stream, const char* What = "block") {
  Place(Field, Stream, What).Parse(Stream);
}
// The end of an array, in file order.
template <class Record>
void AppendAndParse(std::vector<std::unique_ptr<Record>>& Array, TTokenStream& Stream, const char* What = "block") {
  Stream.ClaimRecordBytes(kAppendedRecordBytes<Record>, What);
  Array.push_back(std::make_unique<Record>());
  Array.back()->Parse(Stream);
}

// --- Element indices. An element lands in the slot its line names; the
// array grows to exactly that index + 1, new slots zero, and never shrinks.

// An element line's index and where its token ended, so a message can name
// the index's own line even when the rest of the element runs onto the next.
struct TElementIndex {
  std::int32_t Value = 0;
  std::int32_t End = 0;
};

inline TElementIndex ReadElementIndex(TTokenStream& Stream, std::string_view (*Cut)(std::string_view) = nullptr) {
  const std::string_view Token = Stream.NextToken();
  return {ParseInteger(Cut ? Cut(Token) : Token), Stream.Position()};
}

// An element index below 0 names no element: an error naming the keyword,
// the index and its line.
void RefuseNegativeIndex(const TTokenStream& Stream, std::string_view Keyword, TElementIndex Index);

// Refuses an index below 0, one beyond the text's length, and growth of
// ElementBytes a slot beyond what the whole file could fill, each with a
// message naming the keyword and the index. Returns the number of slots
// Array must grow by (0 if none).
std::int64_t CheckElementIndex(TTokenStream& Stream, std::string_view Keyword, TElementIndex Index,
                               std::size_t Length, std::size_t ElementBytes);

template <class Element>
Element& SlotAt(TTokenStream& Stream, std::vector<Element>& Array, std::string_view Keyword,
                TElementIndex Index) {
  if (CheckElementIndex(Stream, Keyword, Index, Array.size(), sizeof(Element)) > 0)
    SetLength(Array, std::int64_t{Index.Value} + 1);
  return Array[static_cast<std::size_t>(Index.Value)];
}

}  // namespace meshferry
