#pragma once
// The window's batch run (RunList) off the window's thread. The run's worker
// makes its calls on the host as before, but each is carried out on the
// window's thread while the worker waits for it, so the window sees the same
// calls in the same order and keeps painting (and answering Escape) between
// them.

#include <QObject>
#include <atomic>

#include "convert/ListRun.h"
#include "platform/Executor.h"

namespace meshferry {

class TBackgroundRun {
 public:
  // WindowHost's calls are made on Window's thread, the thread that calls
  // Execute.
  // Each file's reading and writing runs on Executor's threads.
  TBackgroundRun(TBatchHost& WindowHost, QObject& Window, const TBatchJobs& Jobs, TExecutor& Executor);

  // Runs the batch to its end while the calling thread's events are handled.
  TRunOutcome Execute();
  // Any thread: the run ends before the next item, the current one is
  // finished first.
  void RequestStop() { StopRequested_ = true; }
  bool StopRequested() const { return StopRequested_; }

 private:
  TBatchHost& WindowHost_;
  QObject& Window_;
  TBatchJobs Jobs_;
  TExecutor& Executor_;
  std::atomic<bool> StopRequested_ = false;
};

}  // namespace meshferry
