#pragma once
// What the folder tree and the file lists show, read straight from the file
// system and kept as the bytes the system gives (no character-set
// conversion). Toolkit-free, so the rules can be checked without a window.

#include <string>
#include <vector>

namespace meshferry {

// The names (without folder) of the plain files in Folder that match Mask
// (MatchesMask), in name order (NameBefore). Hidden files (names starting
// with ".") are left out, as the file lists show only ordinary files.
// Failure: "Cannot read folder \"<Folder>\". <reason>".
std::vector<std::string> ListFiles(const std::string& Folder, const std::string& Mask);

// The names of the subfolders of Folder, in name order, hidden ones left
// out. Failure as ListFiles.
std::vector<std::string> ListSubfolders(const std::string& Folder);

// The folders from the root down to Folder: "/work/main" gives "/", "/work",
// "/work/main".
std::vector<std::string> PathFromRoot(const std::string& Folder);

// The absolute folder of a subfolder, never with a doubled "/" at the root.
std::string SubfolderPath(const std::string& Folder, const std::string& Name);

// The last part of a folder's path, "/" for the root.
std::string FolderName(const std::string& Folder);

// The process's current folder, or the root when it has none any more.
std::string ProcessFolder();

}  // namespace meshferry
