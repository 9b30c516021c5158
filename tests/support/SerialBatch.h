/*
 * Walks the host's entries by index on the calling thread and turns each one into an outcome,
 * which is both counted and passed to the host. For a file entry a fresh TSerialJobHost forwards
 * the job's calls, and exceptions carry a stop or a failure back to the loop. Once the run has
 * ended, the remaining entries are still walked, so that they are reported as not run.
 */
#pragma once
// What a batch run means, written as plainly as it can be: every entry in
// its turn, each job's calls straight to the host, each file put in place
// by its own job. The batch engine is tested against it.

#include "convert/BatchEngine.h"

namespace meshferry::testing {

// Keeps references only, so the host, file and options must outlive it; one is made per file
// because Saved belongs to a single job.
class TSerialJobHost final : public TJobHost {
 public:
  TSerialJobHost(TEngineHost& Host, const TBatchFile& File, const TJobOptions& Options)
      : Host_(Host), File_(File), Options_(Options) {}
  void SetStatusText(const std::string& Text) override { Host_.Status(Text); }
  void RefreshTargetList() override { Host_.RefreshTargets(); }
  bool ConfirmOverwrite(const std::string& Path) override {
    const TOverwriteReply Reply = Host_.ConfirmOverwrite(Path);
    // The standing answer is read after the question and wins over the reply, even over Cancel.
    if (const std::optional<bool> Standing = Host_.StandingAnswer()) return *Standing;
    if (Reply == TOverwriteReply::Cancel) throw TRunStopped{};
    return Reply == TOverwriteReply::Yes;
  }
  void ReportSaved(const std::string&, const std::string& OutputName, bool Saved, const std::string& LeftOut) override {
    this->Saved = Saved;
    const std::string Status = SavedStatusText(OutputName, Saved);
    Host_.Status(Status);
    if (Saved && !LeftOut.empty()) Host_.Warning(File_, Status, LeftOut);
  }
  void ReportFault(const std::string&, const std::string& SavedStatus, const std::string& Fault) override {
    Host_.Fault(File_, SavedStatus, Fault);
  }
  TJobOptions JobOptions() override { return Options_; }

  // Starts true, so a job that returns without calling ReportSaved counts as converted.
  bool Saved = true;

 private:
  TEngineHost& Host_;
  const TBatchFile& File_;
  const TJobOptions& Options_;
};

inline TBatchCounts RunBatchSerially(TEngineHost& Host, const TEngineOptions& Options) {
  TBatchCounts Counts;
  auto Finish = [&](std::size_t Index, TFileOutcome Outcome) {
    if (Outcome == TFileOutcome::Converted) ++Counts.Converted;
    if (Outcome == TFileOutcome::Skipped) ++Counts.Skipped;
    if (Outcome == TFileOutcome::Failed) ++Counts.Failed, Counts.FailedFiles.push_back(Index);
    if (Outcome == TFileOutcome::NotRun) ++Counts.NotRun;
    Host.Finished(Index, Outcome);
  };
  // Only the first end is recorded; Stopped tells a stop or cancel from an end after a failure.
  auto End = [&](std::size_t Index, bool Stopped) {
    if (!Counts.EndedAt) Counts.EndedAt = Index, Counts.Stopped = Stopped;
  };
  const std::size_t Count = Host.EntryCount();
  for (std::size_t Index = 0; Index < Count; ++Index) {
    Host.Completed(Index);
    if (Counts.EndedAt) {
      Finish(Index, TFileOutcome::NotRun);
      continue;
    }
    const TBatchEntry Entry = Host.Entry(Index);
    if (Entry.Kind != TBatchEntry::TKind::File) {
      if (Entry.Kind == TBatchEntry::TKind::Stop) End(Index, true);
      Finish(Index, Entry.Kind == TBatchEntry::TKind::Stop ? TFileOutcome::NotRun : TFileOutcome::Passed);
      continue;
    }
    const TBatchFile& File = Entry.File;
    TSerialJobHost JobHost(Host, File, Options.Job);
    try {
      Host.PrepareTarget(File);
      Options.Jobs[File.Direction](File.SourceFolder, File.FileName, File.TargetFolder, JobHost);
      Finish(Index, JobHost.Saved ? TFileOutcome::Converted : TFileOutcome::Skipped);
    } catch (const TRunStopped&) {
      End(Index, true);
      Finish(Index, TFileOutcome::NotRun);
    } catch (const std::exception& Failure) {
      // The failed file counts as failed even when the run ends here. If the second of four files
      // fails, the first having converted, and the answer is Stop, the counts are one converted,
      // one failed and two not run, with EndedAt 1 and Stopped false.
      const TAfterFailure Reply = Host.Failed(File, {std::current_exception(), Failure.what()});
      Finish(Index, TFileOutcome::Failed);
      if (Host.StandingAfterFailure().value_or(Reply) == TAfterFailure::Stop) End(Index, false);
    }
  }
  return Counts;
}

}  // namespace meshferry::testing
