/*
 * Spots help requests, stray quotes and dropped files by text checks on the arguments; entry 0 of
 * a list is the program, so scans start at 1. No state is kept, and files are looked up only
 * through Exists.
 */
#include "cli/WindowsHabits.h"

#include <algorithm>

namespace meshferry {

namespace {

bool SameLettersCaseAside(std::string_view A, std::string_view B) {
  const auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [&](char X, char Y) { return Lower(X) == Lower(Y); });
}

}  // namespace

bool AsksForHelp(std::string_view Argument) { return Argument == "/?" || Argument == "-?"; }

std::string QuoteAfterBackslashText(const std::vector<std::string>& Arguments) {
  for (std::size_t I = 1; I < Arguments.size(); ++I) {
    const std::string& Argument = Arguments[I];
    const std::string::size_type Quote = Argument.find('"');
    // An object's name is no path, and may hold a quote.
    const bool NamesAnObject = Arguments[I - 1] == "--object" || Argument.rfind("--object=", 0) == 0;
    if (Quote == std::string::npos || NamesAnObject) continue;
    std::string Meant = Argument.substr(0, Quote);
    while (!Meant.empty() && Meant.back() == '\\') Meant.pop_back();
    return "the argument '" + Argument +
           "' holds a quote: Windows keeps a quote that follows a backslash and joins what comes after it to "
           "this argument; drop the trailing backslash (\"" + Meant + "\", not \"" + Meant + "\\\")";
  }
  return {};
}

std::vector<std::string> DroppedFiles(const std::vector<std::string>& Arguments,
                                      const std::vector<std::string>& CommandNames,
                                      const std::function<bool(const std::string&)>& Exists) {
  if (Arguments.size() < 2) return {};
  for (std::size_t I = 1; I < Arguments.size(); ++I) {
    const std::string& Argument = Arguments[I];
    // One such argument anywhere rules out a drop; "/?" needs its own test because it has no
    // leading dash.
    if (Argument.empty() || Argument[0] == '-' || AsksForHelp(Argument)) return {};
  }
  const std::string& First = Arguments[1];
  // Tested before Exists, so a command name wins over a file of the same name.
  if (std::any_of(CommandNames.begin(), CommandNames.end(),
                  [&](const std::string& Name) { return SameLettersCaseAside(First, Name); }))
    return {};
  // Only the first is looked up; later paths are returned unchecked.
  if (!Exists(First)) return {};
  return {Arguments.begin() + 1, Arguments.end()};
}

}  // namespace meshferry
