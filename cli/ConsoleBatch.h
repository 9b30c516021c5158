#pragma once
// The command line's batch: which files a run converts (given one by one,
// or found under folders), converting them side by side, and what the
// terminal shows of it (status lines, questions, progress, the summary).

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "convert/BatchEngine.h"
#include "convert/Directions.h"

namespace meshferry {

enum class TOverwrite { Ask, Always, Never };

struct TBatchOptions {
  const TDirection* Direction = nullptr;
  std::string TargetFolder = ".";
  TOverwrite Overwrite = TOverwrite::Ask;
  bool KeepGoing = false;
  bool Recursive = false;  // the sources are folders, mirrored under TargetFolder
  bool Hidden = false;     // recursive runs also take names that begin with "."
  bool Quiet = false;      // print failures only
  // No Direction: each source goes by its extension (DirectionOfSource)
  // into its own folder, as files dropped on the program do.
  bool ByExtension = false;
  unsigned Jobs = 0;       // files converted at once; 0: one per core
  TJobOptions Job;         // what the jobs write (--object, --merge)
  std::vector<std::string> Sources;
};

// The workers of a run of Files without -j: one per core, fewer for fewer
// files than cores, whose text would keep no more busy.
unsigned DefaultJobs(const std::vector<TBatchFile>& Files);

// Returns the exit status: 0 every file converted (or kept as asked), 1 a
// file failed or a folder could not be read.
int RunConsoleBatch(const TBatchOptions& Options, TConsole& Console);

}  // namespace meshferry
