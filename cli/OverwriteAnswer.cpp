/*
 * Trims a typed line and compares the whole of it with a fixed set of words, giving an empty
 * optional when none matches.
 */
#include "cli/OverwriteAnswer.h"

#include <algorithm>

namespace meshferry {

namespace {

std::string_view Trimmed(std::string_view Text) {
  const auto IsSpace = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
  while (!Text.empty() && IsSpace(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsSpace(Text.back())) Text.remove_suffix(1);
  return Text;
}

// Folds only Typed, and only A to Z, so Word must be lower case; the lengths must match too.
bool SameWord(std::string_view Typed, std::string_view Word) {
  return std::equal(Typed.begin(), Typed.end(), Word.begin(), Word.end(), [](char A, char B) {
    return (A >= 'A' && A <= 'Z' ? static_cast<char>(A - 'A' + 'a') : A) == B;
  });
}

}  // namespace

std::optional<TOverwriteAnswer> OverwriteAnswerOf(std::string_view Typed) {
  const std::string_view Answer = Trimmed(Typed);
  // The one answer whose letter case matters: "N" is None, "n" is No.
  if (Answer == "N" || SameWord(Answer, "none")) return TOverwriteAnswer::None;
  if (SameWord(Answer, "y") || SameWord(Answer, "yes")) return TOverwriteAnswer::Yes;
  // Comes after the None test, since SameWord folds "N" to "n" and would take it as No here.
  if (SameWord(Answer, "n") || SameWord(Answer, "no")) return TOverwriteAnswer::No;
  if (SameWord(Answer, "a") || SameWord(Answer, "all")) return TOverwriteAnswer::All;
  return std::nullopt;
}

}  // namespace meshferry
