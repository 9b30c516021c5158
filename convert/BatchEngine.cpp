#include "convert/BatchEngine.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

#include "convert/BatchRun.h"
#include "platform/Error.h"
#include "platform/FolderHandle.h"
#include "platform/Limits.h"

namespace meshferry {

namespace {

// Something a job made ahead of its turn told its host, kept until the turn.
struct TEvent {
  enum class TKind { Status, Refresh, Confirm, Commit, Saved, Fault };
  TEvent(TKind Kind, std::string Text, std::unique_ptr<TAtomicOutputFile> Output = nullptr, bool Flag = false,
         std::string LeftOut = {})
      : Kind(Kind), Text(std::move(Text)), Output(std::move(Output)), Flag(Flag), LeftOut(std::move(LeftOut)) {}

  TKind Kind;
  std::string Text;  // the status, the path asked about or written, the output's name, the saved status
  std::unique_ptr<TAtomicOutputFile> Output;
  bool Flag;            // Commit: the user agreed to replace; Saved: the job saved
  std::string LeftOut;  // Saved: what the output leaves out, if anything; Fault: the fault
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
  bool ShortOfSpace = false;  // made ahead, it found the disk full: tried again in its turn
  bool CompletedSaid = false;  // the host has heard that its work is done
  std::atomic<TMaking> Making{TMaking::Pending};
};

// Raised inside a job made ahead of its turn when it needs the turn: a
// person must answer a question about it.
struct TNeedsTurn {};

TBatchFailure CurrentFailure(const std::exception& Failure) {
  return {std::current_exception(), Failure.what(), PlaceOf(Failure)};
}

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
// before the run returns. Each output held holds descriptors, so few are
// held: beyond that, the older half goes back to the committer, which lets
// go of them on all the run's threads at once.
class TReleases {
 public:
  using TOutputs = std::vector<std::unique_ptr<TAtomicOutputFile>>;
  explicit TReleases(std::size_t MostHeld) : MostHeld_(MostHeld) {}
  // The outputs to let go of now, oldest first: none while few are held.
  [[nodiscard]] TOutputs Add(std::unique_ptr<TAtomicOutputFile> Output) {
    TOutputs Overflow;
    if (!Output) return Overflow;
    const std::lock_guard<std::mutex> Lock(Mutex_);
    Held_.push_back(std::move(Output));
    if (Held_.size() <= MostHeld_) return Overflow;
    while (Held_.size() > MostHeld_ / 2) Overflow.push_back(TakeOldest());
    return Overflow;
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
  std::unique_ptr<TAtomicOutputFile> TakeOldest() {
    std::unique_ptr<TAtomicOutputFile> Oldest = std::move(Held_.front());
    Held_.pop_front();
    return Oldest;
  }
  const std::size_t MostHeld_;
  std::mutex Mutex_;
  std::deque<std::unique_ptr<TAtomicOutputFile>> Held_;
};

// What a run made ahead may hold open at once, within the open-file limit:
// a limit reached in the middle of a run would fail files at random.
struct TDescriptorBudget {
  std::size_t LookAhead = 1;  // files made and not yet reported
  unsigned Makers = 1;        // workers making files at once
  std::size_t Held = 0;       // outputs that replaced a file, waiting to let go of it
};

// Kept for everything but the files: the standard streams, a folder being
// flushed, walked or swept, the folder handles of the committer's writes,
// and the system's own.
constexpr std::size_t kKeptOpen = 10;
// A file made and not yet reported holds its temporary, the file it
// replaces, and the folder it writes into.
constexpr std::size_t kPerFile = 3;
// A file being made also holds its source, and may sweep its folder.
constexpr std::size_t kPerMaker = 2;

// Workers: the executor's. The committer makes files too, when their turn
// comes and nobody has begun them, so it counts as one more maker.
TDescriptorBudget BudgetWithin(std::size_t OpenFiles, unsigned Workers) {
  const std::size_t Least = kKeptOpen + 2 * (kPerFile + kPerMaker);
  if (OpenFiles < Least)
    throw Error("The open-file limit (" + std::to_string(OpenFiles) + ") is too low for a run, which needs " +
                std::to_string(Least) + " files open at once; raise it (ulimit -n) and run again");
  const std::size_t Free = OpenFiles - kKeptOpen;
  TDescriptorBudget Budget;
  // Too few files ahead leaves threads idle behind one large file, and with
  // one maker leaves few files to put in place together.
  Budget.Held = std::min<std::size_t>(32, Free / 16);
  const std::size_t Rest = Free - Budget.Held * kPerFile;
  const std::size_t Makers = std::max<std::size_t>(1, Workers);
  const std::size_t MostMakers = Rest / (kPerFile + kPerMaker) - 1;  // leaving the committer's
  Budget.Makers = static_cast<unsigned>(std::clamp<std::size_t>(MostMakers, 1, Makers));
  const std::size_t Ahead = (Rest - (Budget.Makers + 1) * kPerMaker) / kPerFile;
  Budget.LookAhead = std::clamp<std::size_t>(Ahead, Budget.Makers + 1, 4096);
  return Budget;
}

}  // namespace

std::size_t MostOpenFilesOfRun(std::size_t Files, unsigned Workers) {
  const std::size_t Limit = OpenFileLimit();
  if (Limit < kKeptOpen + 2 * (kPerFile + kPerMaker)) return Limit;  // the run refuses to start
  const TDescriptorBudget Budget = BudgetWithin(Limit, Workers);
  const std::size_t Ahead = std::min(Budget.LookAhead, Files);
  return std::min(Limit, kKeptOpen + (Ahead + Budget.Held) * kPerFile + (Budget.Makers + 1) * kPerMaker);
}

namespace {

class TEngineRun {
 public:
  TEngineRun(TEngineHost& Host, const TEngineOptions& Options)
      : Host_(Host),
        Options_(Options),
        Standing_(Host.StandingAnswer()),
        AfterFailure_(Host.StandingAfterFailure()),
        Budget_(Options.Policy.MakesAhead() ? BudgetWithin(OpenFileLimit(), Options.Job.Executor->Workers())
                                            : TDescriptorBudget{}),
        SeveralMakers_(Options.Job.Executor->Workers() > 1 && Budget_.Makers > 1),
        Records_(Host.EntryCount()),
        Releases_(Budget_.Held) {}

