#pragma once
// The threads one run may use. The host makes one executor from its thread
// count (the command line's -j, the window's default) and hands it to
// everything that runs work in parallel: whole-file reading, list reading,
// the writer's formatting and the batch itself. Readers and writers never
// start threads of their own; they split their work over the executor they
// are given, so a run never has more worker threads than its executor.

#include <cstddef>
#include <functional>

#include "platform/Parallel.h"

namespace meshferry {

class TExecutor {
 public:
  // At most Threads threads run the executor's work at once (0: one per
  // core, HardwareThreads()).
  explicit TExecutor(unsigned Threads = 0, TParallelBackend Backend = TParallelBackend::Default);
  ~TExecutor();
  TExecutor(const TExecutor&) = delete;
  TExecutor& operator=(const TExecutor&) = delete;

  // The most threads that run its work at once; at least 1.
  unsigned Threads() const { return Threads_; }

  // ParallelFor (platform/Parallel.h) on this executor's threads, and on at
  // most Limit of them when Limit is not 0.
  void ParallelFor(std::size_t Count, const std::function<void(std::size_t)>& Body, unsigned Limit = 0);

  // MakeInParallelUseInOrder (platform/Parallel.h) on this executor's
  // threads, at most Limit of them making when Limit is not 0.
  void MakeInParallelUseInOrder(std::size_t Count, std::size_t Slots,
                                const std::function<void(std::size_t, std::size_t)>& Make,
                                const std::function<void(std::size_t, std::size_t)>& Use,
                                const std::function<bool()>& Idle = {}, unsigned Limit = 0);

 private:
  unsigned Limited(unsigned Limit) const { return Limit == 0 || Limit > Threads_ ? Threads_ : Limit; }

  unsigned Threads_;
  TParallelBackend Backend_;
};

// An executor of one thread: all its work runs on the calling thread, in
// order. For callers that were given no executor.
TExecutor& SerialExecutor();

}  // namespace meshferry
