// Windows has no openat: each folder of an output is checked, once made,
// to lie inside the output folder once links and junctions are resolved.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/File.h"
#include "platform/FileSystemPath.h"
#include "platform/FolderHandle.h"
#include "platform/FolderWalk.h"
#include "platform/Path.h"

namespace meshferry {

namespace fs = std::filesystem;

std::string MakeFolderInside(const std::string& Root, const std::string& RelativeFolder) {
  const std::string Folder = RelativeFolder.empty() ? Root : JoinPath(Root, RelativeFolder);
  std::error_code Code;
  const fs::path RealRoot = fs::canonical(PathFromUtf8(Root), Code);
  if (Code) throw Error("Cannot use output folder " + AbsolutePath(Root) + ": " + PathErrorText(Code, Root));
  // Each step is checked before the next is made, so a link inside the
  // output tree never gets a folder made at its far end.
  fs::path Step = PathFromUtf8(Root);
  for (const fs::path& Part : PathFromUtf8(RelativeFolder)) {
    if (Part.empty()) continue;
    Step /= Part;
    const auto CannotCreate = [&Step](const std::error_code& Failure) {
      const std::string Shown = AbsolutePath(Utf8FromPath(Step));
      return Error("Cannot create folder " + Shown + ": " + PathErrorText(Failure, Shown));
    };
    fs::create_directory(Step, Code);
    if (Code) throw CannotCreate(Code);
    const fs::path Real = fs::canonical(Step, Code);
    if (Code) throw CannotCreate(Code);
    const auto [RootEnd, RealEnd] = std::mismatch(RealRoot.begin(), RealRoot.end(), Real.begin(), Real.end());
    if (RootEnd != RealRoot.end()) throw TOutsideError(OutsideText(Utf8FromPath(Step), Root));
  }
  return Folder;
}

}  // namespace meshferry
