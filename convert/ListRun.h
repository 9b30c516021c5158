#pragma once
// The window's batch run through the batch engine: what "Convert Selected"
// does. The window's host sees the calls RunBatch makes, in the same order;
// the jobs run one at a time, in list order, each file's reading and
// writing on the threads of the executor.

#include <exception>
#include <string>

#include "convert/BatchRun.h"
#include "platform/Executor.h"

namespace meshferry {

struct TRunOutcome {
  enum class TEnd { Completed, Stopped, Failed };
  TEnd End = TEnd::Completed;
  // Stopped: the first selected item that was not attempted, if any.
  std::string NotAttempted;
  // Failed: the item whose job failed (empty when the failure came from
  // outside a job) and the failure itself.
  std::string FailedFile;
  std::exception_ptr Failure;
};

// Runs the selected items of Host's list. A failure that the host does not
// continue after ends the run at its item, as in RunBatch, and comes back in
// the outcome; so does a stop. A failure of the host's own calls outside a
// job propagates.
TRunOutcome RunList(TBatchHost& Host, const TBatchJobs& Jobs, TExecutor& Executor);

}  // namespace meshferry
