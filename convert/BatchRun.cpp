#include "convert/BatchRun.h"

namespace meshferry {

namespace {

// Runs the job of the mode if the mode text names one, exactly as typed.
// The text is read again for every direction, as the host may answer anew.
void RunJobOfMode(TBatchHost& Host, const TBatchJobs& Jobs, const std::string& FileName) {
  for (std::size_t Row = 0; Row < kDirectionCount; ++Row)
    if (Host.ModeText() == Directions()[Row].ModeText && Jobs[Row]) {
      const std::string SourceFolder = Host.SourceFolder();
      const std::string TargetFolder = Host.TargetFolder();
      Jobs[Row](SourceFolder, FileName, TargetFolder, Host);
    }
}

}  // namespace

bool RunBatch(TBatchHost& Host, const TBatchJobs& Jobs) {
  const std::vector<TBatchItem> Items = Host.SourceItems();
  const int Count = static_cast<int>(Items.size());
  Host.SetProgressMax(Count);
  bool AllSucceeded = true;
  for (int Index = 0; Index < Count; ++Index) {
    if (Index > 0 && Host.StopRequested()) throw TRunStopped{};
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
  // The bar is full while the closing message says the run is over, and
  // stays so until the next run. A run that went on past failures did not
  // convert all files: say nothing that claims it did.
  Host.SetProgressPosition(Count);
  if (AllSucceeded) Host.ShowClosingMessage(kAllFilesConverted);
  return AllSucceeded;
}

}  // namespace meshferry
