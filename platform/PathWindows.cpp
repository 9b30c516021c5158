// The path rules on Windows: a folder and a name are joined with one
// backslash, Windows' own separator, so that messages show paths the way
// Windows writes them; either slash ends a folder.
#include <algorithm>

#include "platform/File.h"
#include "platform/Path.h"

namespace meshferry {

std::string JoinPath(const std::string& Folder, const std::string& FileName) {
  std::string Path = Folder + "\\" + FileName;
  // A name below the folder ("maps/ship.xm", as recursive runs give it) is
  // shown the way Windows writes paths; the folder stays as it was typed.
  std::replace(Path.begin() + static_cast<std::ptrdiff_t>(Folder.size()), Path.end(), '/', '\\');
  return Path;
}

std::string WithNativeSeparators(const std::string& Name) {
  std::string Native = Name;
  std::replace(Native.begin(), Native.end(), '/', '\\');
  return Native;
}

std::string PathInMessages(const std::string& Path) { return AbsolutePath(Path); }

TSplitPath SplitPath(const std::string& Path) {
  const std::string::size_type Slash = Path.find_last_of("\\/");
  if (Slash != std::string::npos) return {Path.substr(0, Slash), Path.substr(Slash + 1)};
  // "C:box.xm" names box.xm in drive C's current folder, which "C:." is too.
  if (Path.size() >= 2 && Path[1] == ':') return {Path.substr(0, 2) + ".", Path.substr(2)};
  return {".", Path};
}

}  // namespace meshferry
