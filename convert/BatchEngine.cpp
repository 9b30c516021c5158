#include "convert/BatchEngine.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

#include "platform/Error.h"
#include "platform/FolderHandle.h"
#include "platform/Limits.h"

namespace meshferry {

namespace {

// Something a job made ahead of its turn told its host, kept until the turn.
struct TEvent {
  enum class TKind { Status, Refresh, Confirm, Commit, Saved };
  TEvent(TKind Kind, std::string Text, std::unique_ptr<TAtomicOutputFile> Output = nullptr, bool Flag = false,
         std::string LeftOut = {})
      : Kind(Kind), Text(std::move(Text)), Output(std::move(Output)), Flag(Flag), LeftOut(std::move(LeftOut)) {}

  TKind Kind;
  std::string Text;  // the status, the path asked about or written, the output's name
  std::unique_ptr<TAtomicOutputFile> Output;
  bool Flag;            // Commit: the user agreed to replace; Saved: the job saved
  std::string LeftOut;  // Saved: what the output leaves out, if anything
  // Commit: put in place ahead of the turn, with the files around it; or
  // the failure that doing so met, which the turn reports.
  bool Placed = false;
  std::optional<TBatchFailure> PlaceFailure;
};

// How far a file has come before its turn.
enum class TMaking { Pending, MadeAhead, InTurn };

// One entry's part of the run. Its maker alone touches it until Making is
// no longer Pending; after that only the committer.
struct TRecord {
  TBatchEntry Entry;
  std::vector<TEvent> Events;
  std::optional<TBatchFailure> Failure;  // of the job made ahead
  bool Saved = true;  // what the job said last; a job that says nothing has converted
  bool Kept = false;  // its output was not put in place: a file had appeared there
  std::atomic<TMaking> Making{TMaking::Pending};
};

// Raised inside a job made ahead of its turn when it needs the turn: a
// person must answer a question about it.
struct TNeedsTurn {};

TBatchFailure CurrentFailure(const std::exception& Failure) { return {std::current_exception(), Failure.what()}; }

}  // namespace

bool IsPassedOver(const TBatchFailure& Failure) {
  try {
    if (Failure.Exception) std::rethrow_exception(Failure.Exception);
  } catch (const TOutsideError&) {
    return true;
  } catch (...) {
  }
  return false;
}

namespace {

// Writing another file's temporary may have filled the disk: such a file is
// tried once more in its turn, with no other file being made beside it.
bool IsLackOfSpace(const std::exception& Failure) { return std::string_view(Failure.what()).starts_with(kDiskFull); }

// Letting go of an output that replaced a file is where the system frees the
// old file, which waits on the disk's journal: it is done off the
// committer's path where it can be, by the makers before each file they make
// and by the committer while it waits for the next file, and it is over
// before the run returns. Each output held holds a descriptor, so few are
// held.
class TReleases {
 public:
  void Add(std::unique_ptr<TAtomicOutputFile> Output) {
    if (!Output) return;
    std::unique_ptr<TAtomicOutputFile> Oldest;
    {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      Held_.push_back(std::move(Output));
      if (Held_.size() <= kMostHeld) return;
      Oldest = TakeOldest();
    }
  }
  // False when nothing was held. Any thread.
  bool ReleaseOne() {
    std::unique_ptr<TAtomicOutputFile> Oldest;
    {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      if (Held_.empty()) return false;
      Oldest = TakeOldest();
    }
    return true;  // let go of here, outside the lock
  }
  void ReleaseAll() {
    while (ReleaseOne()) {
    }
  }

 private:
  static constexpr std::size_t kMostHeld = 32;
  std::unique_ptr<TAtomicOutputFile> TakeOldest() {
    std::unique_ptr<TAtomicOutputFile> Oldest = std::move(Held_.front());
    Held_.pop_front();
    return Oldest;
  }
  std::mutex Mutex_;
  std::deque<std::unique_ptr<TAtomicOutputFile>> Held_;
};

class TEngineRun {
 public:
  TEngineRun(TEngineHost& Host, const TEngineOptions& Options)
      : Host_(Host),
        Options_(Options),
        Standing_(Host.StandingAnswer()),
        AfterFailure_(Host.StandingAfterFailure()),
        SeveralMakers_(Options.Job.Executor->Workers() > 1),
        Records_(Host.EntryCount()) {}

