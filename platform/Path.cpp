/*
 * Joins and splits paths at "/" as plain text, without asking the file system.
 */
#include "platform/Path.h"

namespace meshferry {

std::string JoinPath(const std::string& Folder, const std::string& FileName) { return Folder + "/" + FileName; }

std::string WithNativeSeparators(const std::string& Name) { return Name; }

std::string PathInMessages(const std::string& Path) { return Path; }

TSplitPath SplitPath(const std::string& Path) {
  const std::string::size_type Slash = Path.rfind('/');
  if (Slash == std::string::npos) return {".", Path};
  // A path that ends in a slash has an empty name: "a/b/" gives ("a/b", "").
  return {Path.substr(0, Slash), Path.substr(Slash + 1)};
}

}  // namespace meshferry
