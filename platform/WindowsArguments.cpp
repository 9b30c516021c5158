#include "platform/WindowsArguments.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/FileNames.h"
#include "platform/WideText.h"

namespace meshferry {

namespace {

bool IsSeparator(char C) { return C == '\\' || C == '/'; }

// Where the part of Path that holds the first wildcard starts, after the
// drive and a "\\?\" prefix (whose "?" is none); npos when no part holds one.
std::string::size_type FirstWildcardPart(const std::string& Path) {
  std::string::size_type From = Path.rfind("\\\\?\\", 0) == 0 ? 4 : 0;
  if (Path.size() >= From + 2 && Path[From + 1] == ':') From += 2;
  const std::string::size_type Wildcard = Path.find_first_of("*?", From);
  if (Wildcard == std::string::npos) return std::string::npos;
  std::string::size_type Start = Wildcard;
  while (Start > From && !IsSeparator(Path[Start - 1])) --Start;
  return Start;
}

// The names in Folder (as typed, with its separator, or empty) that Pattern
// matches, in Explorer's order; folders only when FoldersOnly.
std::vector<std::string> NamesMatching(const std::string& Folder, const std::string& Pattern, bool FoldersOnly) {
  std::vector<std::string> Names;
  WIN32_FIND_DATAW Found;
  HANDLE Search = ::FindFirstFileW(WideFromUtf8(Folder + Pattern).c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return Names;
  do {
    const std::string Name = Utf8FromWide(Found.cFileName);
    // The system matches the short 8.3 names too ("*.xm" would find
    // "a.xmesh" by "A~1.XME"): the name itself must match.
    if (Name == "." || Name == ".." || !MatchesMask(Name, Pattern)) continue;
    if (FoldersOnly && !(Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    Names.push_back(Name);
  } while (::FindNextFileW(Search, &Found));
  ::FindClose(Search);
  std::sort(Names.begin(), Names.end(), ExplorerNameBefore);
  return Names;
}

bool Exists(const std::string& Path) {
  return ::GetFileAttributesW(WideFromUtf8(Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every path Pattern matches, a wildcard in any of its parts: the parts
// before the last stand for folders.
void AddMatches(const std::string& Pattern, std::vector<std::string>& Paths) {
  const std::string::size_type Start = FirstWildcardPart(Pattern);
  if (Start == std::string::npos) {
    if (Exists(Pattern)) Paths.push_back(Pattern);
    return;
  }
  std::string::size_type End = Start;
  while (End < Pattern.size() && !IsSeparator(Pattern[End])) ++End;
  const std::string Folder = Pattern.substr(0, Start);
  const std::string Rest = Pattern.substr(End);  // from its separator on; empty for the last part
  for (const std::string& Name : NamesMatching(Folder, Pattern.substr(Start, End - Start), !Rest.empty())) {
    if (Rest.empty()) {
      Paths.push_back(Folder + Name);
    } else {
      AddMatches(Folder + Name + Rest, Paths);
    }
  }
}

}  // namespace

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& Arguments) {
  std::vector<std::string> Expanded;
  for (std::size_t I = 0; I < Arguments.size(); ++I) {
    const std::string& Argument = Arguments[I];
    std::vector<std::string> Paths;
    if (I > 0 && FirstWildcardPart(Argument) != std::string::npos) AddMatches(Argument, Paths);
    if (Paths.empty()) {
      Expanded.push_back(Argument);
    } else {
      Expanded.insert(Expanded.end(), Paths.begin(), Paths.end());
    }
  }
  return Expanded;
}

std::vector<std::string> CommandLineArguments() {
  int Count = 0;
  wchar_t** Wide = ::CommandLineToArgvW(::GetCommandLineW(), &Count);
  std::vector<std::string> Arguments;
  if (Wide == nullptr) return Arguments;
  for (int I = 0; I < Count; ++I) Arguments.push_back(Utf8FromWide(Wide[I]));
  ::LocalFree(Wide);
  return ExpandWildcards(Arguments);
}

}  // namespace meshferry
