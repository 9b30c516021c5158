#include "convert/BatchRun.h"

namespace meshferry {

std::string JoinPath(const std::string& Folder, const std::string& FileName) {
  return Folder + "/" + FileName;
}

namespace {

// Runs the job of the mode if the mode text names one, exactly as typed.
void RunJobOfMode(TBatchHost& Host, const TBatchJobs& Jobs, const std::string& FileName) {
  if (Host.ModeText() == kModeXmToAse && Jobs.XmToAse)
    Jobs.XmToAse(Host.SourceFolder(), FileName, Host.TargetFolder(), Host);
  if (Host.ModeText() == kModeAseToXm && Jobs.AseToXm)
    Jobs.AseToXm(Host.SourceFolder(), FileName, Host.TargetFolder(), Host);
}

}  // namespace

bool RunBatch(TBatchHost& Host, const TBatchJobs& Jobs) {
  const std::vector<TBatchItem> Items = Host.SourceItems();
  const int Count = static_cast<int>(Items.size());
  Host.SetProgressMax(Count);
  bool AllSucceeded = true;
  for (int Index = 0; Index < Count; ++Index) {
    Host.SetProgressPosition(Index);
    const TBatchItem& Item = Items[static_cast<std::size_t>(Index)];
    if (!Item.Selected) continue;
    try {
      RunJobOfMode(Host, Jobs, Item.FileName);
    } catch (const std::exception& Failure) {
      if (!Host.ContinueAfterFailure(Item.FileName, Failure)) throw;
      AllSucceeded = false;
    }
  }
  // A run that went on past failures did not convert all files: say nothing
  // that claims it did.
  if (AllSucceeded) Host.ShowClosingMessage(kAllFilesConverted);
  Host.SetProgressPosition(0);
  return AllSucceeded;
}

}  // namespace meshferry
