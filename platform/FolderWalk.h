#pragma once
// Finding the files of a folder tree, for recursive runs.

#include <cstdint>
#include <string>
#include <vector>

namespace meshferry {

struct TFoundFile {
  std::string RelativePath;  // from the root, "/"-separated: "maps/ship.xm"
  std::uint64_t Bytes = 0;
};

// Something passed over, with the reason: a link that loops, a folder that
// cannot be read.
struct TWalkProblem {
  std::string Path;
  std::string Reason;
  bool Loop = false;  // only a way back to files already found
  // A source in the output folder (or below it): the run would take what it
  // writes for its sources, so it takes nothing there.
  bool InOutput = false;
};

struct TWalkOptions {
  std::string Mask;             // file names to take ("*.xm", any letter case)
  bool Hidden = false;          // also names that begin with "." (and, on Windows, those marked Hidden or System)
  std::string LeaveOut;         // a folder not to go into (the output), if any
};

// Every regular file under Root whose name matches the mask, at any depth,
// in name order folder by folder. Links to folders are followed unless they
// lead back into a folder being walked (a loop). Problems are collected and
// the walk goes on. The folder Options.LeaveOut is not gone into for
// sources: each file there that matches the mask is a problem instead.
// Fails only when Root itself cannot be read.
std::vector<TFoundFile> FindFiles(const std::string& Root, const TWalkOptions& Options,
                                  std::vector<TWalkProblem>& Problems);

// Creates Root/RelativeFolder as needed, each folder made in the one above
// it and opened from Root down (FolderHandle.h), so that it lies beneath
// Root once links are resolved. A step that leads out of Root raises
// TOutsideError: "<step> leads to <where>, outside <Root>; nothing is
// written there". Returns the folder's path (Root/RelativeFolder).
std::string MakeFolderInside(const std::string& Root, const std::string& RelativeFolder);

}  // namespace meshferry
