#pragma once
// The program's arguments on Windows, as the command line needs them.
// Windows only.

#include <string>
#include <vector>

namespace meshferry {

// The arguments of this process as UTF-8 (Windows keeps them as UTF-16; the
// narrow ones of main() lose every character the code page lacks), with
// wildcards expanded.
std::vector<std::string> CommandLineArguments();

// Windows' shells hand "*.xm" over as it is typed, and programs expand it
// themselves: every argument after the first with "*" or "?" in any part
// becomes the paths that match it, the parts before the last matching
// folders ("*\*.xm": the XM files of every folder), each folder's names in
// Explorer's order (ExplorerNameBefore), with what was typed before the
// first wildcard kept as typed. One that matches nothing stays as it is, so
// that the failure to open it names it.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& Arguments);

}  // namespace meshferry
