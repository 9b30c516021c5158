#pragma once
// The path rules of the program, in one place.

#include <string>

namespace meshferry {

// Joins a folder and a file name with one "/", as they are.
std::string JoinPath(const std::string& Folder, const std::string& FileName);

struct TSplitPath {
  std::string Folder;
  std::string Name;
};

// "a/b.xm" -> ("a", "b.xm"); "b.xm" -> (".", "b.xm"); "/b.xm" -> ("", "b.xm"),
// so that JoinPath of the two gives the path back.
TSplitPath SplitPath(const std::string& Path);

// True when Name matches the file mask ("*.xm") in any letter case, as the
// file lists of a case-blind file system show them.
bool MatchesMask(const std::string& Name, const std::string& Mask);

}  // namespace meshferry