  TBatchCounts Run();

  // What the job hosts do.
  void Record(TRecord& Record, TEvent Event) { Record.Events.push_back(std::move(Event)); }
  std::optional<bool> StandingAnswer() const { return Standing_; }
  bool SeveralMakers() const { return SeveralMakers_; }
  const TJobOptions& JobOptions() const { return Options_.Job; }
  TEngineHost& Host() { return Host_; }
  // In the turn: the overwrite question; Cancel ends the run.
  bool Ask(const std::string& Path);
  // In the turn: the host's overwrite call for Path, and what it says.
  TOverwriteReply AskHost(const std::string& Path);
  // In the turn: this run put a file in place at Path.
  void Wrote(const std::string& Path) { Written_.insert(Path); }
  // In the turn: the job's last word, with its warning.
  void ReportSaved(const TBatchFile& File, const std::string& OutputName, bool Saved, const std::string& LeftOut);

 private:
  void TakeEntries();
  void MakeAheadCounted(std::size_t Index);
  void Hold(std::unique_ptr<TAtomicOutputFile> Output);
  void MakeAhead(std::size_t Index);
  void MakeRoomFor(std::size_t Index);
  void Complete(std::size_t Index);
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
  const TDescriptorBudget Budget_;
  // With several makers each flushes its own file's contents; with one, the
  // committer starts the flushes of the files it puts in place together.
  const bool SeveralMakers_;
  std::vector<TRecord> Records_;
  std::vector<bool> SharesTarget_;
  // A failure made ahead waits for its turn, which may end the run: files
  // that start meanwhile wait for their turn too.
  std::atomic<bool> FailureWaits_{false};
  std::atomic<bool> Ended_{false};
  // A file found the disk full while others were made beside it: no file is
  // made ahead any more, as a run of one file after the other would not
  // have made it yet. Makers under way are counted, so that the file's turn
  // can wait for them before it gives their room back.
  std::atomic<bool> SpaceShort_{false};
  std::mutex MakersMutex_;
  std::condition_variable MakersDone_;
  std::size_t MakersUnderWay_ = 0;
  TReleases Releases_;
  // Only the committer's thread uses these.
  std::size_t PlacedUpTo_ = 0;  // files before it were put in place ahead as far as they could be
  std::set<std::string> Written_;  // the paths this run put files in place at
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
  void ReportFault(const std::string&, const std::string& SavedStatus, const std::string& Fault) override {
    Run_.Record(Record_, {TEvent::TKind::Fault, SavedStatus, nullptr, false, Fault});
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
  bool CommitOutput(std::unique_ptr<TAtomicOutputFile> Output, const std::string& Path, bool Agreed) override {
    const bool Placed = TJobHost::CommitOutput(std::move(Output), Path, Agreed);
    if (Placed) Run_.Wrote(Path);
    return Placed;
  }
  void ReportSaved(const std::string&, const std::string& OutputName, bool Saved, const std::string& LeftOut) override {
    this->Saved = Saved;
    Run_.ReportSaved(File_, OutputName, Saved, LeftOut);
  }
  void ReportFault(const std::string&, const std::string& SavedStatus, const std::string& Fault) override {
    Run_.Host().Fault(File_, SavedStatus, Fault);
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
      Records_.size(), Budget_.LookAhead, [this](std::size_t Index, std::size_t) { MakeAheadCounted(Index); },
      [this](std::size_t Index, std::size_t) { TakeTurn(Index); }, [this] { return Releases_.ReleaseOne(); },
      Budget_.Makers);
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
    SharesTarget_[Index] = !Targets.insert(JoinPath(File.TargetFolder, TargetNameOf(Direction, File.FileName, Options_.Job))).second;
  }
}

void TEngineRun::MakeAheadCounted(std::size_t Index) {
  {
    const std::lock_guard<std::mutex> Lock(MakersMutex_);
    ++MakersUnderWay_;
  }
  struct TDone {
    TEngineRun& Run;
    ~TDone() {
      {
        const std::lock_guard<std::mutex> Lock(Run.MakersMutex_);
        --Run.MakersUnderWay_;
      }
      Run.MakersDone_.notify_all();
    }
  } Done{*this};
  MakeAhead(Index);
}

void TEngineRun::MakeAhead(std::size_t Index) {
  TRecord& Record = Records_[Index];
  if (Ended_ || FailureWaits_ || SpaceShort_ || Record.Entry.Kind != TBatchEntry::TKind::File || SharesTarget_[Index])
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
      Record.ShortOfSpace = true;
      SpaceShort_ = true;
      return Record.Making.store(TMaking::InTurn, std::memory_order_release);
    }
    Record.Failure = CurrentFailure(Failure);
    if (AfterFailure_ != TAfterFailure::GoOn && !IsPassedOver(*Record.Failure)) FailureWaits_ = true;
  }
  Complete(Index);
  Record.Making.store(TMaking::MadeAhead, std::memory_order_release);
}

// An output that replaced a file, held until it may be let go of. Freeing the
// old files one after the other on the committer would be most of its work
// in a batch of small files, with the makers idle.
void TEngineRun::Hold(std::unique_ptr<TAtomicOutputFile> Output) {
  TReleases::TOutputs Overflow = Releases_.Add(std::move(Output));
  if (Overflow.size() > 1 && SeveralMakers_)
    Options_.Job.Executor->ParallelFor(Overflow.size(), [&](std::size_t Index) { Overflow[Index].reset(); });
}

// Before the second try of a file that found the disk full ahead: the files
// after it that were made meanwhile give their room back and are made again
// in their turn, and the files replaced so far are let go of. The disk then
// holds what a run of one file after the other holds at this file's turn.
void TEngineRun::MakeRoomFor(std::size_t Index) {
  {
    std::unique_lock<std::mutex> Lock(MakersMutex_);
    MakersDone_.wait(Lock, [this] { return MakersUnderWay_ == 0; });
  }
  for (std::size_t Later = Index + 1; Later < Records_.size(); ++Later) {
    TRecord& Record = Records_[Later];
    if (Record.Making.load(std::memory_order_acquire) != TMaking::MadeAhead) continue;
    Record.Events.clear();
    Record.Failure.reset();
    Record.Saved = true;
    Record.Making.store(TMaking::InTurn, std::memory_order_release);
  }
  Releases_.ReleaseAll();
}

void TEngineRun::Complete(std::size_t Index) {
  TRecord& Record = Records_[Index];
  if (Record.CompletedSaid) return;
  Record.CompletedSaid = true;
  Host_.Completed(Index);
}

void TEngineRun::TakeTurn(std::size_t Index) {
  TRecord& Record = Records_[Index];
  if (Ended_) {
    Complete(Index);
    return Finish(Index, TFileOutcome::NotRun);
  }
  if (!Options_.Policy.MakesAhead()) Record.Entry = Host_.Entry(Index);
  switch (Record.Entry.Kind) {
    case TBatchEntry::TKind::Stop:
      End(Index, true);
      Complete(Index);
      return Finish(Index, TFileOutcome::NotRun);
    case TBatchEntry::TKind::PassOver:
      Complete(Index);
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
  // A second try after a lack of space starts on the disk of a run of one
  // file after the other; any file gives back the room of the files
  // replaced so far first.
  if (Records_[Index].ShortOfSpace) MakeRoomFor(Index);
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
    Complete(Index);
    ReportFailure(Index, CurrentFailure(Failure));
    return;
  }
  Complete(Index);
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
      if (Event.Placed) Wrote(Event.Text);
    } catch (const std::exception& Failure) {
      Event.PlaceFailure = CurrentFailure(Failure);
    }
    return Event.Placed;
  }
  return true;  // nothing to put in place
}

