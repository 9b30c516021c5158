#pragma once
// The batch run behind "Convert Selected": walks the source list top to
// bottom and runs the job of the current mode for every selected item.
// Toolkit-free: the window provides the TBatchHost.

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "convert/BatchEngine.h"
#include "convert/Directions.h"

namespace meshferry {

inline constexpr const char* kAllFilesConverted = "All files converted!";

struct TBatchItem {
  std::string FileName;  // as listed: no folder, extension included
  bool Selected = false;
};

class TBatchHost : public TJobHost {
 public:
  // The source list as it stands when the run starts.
  virtual std::vector<TBatchItem> SourceItems() = 0;
  // Read again before each job, never cached by the run.
  virtual std::string ModeText() = 0;
  virtual std::string SourceFolder() = 0;
  virtual std::string TargetFolder() = 0;
  // The progress bar: maximum once per run, position for every item, and
  // the maximum itself when the run has gone through the list.
  virtual void SetProgressMax(int Max) = 0;
  virtual void SetProgressPosition(int Position) = 0;
  // The closing message; returns when the user has closed it.
  virtual void ShowClosingMessage(const std::string& Text) = 0;
  // A job failed. Return true to go on with the next item; the default ends
  // the run by letting the failure through, as the window does.
  virtual bool ContinueAfterFailure(const std::string& FileName, const std::exception& Failure) {
    (void)FileName;
    (void)Failure;
    return false;
  }
  // The job of the current item has read or written Bytes of its file.
  virtual void FileProgress(std::uint64_t Bytes) { (void)Bytes; }
  // Asked before every item but the first: true ends the run there.
  virtual bool StopRequested() { return false; }
  // The overwrite question with a way out: Cancel keeps the file and ends
  // the run, as a stop does. By default the plain question, Yes or No.
  virtual TOverwriteReply AnswerOverwrite(const std::string& Path) {
    return ConfirmOverwrite(Path) ? TOverwriteReply::Yes : TOverwriteReply::No;
  }
};

// Runs one batch, one job after the other on the calling thread: the
// reference that the window's run through the batch engine (RunList) is
// checked against. Returns true when every job that ran succeeded; a
// failure that the host does not continue after propagates unchanged,
// leaving the progress at the failing item and showing no closing message.
// A stop raises TRunStopped.
bool RunBatch(TBatchHost& Host, const TBatchJobs& Jobs = DefaultJobs());

}  // namespace meshferry
