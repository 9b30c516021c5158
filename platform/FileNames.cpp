#include "platform/FileNames.h"

#include <algorithm>

namespace meshferry {

namespace {

unsigned char LowerAscii(char C) {
  const auto Byte = static_cast<unsigned char>(C);
  return Byte >= 'A' && Byte <= 'Z' ? static_cast<unsigned char>(Byte - 'A' + 'a') : Byte;
}

bool SameLetterCaseAside(char A, char B) { return LowerAscii(A) == LowerAscii(B); }

// One pattern, no ';': a greedy match with one back-tracking point, the last
// '*' seen.
bool MatchesPattern(std::string_view Name, std::string_view Pattern) {
  std::size_t N = 0, P = 0;
  std::size_t StarAt = std::string_view::npos, NameAtStar = 0;
  while (N < Name.size()) {
    if (P < Pattern.size() && Pattern[P] == '*') {
      StarAt = P++;
      NameAtStar = N;
    } else if (P < Pattern.size() && (Pattern[P] == '?' || SameLetterCaseAside(Pattern[P], Name[N]))) {
      ++P;
      ++N;
    } else if (StarAt != std::string_view::npos) {
      P = StarAt + 1;
      N = ++NameAtStar;
    } else {
      return false;
    }
  }
  while (P < Pattern.size() && Pattern[P] == '*') ++P;
  return P == Pattern.size();
}

}  // namespace

bool MatchesMask(std::string_view Name, std::string_view Masks) {
  while (true) {
    const std::size_t Semicolon = Masks.find(';');
    if (MatchesPattern(Name, Masks.substr(0, Semicolon))) return true;
    if (Semicolon == std::string_view::npos) return false;
    Masks.remove_prefix(Semicolon + 1);
  }
}

bool NameBefore(std::string_view A, std::string_view B) {
  const auto Lower = [](char X, char Y) { return LowerAscii(X) < LowerAscii(Y); };
  if (std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), Lower)) return true;
  if (std::lexicographical_compare(B.begin(), B.end(), A.begin(), A.end(), Lower)) return false;
  return A < B;
}

}  // namespace meshferry
