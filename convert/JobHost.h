#pragma once
// What a conversion job may ask of whoever runs it: the window or the command
// line. Jobs know nothing else of their host.

#include <memory>
#include <string>

#include "platform/File.h"
#include "platform/Path.h"

namespace meshferry {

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
  // The job's output for Path is made whole: put it in place. Agreed: the
  // user agreed to replace a file there (or none was there); a file that
  // appeared meanwhile is asked about again. False when a file was kept.
  // A host that runs jobs side by side holds outputs back, so that files
  // appear in list order.
  virtual bool CommitOutput(std::unique_ptr<TAtomicOutputFile> Output, const std::string& Path, bool Agreed) {
    return CommitFile(*Output, TReplaceQuestion{Agreed, [this, &Path] { return ConfirmOverwrite(Path); }});
  }
  // The job's last word on its output: "<name> Saved", or "<name> Skipped"
  // when a file there was kept.
  virtual void ReportSaved(const std::string& OutputName, bool Saved) {
    SetStatusText(OutputName + (Saved ? " Saved" : " Skipped"));
  }
};

inline constexpr const char* kOverwriteQuestion =
    "File Already exists! do you wish to overwrite it?";

}  // namespace meshferry
