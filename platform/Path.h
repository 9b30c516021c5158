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

// Name ("maps/ship.xm", as a folder tree's names are kept) with the
// system's own separator: backslashes on Windows; as it is elsewhere.
std::string WithNativeSeparators(const std::string& Name);

// Path as messages about it show it: on Windows the full path, with
// backslashes, as Windows' own programs name files; as given elsewhere.
std::string PathInMessages(const std::string& Path);

// The name of Path less its extension: "ship" for "out/ship.glb"; a name
// with no dot but at its start (".hidden") stays whole.
inline std::string NameStem(const std::string& Path) {
  std::string Name = SplitPath(Path).Name;
  const std::string::size_type Dot = Name.rfind('.');
  if (Dot != std::string::npos && Dot != 0) Name.erase(Dot);
  return Name;
}

}  // namespace meshferry
