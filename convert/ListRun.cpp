#include "convert/ListRun.h"

#include "convert/BatchEngine.h"
#include "platform/ShownName.h"

namespace meshferry {

namespace {

// The window's list as the engine's entries. The run reads the mode text
// anew before each direction's job, so every item of the list is one entry
// per direction: the first sets the progress bar, and each runs its
// direction's job when the item is selected and the mode names it then.
class TListEngineHost final : public TEngineHost {
 public:
  TListEngineHost(TBatchHost& Host, const TBatchJobs& Jobs) : Host_(Host), Jobs_(Jobs), Items_(Host.SourceItems()) {}

  std::size_t EntryCount() override { return Items_.size() * kDirectionCount; }
  TBatchEntry Entry(std::size_t Index) override {
    const std::size_t Item = Index / kDirectionCount, Row = Index % kDirectionCount;
    if (Row == 0) {
      if (Item > 0 && Host_.StopRequested()) return TBatchEntry::Stop();
      Host_.SetProgressPosition(static_cast<int>(Item));
    }
    const TBatchItem& Listed = Items_[Item];
    // A failed job ends its item: the mode is not looked at again for it.
    if (Row == 0) ItemFailed_ = false;
    if (!Listed.Selected || ItemFailed_ || Host_.ModeText() != Directions()[Row].ModeText || !Jobs_[Row])
      return TBatchEntry::PassOver();
    TBatchFile File;
    File.SourceFolder = Host_.SourceFolder();
    File.FileName = Listed.FileName;
    File.TargetFolder = Host_.TargetFolder();
    File.Direction = Row;
    return TBatchEntry::Convert(std::move(File));
  }

  void Status(const std::string& Text) override { Host_.SetStatusText(Text); }
  void RefreshTargets() override { Host_.RefreshTargetList(); }
  // The window asks about every file itself ("Yes to All" answers it for
  // the rest of the run there).
  std::optional<bool> StandingAnswer() const override { return std::nullopt; }
  TOverwriteReply ConfirmOverwrite(const std::string& Path) override {
    return Host_.AnswerOverwrite(Path);
  }
  std::optional<TAfterFailure> StandingAfterFailure() const override { return std::nullopt; }
  TAfterFailure Failed(const TBatchFile& File, const TBatchFailure& Failure) override {
    try {
      std::rethrow_exception(Failure.Exception);
    } catch (const std::exception& Raised) {
      if (Host_.ContinueAfterFailure(File.FileName, Raised)) {
        ItemFailed_ = true;
        return TAfterFailure::GoOn;
      }
    }
    FailedFile = File.FileName;
    Ending = Failure.Exception;
    return TAfterFailure::Stop;
  }
  // In turn, on the thread of the run, like every other call.
  void Progress(std::size_t, std::uint64_t Bytes) override { Host_.FileProgress(Bytes); }
  void Warning(const TBatchFile& File, const std::string& SavedStatus, const std::string& Warning) override {
    Host_.ReportWarning(ShownName(File.FileName), SavedStatus, Warning);
  }

  // The listed name of entry Index.
  const std::string& NameOf(std::size_t Index) const { return Items_[Index / kDirectionCount].FileName; }

  // The first selected item from entry Index on.
  std::string FirstSelectedFrom(std::size_t Index) const {
    for (std::size_t Item = Index / kDirectionCount; Item < Items_.size(); ++Item)
      if (Items_[Item].Selected) return Items_[Item].FileName;
    return {};
  }

  std::string FailedFile;
  std::exception_ptr Ending;  // the failure that ended the run

 private:
  TBatchHost& Host_;
  const TBatchJobs& Jobs_;
  const std::vector<TBatchItem> Items_;
  bool ItemFailed_ = false;  // a job of the current item failed
};

}  // namespace

TRunOutcome RunList(TBatchHost& Host, const TBatchJobs& Jobs, TExecutor& Executor) {
  TListEngineHost EngineHost(Host, Jobs);
  Host.SetProgressMax(static_cast<int>(EngineHost.EntryCount() / kDirectionCount));
  TJobOptions Job = Host.JobOptions();
  Job.Executor = &Executor;
  const TEngineOptions Options{TCommitPolicy::InTurn(), std::move(Job), Jobs};
  const TBatchCounts Counts = RunBatchEngine(EngineHost, Options);
  TRunOutcome Outcome;
  if (Counts.EndedAt && Counts.Stopped) {
    Outcome.End = TRunOutcome::TEnd::Stopped;
    Outcome.NotAttempted = EngineHost.FirstSelectedFrom(*Counts.EndedAt);
    return Outcome;
  }
  if (EngineHost.Ending) {
    Outcome.End = TRunOutcome::TEnd::Failed;
    Outcome.FailedFile = EngineHost.FailedFile;
    Outcome.Failure = EngineHost.Ending;
    return Outcome;
  }
  // "All files converted!" only when all were; else how many were, were
  // kept and failed, and which failed, as the command line's summary has it.
  Host.SetProgressPosition(static_cast<int>(EngineHost.EntryCount() / kDirectionCount));
  std::string Ending = Counts.EndingText();
  if (!Counts.FailedFiles.empty()) {
    Ending += "\n\nFailed:";
    for (const std::size_t Index : Counts.FailedFiles) Ending += "\n  " + ShownName(EngineHost.NameOf(Index));
  }
  Host.ShowClosingMessage(Ending);
  return Outcome;
}

}  // namespace meshferry