TOverwriteReply TEngineRun::AskHost(const std::string& Path) {
  return Written_.count(Path) ? Host_.ConfirmOverwriteOfEarlier(Path) : Host_.ConfirmOverwrite(Path);
}

bool TEngineRun::Ask(const std::string& Path) {
  const TOverwriteReply Reply = AskHost(Path);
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
        AskHost(Event.Text);  // for its message; the answer stood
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
          if (!Record.Kept) Wrote(Path);
        } catch (const TRunStopped&) {
          Stopped = true;
        } catch (const std::exception& PlaceFailure) {
          Failure = CurrentFailure(PlaceFailure);
        }
        break;
      case TEvent::TKind::Saved:
        ReportSaved(File, Event.Text, Event.Flag && !Record.Kept, Event.LeftOut);
        break;
      case TEvent::TKind::Fault:
        // Of a saved output: one kept after all holds nothing of the source.
        if (!Record.Kept) Host_.Fault(File, Event.Text, Event.LeftOut);
        break;
    }
  }
  for (TEvent& Event : Record.Events) Hold(std::move(Event.Output));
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

std::string CountOf(std::size_t Count, const char* Noun) {
  return std::to_string(Count) + " " + Noun + (Count == 1 ? "" : "s");
}

}  // namespace

std::string TBatchCounts::EndingText() const {
  if (Converted + Skipped + Failed + NotRun == 0) return "No files converted";
  if (Skipped + Failed + NotRun == 0) return kAllFilesConverted;
  std::string Text = CountOf(Converted, "file") + " converted";
  if (Skipped) Text += ", " + std::to_string(Skipped) + " skipped";
  if (Failed) Text += ", " + std::to_string(Failed) + " failed";
  if (NotRun) Text += ", " + std::to_string(NotRun) + " not attempted";
  return Text;
}

std::string NoSourceFilesText(const TDirection& Direction) {
  return "No " + std::string(Direction.SourceFormat) + " files found";
}

TBatchCounts RunBatchEngine(TEngineHost& Host, const TEngineOptions& Options) {
  TEngineRun Run(Host, Options);
  return Run.Run();
}

}  // namespace meshferry
