/*
 * Backs ReadBlock and SlotAt with their checks, reporting each failure by throwing. A block's
 * scope enters one level on its brace, and Close compares the level once the loop ends. An
 * element's index is checked and its growth claimed before SlotAt resizes the array.
 */
#include "ase/BlockReader.h"

#include "platform/Error.h"

namespace meshferry {

void RaiseCantDealWith(std::string_view Token) {
  throw Error("Can't deal with this! (Token: \"" + QuotedToken(Token) + "\")");
}

// Start_ holds the level outside the block. A wrong token throws before EnterBlock, and the
// destructor, which leaves the block, does not run then.
TBlockScope::TBlockScope(TTokenStream& Stream) : Stream_(Stream), Start_(Stream.Level()) {
  const std::string_view Token = Stream.NextToken();
  if (Token != kOpenBrace) RaiseCantDealWith(Token);
  Stream.EnterBlock();
}

// StrictPrefix must already hold the opening quote and parenthesis. Without it, a non-empty token
// simply returns and is passed over.
void TBlockScope::Unmatched(std::string_view Token, const char* StrictPrefix) const {
  if (StrictPrefix) throw Error(StrictPrefix + QuotedToken(Token) + "\")");
  if (Token.empty()) throw Error(kBracketsDoNotMatch);
}

void TBlockScope::Close() const {
  if (Stream_.Level() != Start_) throw Error(kBracketsDoNotMatch);
}

namespace {

// The line of the index itself, which the message names too.
TErrorPlace PlaceOfIndex(const TTokenStream& Stream, TElementIndex Index) {
  return {Stream.LineNumberAt(Index.End), -1, {}};
}

std::string WhereOnLine(const TTokenStream& Stream, std::string_view Keyword, TElementIndex Index) {
  return " on a " + std::string(Keyword) + " line (line " + std::to_string(PlaceOfIndex(Stream, Index).Line) + ")";
}

}  // namespace

void RefuseNegativeIndex(const TTokenStream& Stream, std::string_view Keyword, TElementIndex Index) {
  if (Index.Value < 0)
    throw Error("Negative index " + std::to_string(Index.Value) + WhereOnLine(Stream, Keyword, Index),
                PlaceOfIndex(Stream, Index));
}

std::int64_t CheckElementIndex(TTokenStream& Stream, std::string_view Keyword, TElementIndex Index,
                               std::size_t Length, std::size_t ElementBytes) {
  RefuseNegativeIndex(Stream, Keyword, Index);
  // With Length 4, index 6 gives 3 new slots and index 2 gives -1, so none. The 64-bit sum keeps
  // the largest index from overflowing.
  const std::int64_t Growth = std::int64_t{Index.Value} + 1 - static_cast<std::int64_t>(Length);
  if (Growth <= 0) return 0;
  // A file of n bytes cannot fill more than n slots, nor lists that take
  // more than n bytes, whatever its indices say.
  const auto TextBytes = static_cast<std::int64_t>(Stream.Text().size());
  // An index past the text length is refused before anything is claimed.
  if (Index.Value > TextBytes || !Stream.ClaimListBytes(Growth * static_cast<std::int64_t>(ElementBytes))) {
    throw Error("Index " + std::to_string(Index.Value) + WhereOnLine(Stream, Keyword, Index) +
                    " asks for more entries than the file could fill (its text has " + std::to_string(TextBytes) +
                    " bytes)",
                PlaceOfIndex(Stream, Index));
  }
  return Growth;
}

}  // namespace meshferry
