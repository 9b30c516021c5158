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
  // The job's output is written whole: make it the target. A host that runs
  // jobs side by side holds it back, so that files appear in list order.
  virtual void CommitOutput(std::unique_ptr<TAtomicOutputFile> Output) { Output->Commit(); }
};

inline constexpr const char* kOverwriteQuestion =
    "File Already exists! do you wish to overwrite it?";

}  // namespace meshferry
