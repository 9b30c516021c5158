#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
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

// What the makers and the user of MakeInParallelUseInOrder share: which
// slots hold made items, how far the use has come, and the first failure.
class TSlotTurns {
 public:
  explicit TSlotTurns(std::size_t Slots) : MadeIndex_(Slots, kNone) {}

  // The maker of Index waits for its slot to be free: every item Slots or
  // more before it used. False when the run has failed.
  bool WaitForSlot(std::size_t Index, std::size_t Slots) {
    std::unique_lock<std::mutex> Lock(Mutex_);
    SlotFreed_.wait(Lock, [&] { return Failure_ || Index < Used_ + Slots; });
    return !Failure_;
  }
  void Made(std::size_t Index, std::size_t Slot) {
    {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      MadeIndex_[Slot] = Index;
    }
    ItemMade_.notify_one();
  }
  bool ItemReady(std::size_t Index, std::size_t Slot) {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    return Failure_ || MadeIndex_[Slot] == Index;
  }
  // The user waits for item Index. False when the run has failed.
  bool WaitForItem(std::size_t Index, std::size_t Slot) {
    std::unique_lock<std::mutex> Lock(Mutex_);
    ItemMade_.wait(Lock, [&] { return Failure_ || MadeIndex_[Slot] == Index; });
    return !Failure_;
  }
  void Used(std::size_t Index) {
    {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      Used_ = Index + 1;
    }
    SlotFreed_.notify_all();
  }
  void Fail(std::exception_ptr Failure) {
    {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      if (!Failure_) Failure_ = Failure;
    }
    SlotFreed_.notify_all();
    ItemMade_.notify_all();
  }
  void RethrowFailure() const {
    if (Failure_) std::rethrow_exception(Failure_);
  }

 private:
  static constexpr std::size_t kNone = SIZE_MAX;
  std::mutex Mutex_;
  std::condition_variable SlotFreed_;
  std::condition_variable ItemMade_;
  std::vector<std::size_t> MadeIndex_;
  std::size_t Used_ = 0;
  std::exception_ptr Failure_;
};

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

void MakeInParallelUseInOrder(std::size_t Count, unsigned Threads, std::size_t Slots,
                              const std::function<void(std::size_t, std::size_t)>& Make,
                              const std::function<void(std::size_t, std::size_t)>& Use,
                              const std::function<bool()>& Idle, TParallelBackend Backend) {
  Slots = std::max<std::size_t>(Slots, 1);
  TSlotTurns Turns(Slots);
  // Makers claim indices in order (ParallelFor's promise), so the maker of
  // the item the user waits for is never itself waiting for a slot.
  auto MakeOne = [&](std::size_t Index) {
    if (!Turns.WaitForSlot(Index, Slots)) return;
    try {
      Make(Index, Index % Slots);
    } catch (...) {
      Turns.Fail(std::current_exception());
      return;
    }
    Turns.Made(Index, Index % Slots);
  };
  {
    std::jthread Makers([&] { ParallelFor(Count, Threads, MakeOne, Backend); });
    for (std::size_t Index = 0; Index < Count; ++Index) {
      try {
        while (Idle && !Turns.ItemReady(Index, Index % Slots) && Idle()) {
        }
        if (!Turns.WaitForItem(Index, Index % Slots)) break;
        Use(Index, Index % Slots);
      } catch (...) {
        Turns.Fail(std::current_exception());
        break;
      }
      Turns.Used(Index);
    }
  }  // the makers end here
  Turns.RethrowFailure();
}

}  // namespace meshferry
