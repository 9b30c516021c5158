#include "platform/WindowsArguments.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/WideText.h"

namespace meshferry {

namespace {

std::vector<std::string> Matches(const std::string& Pattern) {
  const std::string::size_type NameStart = Pattern.find_last_of("\\/:") + 1;
  std::vector<std::string> Names;
  WIN32_FIND_DATAW Found;
  HANDLE Search = ::FindFirstFileW(WideFromUtf8(Pattern).c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return Names;
  do {
    const std::wstring_view Name = Found.cFileName;
    if (Name != L"." && Name != L"..") Names.push_back(Utf8FromWide(Name));
  } while (::FindNextFileW(Search, &Found));
  ::FindClose(Search);
  std::sort(Names.begin(), Names.end());
  for (std::string& Name : Names) Name.insert(0, Pattern, 0, NameStart);
  return Names;
}

}  // namespace

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& Arguments) {
  std::vector<std::string> Expanded;
  for (std::size_t I = 0; I < Arguments.size(); ++I) {
    const std::string& Argument = Arguments[I];
    const std::string::size_type NameStart = Argument.find_last_of("\\/:") + 1;
    std::vector<std::string> Names;
    if (I > 0 && Argument.find_first_of("*?", NameStart) != std::string::npos) Names = Matches(Argument);
    if (Names.empty()) {
      Expanded.push_back(Argument);
    } else {
      Expanded.insert(Expanded.end(), Names.begin(), Names.end());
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
