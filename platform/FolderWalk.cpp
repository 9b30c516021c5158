/*
 * Walks a folder tree depth first and gathers the regular files whose names match a mask, with a
 * list of what was passed over and why. FindFiles makes one TWalker per call; Walk reads a
 * folder's sorted entries and calls itself for each subfolder. On meeting the output folder it
 * hands over to PassOverOutput, which runs the same Walk into a list of its own and turns the
 * matches into problems. Problems reach the caller's list only once the root has proved readable.
 */
#include "platform/FolderWalk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileNames.h"
#include "platform/FileSystemPath.h"
#include "platform/FolderHandle.h"
#include "platform/Path.h"

namespace meshferry {

namespace fs = std::filesystem;

namespace {

struct TEntry {
  std::string Name;
  bool Folder = false;
  std::uint64_t Bytes = 0;
};

class TWalker {
 public:
  TWalker(const TWalkOptions& Options, std::vector<TWalkProblem>& Problems)
      : Options_(Options), Problems_(Problems) {
    std::error_code Ignored;
    // weakly_canonical also takes a folder that is not there yet. Walk compares resolved paths, so
    // the output folder is known by whatever link it is reached.
    if (!Options.LeaveOut.empty()) LeaveOut_ = fs::weakly_canonical(PathFromUtf8(Options.LeaveOut), Ignored);
  }

  void Walk(const fs::path& Folder, const std::string& Relative, std::vector<TFoundFile>& Found) {
    std::error_code Code;
    const fs::path Real = fs::canonical(Folder, Code);
    if (Code) return Problem(Folder, Code);
    // Only the folders above this one count: two links side by side to one folder are both walked,
    // and its files are found under each path.
    if (std::find(Ancestors_.begin(), Ancestors_.end(), Real) != Ancestors_.end())
      return Problems_.push_back(
          {Utf8FromPath(Folder), "a link that leads back into " + Utf8FromPath(Real) + " (a loop)", true});
    // This comes before Real joins Ancestors_, or the second Walk of the same folder would take it
    // for a loop; InOutput_ keeps that Walk from turning back here.
    if (!LeaveOut_.empty() && Real == LeaveOut_ && !InOutput_) return PassOverOutput(Folder, Relative);
    std::vector<TEntry> Entries;
    if (!ReadEntries(Folder, Entries)) return;
    Ancestors_.push_back(Real);
    for (const TEntry& Entry : Entries) {
      const std::string Path = Relative.empty() ? Entry.Name : Relative + "/" + Entry.Name;
      if (Entry.Folder)
        Walk(Folder / PathFromUtf8(Entry.Name), Path, Found);
      else if (MatchesMask(Entry.Name, Options_.Mask))
        Found.push_back({Path, Entry.Bytes});
    }
    Ancestors_.pop_back();
  }

 private:
  // Names each file of the output folder that would have been a source, so
  // that a run which finds nothing else says why.
  void PassOverOutput(const fs::path& Folder, const std::string& Relative) {
    std::vector<TFoundFile> Inside;
    InOutput_ = true;
    Walk(Folder, Relative, Inside);
    InOutput_ = false;
    // The paths in Inside start with Relative: for "out", Cut is 4 and "out/a.xm" becomes "a.xm",
    // ready to join to Folder.
    const std::size_t Cut = Relative.empty() ? 0 : Relative.size() + 1;
    for (const TFoundFile& File : Inside)
      Problems_.push_back({Utf8FromPath(Folder / PathFromUtf8(File.RelativePath.substr(Cut))),
                           "in the output folder " + Options_.LeaveOut, false, true});
  }

  bool ReadEntries(const fs::path& Folder, std::vector<TEntry>& Entries) {
    std::error_code Code;
    fs::directory_iterator It(Folder, Code);
    for (; !Code && It != fs::directory_iterator(); It.increment(Code)) {
      const std::string Name = Utf8FromPath(It->path().filename());
      if (!Options_.Hidden && (Name.front() == '.' || MarkedHidden(Utf8FromPath(It->path())))) continue;
      std::error_code StatError;
      const fs::file_status Status = It->status(StatError);  // follows links
      if (StatError) {
        Problem(It->path(), StatError);
        continue;
      }
      if (fs::is_directory(Status))
        Entries.push_back({Name, true, 0});
      else if (fs::is_regular_file(Status))
        Entries.push_back({Name, false, It->file_size(StatError)});
    }
    // A failed increment ends the loop as the last entry does; only Code tells them apart. Walk
    // then drops the entries read so far.
    if (Code) {
      Problem(Folder, Code);
      return false;
    }
    // The system lists a folder in no set order; sorting makes runs repeatable.
    std::sort(Entries.begin(), Entries.end(), [](const TEntry& A, const TEntry& B) { return NameBefore(A.Name, B.Name); });
    return true;
  }

  void Problem(const fs::path& Path, const std::error_code& Code) {
    const std::string Shown = Utf8FromPath(Path);
    Problems_.push_back({Shown, PathErrorText(Code, Shown)});
  }

  const TWalkOptions& Options_;
  std::vector<TWalkProblem>& Problems_;
  fs::path LeaveOut_;
  bool InOutput_ = false;  // walking the output folder, for what it passes over
  // The resolved folders from the root down to the one being walked.
  std::vector<fs::path> Ancestors_;
};

}  // namespace

std::vector<TFoundFile> FindFiles(const std::string& Root, const TWalkOptions& Options,
                                  std::vector<TWalkProblem>& Problems) {
  std::error_code Code;
  if (!fs::is_directory(PathFromUtf8(Root), Code)) throw Error(Root + " is not a folder that can be read");
  std::vector<TFoundFile> Found;
  std::vector<TWalkProblem> Own;
  TWalker(Options, Own).Walk(PathFromUtf8(Root), "", Found);
  // Walk starts from Root's own text, and whatever lies below gets a longer path, so this match
  // means Root itself.
  if (!Own.empty() && Own.front().Path == Root) throw Error("Cannot read folder " + Root + ": " + Own.front().Reason);
  Problems.insert(Problems.end(), Own.begin(), Own.end());
  return Found;
}

std::string OutsideText(const std::string& Path, const std::string& Root, const std::string& LeadsTo) {
  std::error_code Ignored;
  const fs::path Real = fs::weakly_canonical(PathFromUtf8(LeadsTo.empty() ? Path : LeadsTo), Ignored);
  return Path + " leads to " + Utf8FromPath(Real) + ", outside " + Root + "; nothing is written there";
}

}  // namespace meshferry
