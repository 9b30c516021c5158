#include "convert/ParallelBatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <set>

#include "platform/Limits.h"
#include "platform/Parallel.h"

namespace meshferry {

namespace {

// Something a job told its host, kept until the job's turn comes.
struct TEvent {
  enum class TKind { Status, Confirm, Commit, Saved, Failure };
  TEvent(TKind Kind, std::string Text, std::unique_ptr<TAtomicOutputFile> Output = nullptr, bool Flag = false,
         std::string LeftOut = {})
      : Kind(Kind), Text(std::move(Text)), Output(std::move(Output)), Flag(Flag), LeftOut(std::move(LeftOut)) {}

  TKind Kind;
  std::string Text;  // the status, the path asked about or written, the output's name, the failure
  std::unique_ptr<TAtomicOutputFile> Output;
  bool Flag;            // Commit: the user agreed to replace; Saved: the job saved
  std::string LeftOut;  // Saved: what the output leaves out, if anything
  // Commit: put in place ahead of the file's turn, with the files around it;
  // or the failure that doing so met, which the turn reports.
  bool Placed = false;
  std::optional<std::string> PlaceFailure;
};

// One file's part of the run. Its worker alone touches it until Done; after
// that only the thread that reports it.
struct TSlot {
  std::vector<TEvent> Events;
  TFileOutcome Outcome = TFileOutcome::NotRun;
  bool Kept = false;  // the output was not put in place: a file had appeared there
  bool Live = false;  // its turn has come while it runs: events go straight out
  bool Done = false;
};

// Raised inside a job that waits for its turn when the run has ended.
struct TRunStopped {};

// Letting go of an output that replaced a file is where the system frees the
// old file, which waits on the disk's journal: it is done off the thread that
// puts files in place, a few outputs at a time, and over before the run
// returns. Each output held holds a descriptor: few are let go of at once,
// within the room the run leaves beside its files in flight.
class TBackgroundRelease {
 public:
  TBackgroundRelease() = default;
  ~TBackgroundRelease() {
    Launch();
    for (std::future<void>& Release : Releases_) Release.wait();
  }
  TBackgroundRelease(const TBackgroundRelease&) = delete;
  TBackgroundRelease& operator=(const TBackgroundRelease&) = delete;

  void Add(std::unique_ptr<TAtomicOutputFile> Output) {
    if (!Output) return;
    Batch_.push_back(std::move(Output));
    if (Batch_.size() >= kBatch) Launch();
  }

 private:
  static constexpr std::size_t kBatch = 16;
  static constexpr std::size_t kMostUnderWay = 2;
  using TOutputs = std::vector<std::unique_ptr<TAtomicOutputFile>>;

