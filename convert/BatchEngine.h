#pragma once
// The one batch engine: every host (the window, the command line, the hosts
// to come) converts its files through it, talking to it through TEngineHost.
//
// The engine works in three stages:
//  - jobs make files, each on a thread of the run's executor: a job loads
//    its source and writes its output to a temporary file, while everything
//    it tells its host is recorded with the file;
//  - one committer, on the thread that called the run, puts the outputs in
//    place in list order, flushes their folders and lets go of the files
//    they replaced;
//  - one reporter, on the same thread, replays each file's recorded calls to
//    the host in list order.
// So the host sees what a run of one file after the other shows: status
// lines, questions and failures in list order, files appearing in that
// order, and nothing written after a failure that ends the run. Only the
// making of files overlaps.
//
// A file that cannot be made ahead of its turn (a person must be asked about
// it, it writes where an earlier file writes, it ran out of space while
// others were being made, or the policy says so) is made in its turn
// instead, on the committer's thread, with its calls going straight to the
// host.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "convert/Directions.h"
#include "platform/Error.h"

namespace meshferry {

// One file of a batch; FileName may hold a relative folder ("sub/a.xm"),
// which the output keeps ("sub/a.ase" under TargetFolder).
struct TBatchFile {
  std::string SourceFolder;
  std::string FileName;
  std::string TargetFolder;
  std::uint64_t Bytes = 0;  // the source's size, for progress figures
  std::size_t Direction = 0;  // the row of Directions() whose job converts it
};

// One entry of the host's list: a file to convert, an entry passed over
// (an item not selected), or the end of the run (the user stopped it).
struct TBatchEntry {
  enum class TKind { File, PassOver, Stop };
  TKind Kind = TKind::PassOver;
  TBatchFile File;

  static TBatchEntry Convert(TBatchFile File) { return {TKind::File, std::move(File)}; }
  static TBatchEntry PassOver() { return {TKind::PassOver, {}}; }
  static TBatchEntry Stop() { return {TKind::Stop, {}}; }
};

// Passed: the entry was not a file. NotRun: the run ended before it.
enum class TFileOutcome { Converted, Skipped, Failed, NotRun, Passed };

// The answer to "File Already exists! do you wish to overwrite it?"; Cancel
// keeps the file and ends the run, as a stop does.
enum class TOverwriteReply { Yes, No, Cancel };

// What the run does after a failed file.
enum class TAfterFailure { GoOn, Stop };

// A failed file's failure: the exception as the job raised it, and its text.
struct TBatchFailure {
  std::exception_ptr Exception;
  std::string Message;
  // Where in the source it arose, when the reader knows (the line of an
  // ASE file, the byte of an XM file).
  TErrorPlace Place = {};
};

// A place the file would be written to leads out of its output folder: the
// file is passed over, not failed. Its host hears of it through Failed; it
// counts as skipped, and the run goes on.
bool IsPassedOver(const TBatchFailure& Failure);

// The person or script that runs the batch. Every call but Completed and
// Progress comes in list order, one at a time, on the thread that called
// the run; Completed and Progress come from any thread, at any time, and
// must be safe for that.
class TEngineHost {
 public:
  virtual ~TEngineHost() = default;

  // The entries of the list, counted once when the run starts.
  virtual std::size_t EntryCount() = 0;
  // Entry Index, asked once, in list order: all of them when the run starts,
  // or each in its turn, just before its job, when the run makes every file
  // in turn (TCommitPolicy::InTurn).
  virtual TBatchEntry Entry(std::size_t Index) = 0;

