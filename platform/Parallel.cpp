#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#ifdef MESHFERRY_HAVE_TBB
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#endif

namespace meshferry {

namespace {

// What the workers share: the next index to claim and the first failure.
class TIndexClaims {
 public:
  TIndexClaims(std::size_t Count, const std::function<void(std::size_t)>& Body) : Count_(Count), Body_(Body) {}

  // One worker's loop: claim the next index, run it, until none is left or
  // a body has failed.
  void Work() {
    for (;;) {
      if (Failed_.load(std::memory_order_relaxed)) return;
      const std::size_t Index = Next_.fetch_add(1);
      if (Index >= Count_) return;
      try {
        Body_(Index);
      } catch (...) {
        Fail(std::current_exception());
        return;
      }
    }
  }

  void RethrowFailure() const {
    if (Failure_) std::rethrow_exception(Failure_);
  }

 private:
  void Fail(std::exception_ptr Failure) {
    std::lock_guard<std::mutex> Lock(FailureMutex_);
    if (!Failure_) Failure_ = Failure;
    Failed_.store(true);
  }

  const std::size_t Count_;
  const std::function<void(std::size_t)>& Body_;
  std::atomic<std::size_t> Next_{0};
  std::atomic<bool> Failed_{false};
  std::mutex FailureMutex_;
  std::exception_ptr Failure_;
};

void RunOnStandardThreads(unsigned Workers, TIndexClaims& Claims) {
  std::vector<std::jthread> Threads;
  Threads.reserve(Workers - 1);
  for (unsigned I = 1; I < Workers; ++I) Threads.emplace_back([&Claims] { Claims.Work(); });
  Claims.Work();
}  // the jthreads join here

#ifdef MESHFERRY_HAVE_TBB
// An arena of exactly Workers threads, each slot of the loop a worker, so
// the claiming is the same as on standard threads.
void RunOnLibraryThreads(unsigned Workers, TIndexClaims& Claims) {
  tbb::task_arena Arena(static_cast<int>(Workers));
  Arena.execute([&] {
    tbb::parallel_for(0u, Workers, [&Claims](unsigned) { Claims.Work(); }, tbb::simple_partitioner());
  });
}
#endif

bool UseLibrary(TParallelBackend Backend) {
  return HasParallelLibrary() && Backend != TParallelBackend::StandardThreads;
}

}  // namespace

bool HasParallelLibrary() {
#ifdef MESHFERRY_HAVE_TBB
  return true;
#else
  return false;
#endif
}

unsigned HardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void ParallelFor(std::size_t Count, unsigned Threads, const std::function<void(std::size_t)>& Body,
                 TParallelBackend Backend) {
  if (Threads == 0) Threads = HardwareThreads();
  const unsigned Workers = static_cast<unsigned>(std::min<std::size_t>(Threads, Count));
  if (Workers <= 1) {
    for (std::size_t Index = 0; Index < Count; ++Index) Body(Index);
    return;
  }
  TIndexClaims Claims(Count, Body);
#ifdef MESHFERRY_HAVE_TBB
  if (UseLibrary(Backend))
    RunOnLibraryThreads(Workers, Claims);
  else
    RunOnStandardThreads(Workers, Claims);
#else
  (void)UseLibrary(Backend);
  RunOnStandardThreads(Workers, Claims);
#endif
  Claims.RethrowFailure();
}

}  // namespace meshferry
