#include "platform/FileNames.h"

#include <algorithm>
#include <cstdint>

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

// Explorer's order weighs each character by its class first: punctuation,
// digits (whose runs are compared as numbers), letters, everything else.
constexpr std::uint32_t kDigitWeight = 0x100;
constexpr std::uint32_t kLetterWeight = 0x200;
constexpr std::uint32_t kOtherWeight = 0x10000;

// The plain letter of each of U+00C0 to U+00FF; 0 for the two signs there.
constexpr char kLatin1Letters[] = "aaaaaaaceeeeiiiidnooooo\0ouuuuytsaaaaaaaceeeeiiiidnooooo\0ouuuuyty";

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// The code point that starts at Text[At], advancing At past it; a byte that
// starts no UTF-8 sequence stands for itself.
std::uint32_t NextCodePoint(std::string_view Text, std::size_t& At) {
  const auto Lead = static_cast<unsigned char>(Text[At++]);
  const int Follow = Lead >= 0xF0 ? 3 : Lead >= 0xE0 ? 2 : Lead >= 0xC0 ? 1 : 0;
  if (Lead < 0x80 || At + static_cast<std::size_t>(Follow) > Text.size()) return Lead;
  std::uint32_t Code = Lead & (0x3Fu >> Follow);
  for (int I = 0; I < Follow; ++I) Code = (Code << 6) | (static_cast<unsigned char>(Text[At++]) & 0x3Fu);
  return Code;
}

std::uint32_t WeightOf(std::uint32_t Code) {
  if (Code < 0x80) {
    const auto Letter = LowerAscii(static_cast<char>(Code));
    if (Letter >= 'a' && Letter <= 'z') return kLetterWeight + Letter;
    return Code;  // punctuation; digits never get here
  }
  if (Code >= 0xC0 && Code <= 0xFF && kLatin1Letters[Code - 0xC0] != 0)
    return kLetterWeight + static_cast<unsigned char>(kLatin1Letters[Code - 0xC0]);
  return kOtherWeight + Code;
}

// The run of digits at Text[At], without its leading zeros, advancing At past it.
std::string_view DigitRun(std::string_view Text, std::size_t& At) {
  const std::size_t Start = At;
  while (At < Text.size() && IsDigit(Text[At])) ++At;
  std::string_view Run = Text.substr(Start, At - Start);
  while (Run.size() > 1 && Run.front() == '0') Run.remove_prefix(1);
  return Run;
}

// Negative, zero or positive as A comes before, with or after B.
int CompareExplorerStyle(std::string_view A, std::string_view B) {
  std::size_t I = 0, J = 0;
  while (I < A.size() && J < B.size()) {
    if (IsDigit(A[I]) && IsDigit(B[J])) {
      const std::string_view X = DigitRun(A, I), Y = DigitRun(B, J);
      if (X.size() != Y.size()) return X.size() < Y.size() ? -1 : 1;
      if (const int Digits = X.compare(Y); Digits != 0) return Digits;
      continue;
    }
    const std::uint32_t X = IsDigit(A[I]) ? kDigitWeight : WeightOf(NextCodePoint(A, I));
    const std::uint32_t Y = IsDigit(B[J]) ? kDigitWeight : WeightOf(NextCodePoint(B, J));
    if (X != Y) return X < Y ? -1 : 1;
  }
  return (I < A.size()) - (J < B.size());
}

}  // namespace

bool ExplorerNameBefore(std::string_view A, std::string_view B) {
  const int Order = CompareExplorerStyle(A, B);
  return Order != 0 ? Order < 0 : NameBefore(A, B);
}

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