  TBatchCounts Run();

  // What the job hosts do.
  void Record(TRecord& Record, TEvent Event) { Record.Events.push_back(std::move(Event)); }
  std::optional<bool> StandingAnswer() const { return Standing_; }
  bool SeveralMakers() const { return SeveralMakers_; }
  const TJobOptions& JobOptions() const { return Options_.Job; }
  TEngineHost& Host() { return Host_; }
  // In the turn: the overwrite question; Cancel ends the run.
  bool Ask(const std::string& Path);
  // In the turn: the job's last word, with its warning.
  void ReportSaved(const TBatchFile& File, const std::string& OutputName, bool Saved, const std::string& LeftOut);

 private:
  // Each file made but not yet put in place holds its output and the
  // output's folder open (and may hold the target it replaces): as many as
  // the open-file limit allows, with room for everything else. Too few
  // leaves threads idle behind one large file, and with one maker leaves
  // few files to put in place together.
  static std::size_t LookAhead() {
    const std::size_t Limit = OpenFileLimit();
    return std::clamp<std::size_t>(Limit > 128 ? (Limit - 128) / 3 : 0, 16, 4096);
  }

  void TakeEntries();
  void MakeAhead(std::size_t Index);
  void TakeTurn(std::size_t Index);
  void MakeInTurn(std::size_t Index);
  void PlaceAhead(std::size_t From);
  bool PlaceWithoutAsking(TRecord& Record, TFolderFlushes& Flushes);
  void Replay(std::size_t Index);
  void ReportFailure(std::size_t Index, const TBatchFailure& Failure);
  void Finish(std::size_t Index, TFileOutcome Outcome);
  void End(std::size_t Index, bool Stopped);
  void RunJobOf(const TBatchFile& File, TJobHost& JobHost) {
    Host_.PrepareTarget(File);
    Options_.Jobs[File.Direction](File.SourceFolder, File.FileName, File.TargetFolder, JobHost);
  }

  TEngineHost& Host_;
  const TEngineOptions& Options_;
  const std::optional<bool> Standing_;
  const std::optional<TAfterFailure> AfterFailure_;
  // With several makers each flushes its own file's contents; with one, the
  // committer starts the flushes of the files it puts in place together.
  const bool SeveralMakers_;
  std::vector<TRecord> Records_;
  std::vector<bool> SharesTarget_;
  // A failure made ahead waits for its turn, which may end the run: files
  // that start meanwhile wait for their turn too.
  std::atomic<bool> FailureWaits_{false};
  std::atomic<bool> Ended_{false};
  TReleases Releases_;
  // Only the committer's thread uses these.
  std::size_t PlacedUpTo_ = 0;  // files before it were put in place ahead as far as they could be
  TBatchCounts Counts_;
};

// The host a job made ahead of its turn talks to: everything is recorded.
class TRecordingHost final : public TJobHost {
 public:
  TRecordingHost(TEngineRun& Run, TRecord& Record, std::size_t Index) : Run_(Run), Record_(Record), Index_(Index) {}
  void SetStatusText(const std::string& Text) override { Run_.Record(Record_, {TEvent::TKind::Status, Text}); }
  void RefreshTargetList() override { Run_.Record(Record_, {TEvent::TKind::Refresh, {}}); }
  bool ConfirmOverwrite(const std::string& Path) override {
    const std::optional<bool> Answer = Run_.StandingAnswer();
    if (!Answer) throw TNeedsTurn{};
    Run_.Record(Record_, {TEvent::TKind::Confirm, Path});
    return *Answer;
  }
  // Put in place in the file's turn; whether it was is known then, and so
  // is the status that says so.
  bool CommitOutput(std::unique_ptr<TAtomicOutputFile> Output, const std::string& Path, bool Agreed) override {
    if (Run_.SeveralMakers()) Output->SyncContents();
    Run_.Record(Record_, {TEvent::TKind::Commit, Path, std::move(Output), Agreed});
    return true;
  }
  void ReportSaved(const std::string&, const std::string& OutputName, bool Saved, const std::string& LeftOut) override {
    Record_.Saved = Saved;
    Run_.Record(Record_, {TEvent::TKind::Saved, OutputName, nullptr, Saved, LeftOut});
  }
  TJobOptions JobOptions() override { return Run_.JobOptions(); }
  void ReportProgress(std::uint64_t Bytes) override { Run_.Host().Progress(Index_, Bytes); }

