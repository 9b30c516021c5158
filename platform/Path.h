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

}  // namespace meshferry
