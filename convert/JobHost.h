#pragma once
// What a conversion job may ask of whoever runs it: the window or the command
// line. Jobs know nothing else of their host.

#include <cstdint>
#include <memory>
#include <string>

#include "convert/JobOptions.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace meshferry {

// The status line of a job's last word: "<output> Saved", or "<output>
// Skipped" when a file there was kept.
inline std::string SavedStatusText(const std::string& OutputName, bool Saved) {
  return OutputName + (Saved ? " Saved" : " Skipped");
}

// Raised through a job when its run is stopped while the job runs (the user
// cancelled the overwrite question). It is no failure, so it is not a
// std::exception that a handler could take for one.
struct TRunStopped {};

class TJobHost {
 public:
  virtual ~TJobHost() = default;
  // Replace the one status text.
  virtual void SetStatusText(const std::string& Text) = 0;
  // Re-read the target file list, so a file just written shows up.
  virtual void RefreshTargetList() = 0;
  // A file exists at Path: ask "File Already exists! do you wish to overwrite
  // it?". True means overwrite.
  virtual bool ConfirmOverwrite(const std::string& Path) = 0;
  // The choices of the run; the defaults unless the host's user made some.
  virtual TJobOptions JobOptions() { return {}; }
  // The job's output for Path is made whole: put it in place. Agreed: the
  // user agreed to replace a file there (or none was there); a file that
  // appeared meanwhile is asked about again. False when a file was kept.
  // A host that runs jobs side by side holds outputs back, so that files
  // appear in list order.
  virtual bool CommitOutput(std::unique_ptr<TAtomicOutputFile> Output, const std::string& Path, bool Agreed) {
    return CommitFile(*Output, TReplaceQuestion{Agreed, [this, &Path] { return ConfirmOverwrite(Path); }});
  }
  // The job's last word on FileName's output: "<output> Saved" (or
  // "Skipped" when a file there was kept), then the warning of what a saved
  // output leaves out, when LeftOut says something.
  virtual void ReportSaved(const std::string& FileName, const std::string& OutputName, bool Saved,
                           const std::string& LeftOut) {
    const std::string Status = SavedStatusText(OutputName, Saved);
    SetStatusText(Status);
    if (Saved && !LeftOut.empty()) ReportWarning(FileName, Status, LeftOut);
  }
  // FileName was saved (SavedStatus has just been shown) but its output
  // leaves something out, which Warning says. By default the status is
  // shown again with the warning after it, so no host drops it.
  virtual void ReportWarning(const std::string& FileName, const std::string& SavedStatus,
                             const std::string& Warning) {
    SetStatusText(SavedStatus + " - " + FileName + ": " + Warning);
  }
  // FileName was saved, and its output holds what Warning says of the
  // source's own faults (list entries no line named, written as zeros; a
  // value the other direction will not read back). Nothing was left out,
  // so nothing the user chooses changes it. By default shown as
  // ReportWarning shows its warning.
  virtual void ReportFault(const std::string& FileName, const std::string& SavedStatus, const std::string& Warning) {
    ReportWarning(FileName, SavedStatus, Warning);
  }
  // The job has read or written Bytes of its file so far.
  virtual void ReportProgress(std::uint64_t Bytes) { (void)Bytes; }
};

inline constexpr const char* kOverwriteQuestion =
    "File Already exists! do you wish to overwrite it?";

}  // namespace meshferry