 private:
  TEngineRun& Run_;
  TRecord& Record_;
  std::size_t Index_;
};

// The host a job made in its turn talks to: everything goes straight out.
class TLiveHost final : public TJobHost {
 public:
  TLiveHost(TEngineRun& Run, const TBatchFile& File, std::size_t Index) : Run_(Run), File_(File), Index_(Index) {}
  void SetStatusText(const std::string& Text) override { Run_.Host().Status(Text); }
  void RefreshTargetList() override { Run_.Host().RefreshTargets(); }
  bool ConfirmOverwrite(const std::string& Path) override { return Run_.Ask(Path); }
  void ReportSaved(const std::string&, const std::string& OutputName, bool Saved, const std::string& LeftOut) override {
    this->Saved = Saved;
    Run_.ReportSaved(File_, OutputName, Saved, LeftOut);
  }
  TJobOptions JobOptions() override { return Run_.JobOptions(); }
  void ReportProgress(std::uint64_t Bytes) override { Run_.Host().Progress(Index_, Bytes); }

  bool Saved = true;

 private:
  TEngineRun& Run_;
  const TBatchFile& File_;
  std::size_t Index_;
};

TBatchCounts TEngineRun::Run() {
  if (!Options_.Policy.MakesAhead()) {
    for (std::size_t Index = 0; Index < Records_.size(); ++Index) TakeTurn(Index);
    return Counts_;
  }
  TakeEntries();
  Options_.Job.Executor->MakeInParallelUseInOrder(
      Records_.size(), LookAhead(), [this](std::size_t Index, std::size_t) { MakeAhead(Index); },
      [this](std::size_t Index, std::size_t) { TakeTurn(Index); }, [this] { return Releases_.ReleaseOne(); });
  Releases_.ReleaseAll();
  return Counts_;
}

// Files made ahead are known when the run starts; a file that writes where
// an earlier one wrote must see that file first, so it is made in its turn.
void TEngineRun::TakeEntries() {
  SharesTarget_.assign(Records_.size(), false);
  std::set<std::string> Targets;
  for (std::size_t Index = 0; Index < Records_.size(); ++Index) {
    TBatchEntry& Entry = Records_[Index].Entry;
    Entry = Host_.Entry(Index);
    if (Entry.Kind != TBatchEntry::TKind::File) continue;
    const TBatchFile& File = Entry.File;
    const TDirection& Direction = Directions()[File.Direction];
    SharesTarget_[Index] = !Targets.insert(JoinPath(File.TargetFolder, TargetNameOf(Direction, File.FileName))).second;
  }
}

void TEngineRun::MakeAhead(std::size_t Index) {
  TRecord& Record = Records_[Index];
  if (Ended_ || FailureWaits_ || Record.Entry.Kind != TBatchEntry::TKind::File || SharesTarget_[Index])
    return Record.Making.store(TMaking::InTurn, std::memory_order_release);
  // With one maker the committer mostly waits, and lets go of them itself.
  if (SeveralMakers_) Releases_.ReleaseOne();
  TRecordingHost JobHost(*this, Record, Index);
  try {
    RunJobOf(Record.Entry.File, JobHost);
  } catch (const TNeedsTurn&) {
    Record.Events.clear();
    return Record.Making.store(TMaking::InTurn, std::memory_order_release);
  } catch (const std::exception& Failure) {
    if (IsLackOfSpace(Failure)) {
      Record.Events.clear();
      return Record.Making.store(TMaking::InTurn, std::memory_order_release);
    }
    Record.Failure = CurrentFailure(Failure);
    if (AfterFailure_ != TAfterFailure::GoOn && !IsPassedOver(*Record.Failure)) FailureWaits_ = true;
  }
  Host_.Completed(Index);
  Record.Making.store(TMaking::MadeAhead, std::memory_order_release);
}

void TEngineRun::TakeTurn(std::size_t Index) {
  TRecord& Record = Records_[Index];
  // A file made ahead has said so already.
  auto Complete = [&] {
    if (Record.Making.load(std::memory_order_acquire) != TMaking::MadeAhead) Host_.Completed(Index);
  };
  if (Ended_) {
    Complete();
    return Finish(Index, TFileOutcome::NotRun);
  }
  if (!Options_.Policy.MakesAhead()) Record.Entry = Host_.Entry(Index);
  switch (Record.Entry.Kind) {
    case TBatchEntry::TKind::Stop:
      End(Index, true);
      Complete();
      return Finish(Index, TFileOutcome::NotRun);
    case TBatchEntry::TKind::PassOver:
      Complete();
      return Finish(Index, TFileOutcome::Passed);
    case TBatchEntry::TKind::File:
      break;
  }
  if (!Options_.Policy.MakesAhead() || Record.Making.load(std::memory_order_acquire) == TMaking::InTurn)
    return MakeInTurn(Index);
  if (Options_.Policy.SharesFlushes() && PlacedUpTo_ <= Index) PlaceAhead(Index);
  Replay(Index);
}

void TEngineRun::MakeInTurn(std::size_t Index) {
  const TBatchFile& File = Records_[Index].Entry.File;
  // A second try after a lack of space: the room of the files replaced so
  // far is given back first.
  Releases_.ReleaseAll();
  TLiveHost JobHost(*this, File, Index);
  std::optional<TFileOutcome> Outcome;
  try {
    RunJobOf(File, JobHost);
    Outcome = JobHost.Saved ? TFileOutcome::Converted : TFileOutcome::Skipped;
  } catch (const TRunStopped&) {
    End(Index, true);
    Outcome = TFileOutcome::NotRun;
  } catch (const std::exception& Failure) {
    Host_.Completed(Index);
    ReportFailure(Index, CurrentFailure(Failure));
    return;
  }
  Host_.Completed(Index);
  Finish(Index, *Outcome);
}

// Puts the outputs of the files made ahead, From on, in place in list order
// and flushes their folders once, before the first of them reports "Saved".
// It stops at the first file that needs its turn for that: a question (a
// file appeared where it writes), a failure (its own, or that of putting it
// in place, which is kept for its turn), a file made in its turn, or a run
// that has ended; that file and those after it go in their turn.
void TEngineRun::PlaceAhead(std::size_t From) {
  std::size_t To = From;
  while (To < Records_.size() && Records_[To].Making.load(std::memory_order_acquire) == TMaking::MadeAhead) ++To;
  TFolderFlushes Flushes;
  // Contents not flushed yet (one maker) all start for the disk at once, so
  // that their flushes one after the other wait about once; not those after
  // a failed file, which may never be put in place.
  if (!SeveralMakers_)
    for (std::size_t Index = From; Index < To && !Records_[Index].Failure; ++Index)
      for (TEvent& Event : Records_[Index].Events)
        if (Event.Kind == TEvent::TKind::Commit) Event.Output->StartFlush();
  std::size_t Index = From;
  while (Index < To && PlaceWithoutAsking(Records_[Index], Flushes)) ++Index;
  PlacedUpTo_ = Index < To ? Index + 1 : To;
  Flushes.Flush();
}

// False when the file needs its turn (see PlaceAhead).
bool TEngineRun::PlaceWithoutAsking(TRecord& Record, TFolderFlushes& Flushes) {
  if (Record.Failure) return false;
  for (TEvent& Event : Record.Events) {
    if (Event.Kind != TEvent::TKind::Commit) continue;
    try {
      Event.Placed = Event.Output->Commit(Event.Flag, &Flushes);
    } catch (const std::exception& Failure) {
      Event.PlaceFailure = CurrentFailure(Failure);
    }
    return Event.Placed;
  }
  return true;  // nothing to put in place
}

bool TEngineRun::Ask(const std::string& Path) {
  const TOverwriteReply Reply = Host_.ConfirmOverwrite(Path);
  if (Standing_) return *Standing_;  // asked for its message; the answer stood
  if (Reply == TOverwriteReply::Cancel) throw TRunStopped{};
  return Reply == TOverwriteReply::Yes;
}

void TEngineRun::ReportSaved(const TBatchFile& File, const std::string& OutputName, bool Saved,
                             const std::string& LeftOut) {
  const std::string Status = SavedStatusText(OutputName, Saved);
  Host_.Status(Status);
  if (Saved && !LeftOut.empty()) Host_.Warning(File, Status, LeftOut);
}

// The recorded calls of a file made ahead, in their order. A failure to put
// the output in place ends what the file reports; a job that failed has its
// failure still to come, after its earlier lines.
void TEngineRun::Replay(std::size_t Index) {
  TRecord& Record = Records_[Index];
  const TBatchFile& File = Record.Entry.File;
  std::optional<TBatchFailure> Failure = Record.Failure;
  bool Stopped = false;
  for (TEvent& Event : Record.Events) {
    if (Stopped || (Failure && !Record.Failure)) break;
    switch (Event.Kind) {
      case TEvent::TKind::Status:
        Host_.Status(Event.Text);
        break;
      case TEvent::TKind::Refresh:
        Host_.RefreshTargets();
        break;
      case TEvent::TKind::Confirm:
        Host_.ConfirmOverwrite(Event.Text);  // for its message; the answer stood
        break;
      case TEvent::TKind::Commit:
        if (Event.Placed) break;
        if (Event.PlaceFailure) {
          Failure = Event.PlaceFailure;
          break;
        }
        try {
          const std::string& Path = Event.Text;
          Record.Kept = !CommitFile(*Event.Output, TReplaceQuestion{Event.Flag, [&] { return Ask(Path); }});
        } catch (const TRunStopped&) {
          Stopped = true;
        } catch (const std::exception& PlaceFailure) {
          Failure = CurrentFailure(PlaceFailure);
        }
        break;
      case TEvent::TKind::Saved:
        ReportSaved(File, Event.Text, Event.Flag && !Record.Kept, Event.LeftOut);
        break;
    }
  }
  for (TEvent& Event : Record.Events) Releases_.Add(std::move(Event.Output));
  Record.Events.clear();
  if (Stopped) {
    End(Index, true);
    return Finish(Index, TFileOutcome::NotRun);
  }
  if (Failure) return ReportFailure(Index, *Failure);
  Finish(Index, Record.Saved && !Record.Kept ? TFileOutcome::Converted : TFileOutcome::Skipped);
}

void TEngineRun::ReportFailure(std::size_t Index, const TBatchFailure& Failure) {
  const TAfterFailure Reply = Host_.Failed(Records_[Index].Entry.File, Failure);
  if (IsPassedOver(Failure)) {
    // Reported, and the run goes on whatever the host would do after a failure.
    Finish(Index, TFileOutcome::Skipped);
    FailureWaits_ = false;
    return;
  }
  const TAfterFailure After = AfterFailure_.value_or(Reply);
  Finish(Index, TFileOutcome::Failed);
  if (After == TAfterFailure::Stop)
    End(Index, false);
  else
    FailureWaits_ = false;
}

void TEngineRun::Finish(std::size_t Index, TFileOutcome Outcome) {
  switch (Outcome) {
    case TFileOutcome::Converted:
      ++Counts_.Converted;
      break;
    case TFileOutcome::Skipped:
      ++Counts_.Skipped;
      break;
    case TFileOutcome::Failed:
      ++Counts_.Failed;
      Counts_.FailedFiles.push_back(Index);
      break;
    case TFileOutcome::NotRun:
      ++Counts_.NotRun;
      break;
    case TFileOutcome::Passed:
      break;
  }
  Host_.Finished(Index, Outcome);
}

void TEngineRun::End(std::size_t Index, bool Stopped) {
  if (Ended_) return;
  Ended_ = true;
  Counts_.EndedAt = Index;
  Counts_.Stopped = Stopped;
}

}  // namespace

TBatchCounts RunBatchEngine(TEngineHost& Host, const TEngineOptions& Options) {
  TEngineRun Run(Host, Options);
  return Run.Run();
}

}  // namespace meshferry