  void Launch() noexcept {
    if (Batch_.empty()) return;
    std::erase_if(Releases_, [](const std::future<void>& Release) {
      return Release.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    if (Releases_.size() >= kMostUnderWay) {
      Releases_.front().wait();
      Releases_.erase(Releases_.begin());
    }
    try {
      Releases_.push_back(std::async(std::launch::async, [Outputs = std::move(Batch_)]() mutable { Outputs.clear(); }));
    } catch (const std::exception&) {
      // No thread to be had: let go of them here.
    }
    Batch_.clear();
  }

  TOutputs Batch_;
  std::vector<std::future<void>> Releases_;
};

class TOrderedRun {
 public:
  TOrderedRun(const TDirection& Direction, const std::vector<TBatchFile>& Files, const TJobOptions& Options,
              unsigned Threads, bool KeepGoing, TParallelBatchHost& Host, TSerialCommits Commits,
              TFolderFlushing Flushing)
      : Direction_(Direction),
        Files_(Files),
        Options_(Options),
        KeepGoing_(KeepGoing),
        Host_(Host),
        Serial_(Threads == 1 && Commits == TSerialCommits::InTurn),
        OneJobAtATime_(Threads == 1 && Commits == TSerialCommits::Overlapped),
        SharedFlushes_(Flushing == TFolderFlushing::Shared && !Serial_),
        Window_(LookAhead()),
        Slots_(Files.size()),
        SharesTarget_(FilesSharingATarget()) {}

  TBatchCounts Run(unsigned Threads) {
    // One thread converts while the other puts the files before in place.
    if (OneJobAtATime_) Threads = 2;
    const auto Body = [this](std::size_t Index) { RunFile(Index); };
    // On the host's executor, when it has workers, so that the files and
    // what each does in parallel share its threads: the calling thread and
    // at most Threads - 1 workers convert files, the rest help them. Its
    // bodies wait for their turn, which the executor's claims in order
    // allow; a run without workers has threads of its own.
    if (Options_.Executor->Workers() > 0)
      Options_.Executor->ParallelFor(Files_.size(), Body, Threads);
    else
      ParallelFor(Files_.size(), Threads, Body);
    return Counts_;
  }

  // What the job's host proxy does with each kind of call.
  void Record(std::size_t Index, TEvent Event) {
    TSlot& Slot = Slots_[Index];
    if (Slot.Live)
      Replay(Event, Slot);
    else
      Slot.Events.push_back(std::move(Event));
  }
  bool IsLive(std::size_t Index) const { return Slots_[Index].Live; }
  // Whether a file's worker flushes its output itself: with several jobs
  // at once the flushes go side by side; with one, the thread that puts the
  // files in place flushes them while the next files are converted.
  bool FlushesAhead() const { return !OneJobAtATime_; }
  const TJobOptions& JobOptions() const { return Options_; }
  bool Confirm(std::size_t Index, const std::string& Path) {
    if (const std::optional<bool> Answer = Host_.StandingAnswer()) {
      Record(Index, {TEvent::TKind::Confirm, Path});
      return *Answer;
    }
    GoLive(Index);
    return Host_.ConfirmOverwrite(Path);
  }

 private:
  // Each file made but not yet reported holds its output open (and may hold
  // the target it replaces): as many as the open-file limit allows, with
  // room for everything else. Too few leaves workers idle behind one large
  // file, and with one job at a time leaves few files to put in place
  // together.
  static std::size_t LookAhead() {
    const std::size_t Limit = OpenFileLimit();
    return std::clamp<std::size_t>(Limit > 128 ? (Limit - 128) / 2 : 0, 16, 4096);
  }

  std::vector<bool> FilesSharingATarget() const {
    std::vector<bool> Shares(Files_.size());
    std::set<std::string> Seen;
    for (std::size_t I = 0; I < Files_.size(); ++I)
      Shares[I] = !Seen.insert(JoinPath(Files_[I].TargetFolder, TargetNameOf(Direction_, Files_[I].FileName))).second;
    return Shares;
  }

  void RunFile(std::size_t Index);
  void WaitUntil(std::unique_lock<std::mutex>& Lock, auto Condition) { Changed_.wait(Lock, Condition); }
  void GoLive(std::size_t Index);
  void Complete(std::size_t Index);
  void PlaceAhead(std::size_t From, std::size_t To);
  bool PlaceWithoutAsking(TSlot& Slot, TFolderFlushes& Flushes);
  void Report(std::size_t Index, TSlot& Slot);
  void Replay(TEvent& Event, TSlot& Slot);

  const TDirection& Direction_;
  const std::vector<TBatchFile>& Files_;
  const TJobOptions& Options_;
  const bool KeepGoing_;
  TParallelBatchHost& Host_;
  const bool Serial_;
  // One job at a time, files put in place while the next ones are converted.
  const bool OneJobAtATime_;
  const bool SharedFlushes_;
  // How far ahead of the reported files a job may start.
  const std::size_t Window_;
  std::vector<TSlot> Slots_;
  const std::vector<bool> SharesTarget_;
  TBackgroundRelease Releases_;  // used by the reporting thread only

  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::size_t Next_ = 0;   // the first file not reported yet
  // The files before it have been put in place ahead, as far as they could
  // be; only the reporting thread uses it.
  std::size_t PlacedUpTo_ = 0;
  // With one job at a time: the file whose job may run. A job that failed
  // hands on only once it is reported, so that a failure that ends the run
  // lets no later file start.
  std::size_t JobTurn_ = 0;
  bool Reporting_ = false;  // a thread is reporting files
  std::atomic<bool> Stopped_{false};
  TBatchCounts Counts_;
};

// The proxy a job talks to: everything goes into the file's slot.
class TSlotHost final : public TJobHost {
 public:
  TSlotHost(TOrderedRun& Run, std::size_t Index) : Run_(Run), Index_(Index) {}
  void SetStatusText(const std::string& Text) override { Run_.Record(Index_, {TEvent::TKind::Status, Text}); }
  void RefreshTargetList() override {}
  bool ConfirmOverwrite(const std::string& Path) override { return Run_.Confirm(Index_, Path); }
  // Put in place when the file's turn comes; whether it was is known then,
  // and so is the status that says so.
  bool CommitOutput(std::unique_ptr<TAtomicOutputFile> Output, const std::string& Path, bool Agreed) override {
    if (Run_.IsLive(Index_)) return TJobHost::CommitOutput(std::move(Output), Path, Agreed);
    if (Run_.FlushesAhead()) Output->SyncContents();
    Run_.Record(Index_, {TEvent::TKind::Commit, Path, std::move(Output), Agreed});
    return true;
  }
  void ReportSaved(const std::string&, const std::string& OutputName, bool Saved, const std::string& LeftOut) override {
    Run_.Record(Index_, {TEvent::TKind::Saved, OutputName, nullptr, Saved, LeftOut});
  }
  TJobOptions JobOptions() override { return Run_.JobOptions(); }

 private:
  TOrderedRun& Run_;
  std::size_t Index_;
};

void TOrderedRun::RunFile(std::size_t Index) {
  TSlot& Slot = Slots_[Index];
  try {
    {
      std::unique_lock<std::mutex> Lock(Mutex_);
      WaitUntil(Lock, [&] { return Index < Next_ + Window_ || Stopped_; });
      if (OneJobAtATime_) WaitUntil(Lock, [&] { return JobTurn_ == Index || Next_ == Index || Stopped_; });
    }
    if (Stopped_) throw TRunStopped{};
    // A file that writes where an earlier one wrote must see that file first.
    if (Serial_ || SharesTarget_[Index]) GoLive(Index);
    const TBatchFile& File = Files_[Index];
    TSlotHost Host(*this, Index);
    Host_.PrepareTarget(File);
    const bool Saved = RunJob(Direction_, File.SourceFolder, File.FileName, File.TargetFolder, Host,
                              TRecordHome::OwnedByJob);
    if (!Slot.Kept) Slot.Outcome = Saved ? TFileOutcome::Converted : TFileOutcome::Skipped;
  } catch (const TRunStopped&) {
    Slot.Outcome = TFileOutcome::NotRun;
  } catch (const std::exception& Failure) {
    Record(Index, {TEvent::TKind::Failure, Failure.what(), nullptr});
    Slot.Outcome = TFileOutcome::Failed;
  }
  Complete(Index);
}

// Waits until every file before Index is reported, then reports what Index
// has recorded; from then on its events go out as they come.
void TOrderedRun::GoLive(std::size_t Index) {
  TSlot& Slot = Slots_[Index];
  {
    std::unique_lock<std::mutex> Lock(Mutex_);
    WaitUntil(Lock, [&] { return (Next_ == Index && !Reporting_) || Stopped_; });
  }
  if (Stopped_) throw TRunStopped{};
  Slot.Live = true;
  std::vector<TEvent> Recorded = std::move(Slot.Events);
  Slot.Events.clear();
  for (TEvent& Event : Recorded) Replay(Event, Slot);
}

void TOrderedRun::Complete(std::size_t Index) {
  Host_.Completed(Index);
  std::unique_lock<std::mutex> Lock(Mutex_);
  Slots_[Index].Done = true;
  if (OneJobAtATime_ && (KeepGoing_ || Slots_[Index].Outcome != TFileOutcome::Failed)) {
    JobTurn_ = Index + 1;
    Changed_.notify_all();
  }
  if (Reporting_) return;  // that thread will come to this file
  Reporting_ = true;
  while (Next_ < Slots_.size() && Slots_[Next_].Done) {
    std::size_t Made = Next_;
    if (SharedFlushes_ && PlacedUpTo_ <= Next_)
      while (Made < Slots_.size() && Slots_[Made].Done) ++Made;
    Lock.unlock();
    if (Made > Next_) PlaceAhead(Next_, Made);
    Report(Next_, Slots_[Next_]);
    Lock.lock();
    ++Next_;
    Changed_.notify_all();
  }
  Reporting_ = false;
  Changed_.notify_all();
}

// Puts the outputs of the files made, From on, in place in list order and
// flushes their folders once, before the first of them reports "Saved".
// It stops at the first file that needs its turn for that: a question (a file
// appeared where it writes), a failure (its own, or that of putting it in
// place, which is kept for its turn), or a run that has ended; that file
// and those after it go in their turn.
void TOrderedRun::PlaceAhead(std::size_t From, std::size_t To) {
  TFolderFlushes Flushes;
  // Contents not flushed yet (one job at a time) all start for the disk at
  // once, so that their flushes one after the other wait about once; not
  // those after a failed file, which may never be put in place.
  for (std::size_t Index = From; Index < To && Slots_[Index].Outcome != TFileOutcome::Failed; ++Index)
    for (TEvent& Event : Slots_[Index].Events)
      if (Event.Kind == TEvent::TKind::Commit) Event.Output->StartFlush();
  std::size_t Index = From;
  while (Index < To && !Stopped_ && PlaceWithoutAsking(Slots_[Index], Flushes)) ++Index;
  // The file it stopped at is left to its turn as it is.
  PlacedUpTo_ = Index < To ? Index + 1 : To;
  Flushes.Flush();
}

// False when the slot needs its turn (see PlaceAhead).
bool TOrderedRun::PlaceWithoutAsking(TSlot& Slot, TFolderFlushes& Flushes) {
  if (Slot.Outcome != TFileOutcome::Converted && Slot.Outcome != TFileOutcome::Skipped) return false;
  for (TEvent& Event : Slot.Events) {
    if (Event.Kind != TEvent::TKind::Commit) continue;
    try {
      Event.Placed = Event.Output->Commit(Event.Flag, &Flushes);
    } catch (const std::exception& Failure) {
      Event.PlaceFailure = Failure.what();
    }
    return Event.Placed;
  }
  return true;  // nothing to put in place
}

// Files after the one that ended the run are dropped with what they wrote:
// their temporary files go with their events.
void TOrderedRun::Report(std::size_t Index, TSlot& Slot) {
  if (Stopped_) Slot.Outcome = TFileOutcome::NotRun;
  if (Slot.Outcome != TFileOutcome::NotRun)
    for (TEvent& Event : Slot.Events) {
      // A commit that fails ends what the file reports; a job that failed
      // has its failure still to come, after its earlier lines.
      const bool Failing = Slot.Outcome == TFileOutcome::Failed;
      Replay(Event, Slot);
      if (!Failing && Slot.Outcome == TFileOutcome::Failed) break;
    }
  for (TEvent& Event : Slot.Events) Releases_.Add(std::move(Event.Output));
  Slot.Events.clear();
  switch (Slot.Outcome) {
    case TFileOutcome::Converted:
      ++Counts_.Converted;
      break;
    case TFileOutcome::Skipped:
      ++Counts_.Skipped;
      break;
    case TFileOutcome::Failed:
      ++Counts_.Failed;
      Counts_.FailedFiles.push_back(Index);
      if (!KeepGoing_) Stopped_ = true;
      break;
    case TFileOutcome::NotRun:
      ++Counts_.NotRun;
      break;
  }
  Host_.Finished(Index, Slot.Outcome);
}

void TOrderedRun::Replay(TEvent& Event, TSlot& Slot) {
  const TBatchFile& File = Files_[static_cast<std::size_t>(&Slot - Slots_.data())];
  switch (Event.Kind) {
    case TEvent::TKind::Status:
      Host_.Status(Event.Text);
      break;
    case TEvent::TKind::Confirm:
      Host_.ConfirmOverwrite(Event.Text);  // for its message; the answer stood
      break;
    case TEvent::TKind::Commit:
      if (Event.Placed) break;
      if (Event.PlaceFailure) {
        Host_.Failed(File, *Event.PlaceFailure);
        Slot.Outcome = TFileOutcome::Failed;
        break;
      }
      try {
        const std::string& Path = Event.Text;
        if (!CommitFile(*Event.Output, TReplaceQuestion{Event.Flag, [&] { return Host_.ConfirmOverwrite(Path); }})) {
          Slot.Kept = true;
          Slot.Outcome = TFileOutcome::Skipped;
        }
      } catch (const std::exception& Failure) {
        Host_.Failed(File, Failure.what());
        Slot.Outcome = TFileOutcome::Failed;
      }
      break;
    case TEvent::TKind::Saved: {
      const bool Saved = Event.Flag && !Slot.Kept;
      const std::string Status = Event.Text + (Saved ? " Saved" : " Skipped");
      Host_.Status(Status);
      if (Saved && !Event.LeftOut.empty()) Host_.Warning(File, Status, Event.LeftOut);
      break;
    }
    case TEvent::TKind::Failure:
      Host_.Failed(File, Event.Text);
      Slot.Outcome = TFileOutcome::Failed;
      break;
  }
}

}  // namespace

TBatchCounts RunParallelBatch(const TDirection& Direction, const std::vector<TBatchFile>& Files,
                              const TJobOptions& Options, unsigned Threads, bool KeepGoing, TParallelBatchHost& Host,
                              TSerialCommits Commits, TFolderFlushing Flushing) {
  TOrderedRun Run(Direction, Files, Options, Threads, KeepGoing, Host, Commits, Flushing);
  return Run.Run(Threads);
}

}  // namespace meshferry