  virtual void Status(const std::string& Text) = 0;
  // A written file should show up in the host's list of targets.
  virtual void RefreshTargets() {}
  // The answer to the overwrite question when it is given without asking
  // anybody (a flag, "Yes to All", no terminal); none when a person must be
  // asked, which happens in the file's turn.
  virtual std::optional<bool> StandingAnswer() const = 0;
  // A file exists at Path. When a person is asked, the files before have all
  // been reported first. With a standing answer the call is made for its
  // message only, and its reply is not used.
  virtual TOverwriteReply ConfirmOverwrite(const std::string& Path) = 0;
  // The same, when the file at Path is one this run wrote for an earlier
  // entry: a host may say so instead of calling it a file that was there.
  virtual TOverwriteReply ConfirmOverwriteOfEarlier(const std::string& Path) { return ConfirmOverwrite(Path); }
  // What the run does after a failure, when that is decided without asking
  // (--keep-going or not); none when Failed decides each time.
  virtual std::optional<TAfterFailure> StandingAfterFailure() const = 0;
  // File failed; the reply says whether the run goes on.
  virtual TAfterFailure Failed(const TBatchFile& File, const TBatchFailure& Failure) = 0;
  // File was saved (SavedStatus has just been shown), but its output leaves
  // out what Warning says.
  virtual void Warning(const TBatchFile& File, const std::string& SavedStatus, const std::string& Warning) = 0;
  // File was saved, and its output holds the source's fault that Text
  // says (TJobHost::ReportFault). By default told as Warning tells.
  virtual void Fault(const TBatchFile& File, const std::string& SavedStatus, const std::string& Text) {
    Warning(File, SavedStatus, Text);
  }
  // Entry Index is reported whole (its lines, its failure).
  virtual void Finished(std::size_t Index, TFileOutcome Outcome) {
    (void)Index;
    (void)Outcome;
  }
  // Entry Index's work is done (it may not be reported yet).
  virtual void Completed(std::size_t Index) { (void)Index; }
  // Entry Index's job has read or written Bytes of its file so far.
  virtual void Progress(std::size_t Index, std::uint64_t Bytes) {
    (void)Index;
    (void)Bytes;
  }
  // Called on the job's thread before its job: make the target folder
  // ready; raise to fail the file.
  virtual void PrepareTarget(const TBatchFile& File) { (void)File; }
};

// How files reach their place.
//  - InTurn: each file is made in its turn and put in place before the next
//    one is looked at, all on the calling thread (the window: its list may
//    change what the next entry is).
//  - Ahead: files are made ahead of their turn on the executor's threads
//    while the committer puts the ones before in place. With SharedFlushes
//    the files that are made already when their turn comes are put in place
//    one after the other with one flush of each folder for all of them;
//    else each with a flush of its own. Either way a file is reported saved
//    only once it is on disk.
class TCommitPolicy {
 public:
  static TCommitPolicy InTurn() { return TCommitPolicy(false, false); }
  static TCommitPolicy Ahead(bool SharedFlushes = true) { return TCommitPolicy(true, SharedFlushes); }

  bool MakesAhead() const { return MakesAhead_; }
  bool SharesFlushes() const { return SharesFlushes_; }

 private:
  TCommitPolicy(bool MakesAhead, bool SharesFlushes) : MakesAhead_(MakesAhead), SharesFlushes_(SharesFlushes) {}
  bool MakesAhead_;
  bool SharesFlushes_;
};

struct TBatchCounts {
  std::size_t Converted = 0, Skipped = 0, Failed = 0, NotRun = 0;
  std::vector<std::size_t> FailedFiles;  // indices into the list
  // The run ended at this entry (a stop, Cancel, or a failure that ended it);
  // none when it went through the whole list.
  std::optional<std::size_t> EndedAt;
  bool Stopped = false;  // it ended by a stop or Cancel, not by a failure

  // The one line that closes a run no failure or stop ended, the same for
  // every host: "All files converted!" only when every file was converted;
  // "2 files converted, 1 skipped" when some were kept (--no-overwrite, a
  // No, nobody to ask); "No files converted" when there were none.
  std::string EndingText() const;
};

// The closing line of a run that found no file of Direction's source
// format: "No XM files found".
std::string NoSourceFilesText(const TDirection& Direction);

struct TEngineOptions {
  TCommitPolicy Policy = TCommitPolicy::Ahead();
  // The choices of the run for every job, and its executor, whose threads
  // make the files ahead of their turn.
  TJobOptions Job = {};
  // The job of each direction; the default jobs keep their records to
  // themselves, as jobs side by side must.
  TBatchJobs Jobs = JobsOwningTheirRecords();
};

// Runs the host's list. Returns the counts; failures are reported through
// the host, never raised. Raises, before any file, only when a run that
// makes files ahead cannot be kept within the open-file limit.
TBatchCounts RunBatchEngine(TEngineHost& Host, const TEngineOptions& Options);

// The most files a run of Files files that makes them ahead, on an executor
// of Workers workers, holds open at once, within the open-file limit: what
// a host reserves (ReserveOpenFiles) before it starts the executor.
std::size_t MostOpenFilesOfRun(std::size_t Files, unsigned Workers);

}  // namespace meshferry
