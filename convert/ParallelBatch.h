#pragma once
// A batch of files converted side by side, for the command line. What the
// user sees is what a one-at-a-time run shows: status lines, questions and
// failures come in the order of the list, files appear in that order, and a
// failure that ends the run leaves nothing of the files after it. Only the
// work between (loading, converting, writing the temporary file) overlaps.
//
// The jobs share no state: each keeps its mesh or document to itself (not
// CurrentMesh or CurrentDocument), each ASE file has its own decimal
// separator, and everything a job tells its host is recorded in the job's
// own slot and replayed in list order by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/Directions.h"

namespace meshferry {

// One file of the batch; FileName may hold a relative folder ("sub/a.xm"),
// which the output keeps ("sub/a.ase" under TargetFolder).
struct TBatchFile {
  std::string SourceFolder;
  std::string FileName;
  std::string TargetFolder;
  std::uint64_t Bytes = 0;  // the source's size, for progress figures
};

enum class TFileOutcome { Converted, Skipped, Failed, NotRun };

// The person or script that runs the batch. Every call but Completed comes
// in list order, one at a time; Completed comes from any thread, at any time,
// and must be safe for that.
class TParallelBatchHost {
 public:
  virtual ~TParallelBatchHost() = default;
  virtual void Status(const std::string& Text) = 0;
  // The answer to the overwrite question when it is given without asking
  // anybody (a flag, or no terminal); none when a person must be asked.
  virtual std::optional<bool> StandingAnswer() const = 0;
  // A file exists at Path. In list order: when a person is asked, the files
  // before have all been reported first.
  virtual bool ConfirmOverwrite(const std::string& Path) = 0;
  virtual void Failed(const TBatchFile& File, const std::string& Message) = 0;
  // File was saved (SavedStatus has just been shown), but its output leaves
  // out what Warning says.
  virtual void Warning(const TBatchFile& File, const std::string& SavedStatus, const std::string& Warning) = 0;
  // File Index is reported whole (its lines, its failure).
  virtual void Finished(std::size_t Index, TFileOutcome Outcome) = 0;
  // File Index's work is done (it may not be reported yet).
  virtual void Completed(std::size_t Index) = 0;
  // Called on the job's thread before its job: make the target folder
  // ready; raise to fail the file.
  virtual void PrepareTarget(const TBatchFile& File) = 0;
};

struct TBatchCounts {
  std::size_t Converted = 0, Skipped = 0, Failed = 0, NotRun = 0;
  std::vector<std::size_t> FailedFiles;  // indices into the list
};

// How a run on one thread puts its files in place: each before the next file
// starts, or while the next files are converted (on a second thread, which
// only puts files in place, in list order). Either way one file is
// converted at a time and the host sees the same calls.
enum class TSerialCommits { InTurn, Overlapped };

// How files put in place in list order reach the disk: each with a flush of
// its folder of its own, or, for the files that are made already when their
// turn comes, put in place one after the other with one flush of each folder
// for all of them. Either way a file is reported saved only once it is on
// disk, and the host sees the same calls in the same order. (A run of one
// job at a time that puts each file in place in turn has nothing to share.)
enum class TFolderFlushing { PerFile, Shared };

// Runs Direction's job with Options for every file on Threads threads (0: as many as the
// machine has; 1: one after the other, as Commits says). Without KeepGoing the
// first failure in list order ends the run: no file after it is written.
TBatchCounts RunParallelBatch(const TDirection& Direction, const std::vector<TBatchFile>& Files,
                              const TJobOptions& Options, unsigned Threads, bool KeepGoing, TParallelBatchHost& Host,
                              TSerialCommits Commits = TSerialCommits::InTurn,
                              TFolderFlushing Flushing = TFolderFlushing::Shared);

}  // namespace meshferry
