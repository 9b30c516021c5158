#pragma once
// What meshferry-gui is started with: nothing (the current folder, as
// always), a folder to open, or files to open with, as a file manager's
// "Open with" and the menu entry hand them over.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace meshferry {

class TForm1;

struct TStartArguments {
  enum class TKind { Open, Help, Version, UsageError };
  TKind Kind = TKind::Open;
  std::vector<std::string> Paths;  // for Open, as given
  std::string Problem;             // for UsageError, what was wrong
};

// Reads the arguments after the program's name, as bytes: "-h"/"--help",
// "--version", "--" (everything after it is a path), any other word starting
// with "-" is a usage error, everything else a path.
TStartArguments ParseStartArguments(int Count, const char* const* Arguments);

// Prints what --help, --version or a usage error call for and returns the
// exit status (0, or 2 for a usage error); nothing for Open.
std::optional<int> AnswerOnConsole(const TStartArguments& Arguments, std::ostream& Out,
                                   std::ostream& Err);

// Opens the window on the paths given: a folder shows it on both sides;
// files show their folder on both sides, with the mode under which the
// first of them is listed and those files selected. Names that end up not
// listed there (another folder, the other format, not found) are named in
// the status bar. A folder that cannot be read is reported like any other
// folder the window fails to open.
void OpenOnPaths(TForm1& Form, const std::vector<std::string>& Paths);

}  // namespace meshferry
