/*
 * Reads one folder per call, straight from the disk, and does the path arithmetic for moving
 * between folders. Both listings share a single pass that filters by kind and sorts; an unreadable
 * folder ends in a thrown error, not a partial list. Nothing is kept between calls. The path
 * functions work on the text alone and expect absolute folders without a trailing "/", except the
 * root.
 */
#include "app/FolderListing.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/Error.h"
#include "platform/FileNames.h"

namespace meshferry {

namespace {

bool IsHidden(const std::string& Name) { return !Name.empty() && Name.front() == '.'; }

[[noreturn]] void FailToRead(const std::string& Folder, const std::error_code& Code) {
  throw Error("Cannot read folder \"" + Folder + "\". " + Code.message());
}

enum class EntryKind { File, Folder };

// One pass over Folder collecting the names of one kind; symbolic links count
// as what they point to.
std::vector<std::string> ListEntries(const std::string& Folder, EntryKind Kind,
                                     std::string_view Mask) {
  namespace fs = std::filesystem;
  std::error_code Code;
  fs::directory_iterator Entry(fs::path(Folder), Code);
  if (Code) FailToRead(Folder, Code);
  std::vector<std::string> Names;
  for (; !Code && Entry != fs::directory_iterator(); Entry.increment(Code)) {
    std::string Name = Entry->path().filename().string();
    if (IsHidden(Name)) continue;
    // Kept apart from Code, so an entry whose kind can't be determined, such as a dangling link,
    // is skipped without failing the whole folder.
    std::error_code StatusCode;
    const bool Wanted = Kind == EntryKind::File ? Entry->is_regular_file(StatusCode)
                                                : Entry->is_directory(StatusCode);
    if (Wanted && (Kind == EntryKind::Folder || MatchesMask(Name, Mask)))
      Names.push_back(std::move(Name));
  }
  // An error while stepping also ends the loop; without this check the names read so far would
  // pass for a complete listing.
  if (Code) FailToRead(Folder, Code);
  std::sort(Names.begin(), Names.end(), NameBefore);
  return Names;
}

}  // namespace

std::vector<std::string> ListFiles(const std::string& Folder, const std::string& Mask) {
  return ListEntries(Folder, EntryKind::File, Mask);
}

std::vector<std::string> ListSubfolders(const std::string& Folder) {
  // The empty mask is not consulted for folders.
  return ListEntries(Folder, EntryKind::Folder, {});
}

std::vector<std::string> PathFromRoot(const std::string& Folder) {
  std::vector<std::string> Chain{"/"};
  std::size_t Slash = 0;
  // The search starts at index 1, past the root's slash: "/work/main" finds the one at 5 and adds
  // "/work".
  while ((Slash = Folder.find('/', Slash + 1)) != std::string::npos)
    Chain.push_back(Folder.substr(0, Slash));
  if (Folder != "/") Chain.push_back(Folder);
  return Chain;
}

std::string SubfolderPath(const std::string& Folder, const std::string& Name) {
  return Folder == "/" ? "/" + Name : Folder + "/" + Name;
}

std::string FolderName(const std::string& Folder) {
  if (Folder == "/") return Folder;
  // Without any "/", rfind gives npos, which plus 1 wraps to 0, so the whole text comes back.
  return Folder.substr(Folder.rfind('/') + 1);
}

std::string ProcessFolder() {
  std::error_code Code;
  const std::filesystem::path Current = std::filesystem::current_path(Code);
  return Code ? std::string("/") : Current.string();
}

}  // namespace meshferry
