#include "platform/Executor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

namespace meshferry {

namespace {

// What an open loop tells its pool: it has just got more work to claim.
class TWorkSignal {
 public:
  virtual void WorkMayHaveArrived() = 0;

 protected:
  ~TWorkSignal() = default;
};

// A loop as the pool's workers see it while it is open. Its owner (the
// thread that started it) keeps it alive until every worker has left it.
class TOpenLoop {
 public:
  explicit TOpenLoop(unsigned MostWorkers) : MostWorkers_(MostWorkers) {}
  virtual ~TOpenLoop() = default;
  TOpenLoop(const TOpenLoop&) = delete;
  TOpenLoop& operator=(const TOpenLoop&) = delete;

  // Whether a thread joining now would find work to claim.
  virtual bool HasClaimableWork() = 0;
  // Claims and runs work until there is none left to claim; never waits
  // for other threads, and keeps every failure for the owner.
  virtual void Work() noexcept = 0;

  // The pool's bookkeeping, under the pool's lock.
  bool HasRoom() const { return Workers_ < MostWorkers_; }
  void Join() { ++Workers_; }
  void Leave() {
    if (--Workers_ == 0) WorkersLeft_.notify_all();
  }
  void WaitUntilLeft(std::unique_lock<std::mutex>& PoolLock) {
    WorkersLeft_.wait(PoolLock, [this] { return Workers_ == 0; });
  }

 private:
  const unsigned MostWorkers_;
  unsigned Workers_ = 0;
  std::condition_variable WorkersLeft_;
};

// The first failure of a loop, and whether there was one.
class TFirstFailure {
 public:
  void Keep(std::exception_ptr Failure) {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    if (!Failure_) Failure_ = Failure;
    Failed_.store(true);
  }
  bool Happened() const { return Failed_.load(std::memory_order_relaxed); }
  // Only once every thread has left the loop.
  void Rethrow() const {
    if (Failure_) std::rethrow_exception(Failure_);
  }

 private:
  std::mutex Mutex_;
  std::exception_ptr Failure_;
  std::atomic<bool> Failed_{false};
};

// ParallelFor's loop: the next index, handed out in increasing order to
// whichever thread asks.
class TIndexLoop final : public TOpenLoop {
 public:
  TIndexLoop(std::size_t Count, const std::function<void(std::size_t)>& Body, unsigned MostWorkers)
      : TOpenLoop(MostWorkers), Count_(Count), Body_(Body) {}

  bool HasClaimableWork() override { return !Failure_.Happened() && Next_.load() < Count_; }

  void Work() noexcept override {
    for (;;) {
      if (Failure_.Happened()) return;
      const std::size_t Index = Next_.fetch_add(1);
      if (Index >= Count_) return;
      try {
        Body_(Index);
      } catch (...) {
        Failure_.Keep(std::current_exception());
        return;
      }
    }
  }

  void RethrowFailure() const { Failure_.Rethrow(); }

 private:
  const std::size_t Count_;
  const std::function<void(std::size_t)>& Body_;
  std::atomic<std::size_t> Next_{0};
  TFirstFailure Failure_;
};

// MakeInParallelUseInOrder's loop. Items are claimed in increasing order,
// each only once its slot is free (every item Slots or more before it used),
// so a maker never waits; the owner uses them in order, and makes the one it
// needs itself when nobody has begun it.
class TOrderedLoop final : public TOpenLoop {
 public:
  using TStep = std::function<void(std::size_t, std::size_t)>;

  TOrderedLoop(std::size_t Count, std::size_t Slots, const TStep& Make, unsigned MostWorkers, TWorkSignal& Pool)
      : TOpenLoop(MostWorkers), Count_(Count), Slots_(Slots), Make_(Make), Pool_(Pool), MadeIndex_(Slots, kNone) {}

  bool HasClaimableWork() override {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    return Claimable();
  }

  void Work() noexcept override {
    for (;;) {
      std::size_t Index;
      {
        const std::lock_guard<std::mutex> Lock(Mutex_);
        if (!Claimable()) return;
        Index = Next_++;
      }
      MakeOne(Index);
    }
  }

  // The owner's part: every item used in order, until the end or a failure.
  void UseInOrder(const TStep& Use, const std::function<bool()>& Idle) {
    try {
      for (std::size_t Index = 0; Index < Count_; ++Index) {
        if (!AwaitItem(Index, Idle)) return;
        Use(Index, Index % Slots_);
        bool SlotsWereFull;
        {
          const std::lock_guard<std::mutex> Lock(Mutex_);
          SlotsWereFull = Next_ < Count_ && Next_ >= Used_ + Slots_;
          Used_ = Index + 1;
        }
        // The item Slots after this one may be claimed now. Only a full set
        // of slots kept the workers from it: waking them after every use
        // would have them find nothing, and sleep again, item after item.
        if (SlotsWereFull) Pool_.WorkMayHaveArrived();
      }
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  void RethrowFailure() const { Failure_.Rethrow(); }

 private:
  static constexpr std::size_t kNone = SIZE_MAX;

  // Under Mutex_.
  bool Claimable() const { return !Failure_.Happened() && Next_ < Count_ && Next_ < Used_ + Slots_; }
  bool IsMade(std::size_t Index) const { return MadeIndex_[Index % Slots_] == Index; }

  void MakeOne(std::size_t Index) noexcept {
    try {
      Make_(Index, Index % Slots_);
    } catch (...) {
      Fail(std::current_exception());
      return;
    }
    {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      MadeIndex_[Index % Slots_] = Index;
    }
    ItemMade_.notify_one();
  }

  void Fail(std::exception_ptr Failure) {
    {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      Failure_.Keep(Failure);
    }
    ItemMade_.notify_all();
  }

  // True once item Index is made; false when the run has failed. Runs Idle
  // while it has something to do, then makes the item here if no thread has
  // claimed it, else waits for its maker.
  bool AwaitItem(std::size_t Index, const std::function<bool()>& Idle) {
    bool Idling = static_cast<bool>(Idle);
    for (;;) {
      {
        std::unique_lock<std::mutex> Lock(Mutex_);
        if (Failure_.Happened()) return false;
        if (IsMade(Index)) return true;
        if (!Idling && Next_ == Index) {
          ++Next_;
          Lock.unlock();
          MakeOne(Index);
          continue;
        }
        if (!Idling) {
          ItemMade_.wait(Lock, [&] { return Failure_.Happened() || IsMade(Index); });
          return !Failure_.Happened();
        }
      }
      Idling = Idle();
    }
  }

  const std::size_t Count_;
  const std::size_t Slots_;
  const TStep& Make_;
  TWorkSignal& Pool_;
  std::mutex Mutex_;
  std::condition_variable ItemMade_;
  std::vector<std::size_t> MadeIndex_;  // the item each slot holds
  std::size_t Next_ = 0;                // the first item nobody has claimed
  std::size_t Used_ = 0;                // the items before this one are used
  TFirstFailure Failure_;
};

std::thread StartStandardThread(std::function<void()> Work) { return std::thread(std::move(Work)); }

}  // namespace

unsigned HardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

// The workers and the loops open to them. A worker sleeps until a loop with
// work to claim and room for it opens, works in it until nothing is left to
// claim there, and looks again.
class TExecutor::TPool final : public TWorkSignal {
 public:
  TPool(unsigned Wanted, const TThreadStarter& Start) { StartWorkers(Wanted, Start); }
  ~TPool() {
    {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      Stopping_ = true;
    }
    WorkArrived_.notify_all();
    for (std::thread& Worker : Threads_) Worker.join();
  }
  TPool(const TPool&) = delete;
  TPool& operator=(const TPool&) = delete;

  unsigned Workers() const { return static_cast<unsigned>(Threads_.size()); }

  // Runs OwnerWork on this thread while Loop is open to the workers (up to
  // Wanted of the sleeping ones are woken for it), and returns once every
  // worker has left the loop, however OwnerWork ends.
  template <class Work>
  void RunOpen(TOpenLoop& Loop, unsigned Wanted, const Work& OwnerWork) {
    const TOpenScope Scope(*this, Loop, Wanted);
    OwnerWork();
  }

  void WorkMayHaveArrived() override {
    {
      // Ordered after the check of a worker that found nothing and is
      // about to sleep, so this wake-up is never lost.
      const std::lock_guard<std::mutex> Lock(Mutex_);
      if (Sleeping_ == 0) return;
    }
    WorkArrived_.notify_one();
  }

 private:
  class TOpenScope {
   public:
    TOpenScope(TPool& Pool, TOpenLoop& Loop, unsigned Wanted) : Pool_(Pool), Loop_(Loop) { Pool_.Open(Loop_, Wanted); }
    ~TOpenScope() { Pool_.Close(Loop_); }
    TOpenScope(const TOpenScope&) = delete;
    TOpenScope& operator=(const TOpenScope&) = delete;

   private:
    TPool& Pool_;
    TOpenLoop& Loop_;
  };

  // As many as can be had: a refused thread leaves the pool smaller.
  void StartWorkers(unsigned Wanted, const TThreadStarter& Start) {
    try {
      Threads_.reserve(Wanted);
      for (unsigned I = 0; I < Wanted; ++I) Threads_.push_back(Start([this] { RunWorker(); }));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }

  void Open(TOpenLoop& Loop, unsigned Wanted) {
    unsigned Wake;
    {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      Open_.push_back(&Loop);
      Wake = std::min(Wanted, Sleeping_);
    }
    for (unsigned I = 0; I < Wake; ++I) WorkArrived_.notify_one();
  }

  // No worker joins Loop any more; returns once those in it have left.
  void Close(TOpenLoop& Loop) {
    std::unique_lock<std::mutex> Lock(Mutex_);
    Open_.erase(std::find(Open_.begin(), Open_.end(), &Loop));
    Loop.WaitUntilLeft(Lock);
  }

  void RunWorker() {
    std::unique_lock<std::mutex> Lock(Mutex_);
    for (;;) {
      TOpenLoop* Loop = LoopWithWork();
      if (!Loop) {
        if (Stopping_) return;
        ++Sleeping_;
        WorkArrived_.wait(Lock);
        --Sleeping_;
        continue;
      }
      Loop->Join();
      Lock.unlock();
      Loop->Work();
      Lock.lock();
      Loop->Leave();
    }
  }

  // The newest open loop with room and work: the innermost, whose owner is
  // furthest into its own work.
  TOpenLoop* LoopWithWork() {
    for (auto Loop = Open_.rbegin(); Loop != Open_.rend(); ++Loop)
      if ((*Loop)->HasRoom() && (*Loop)->HasClaimableWork()) return *Loop;
    return nullptr;
  }

  std::mutex Mutex_;
  std::condition_variable WorkArrived_;
  std::vector<TOpenLoop*> Open_;
  unsigned Sleeping_ = 0;
  bool Stopping_ = false;
  std::vector<std::thread> Threads_;
};

TExecutor::TExecutor(unsigned Workers) : TExecutor(Workers, &StartStandardThread) {}

TExecutor::TExecutor(unsigned Workers, const TThreadStarter& Start)
    : Pool_(std::make_unique<TPool>(Workers == 0 ? HardwareThreads() : Workers, Start)) {}

TExecutor::TExecutor(TNoWorkers) : Pool_(std::make_unique<TPool>(0, &StartStandardThread)) {}

TExecutor::~TExecutor() = default;

unsigned TExecutor::Workers() const { return Pool_->Workers(); }

void TExecutor::ParallelFor(std::size_t Count, const std::function<void(std::size_t)>& Body, unsigned Limit) {
  const std::size_t Most = std::min<std::size_t>({Limit == 0 ? Threads() : std::min(Limit, Threads()), Count});
  if (Most <= 1) {
    for (std::size_t Index = 0; Index < Count; ++Index) Body(Index);
    return;
  }
  const unsigned Helpers = static_cast<unsigned>(Most - 1);
  TIndexLoop Loop(Count, Body, Helpers);
  Pool_->RunOpen(Loop, Helpers, [&Loop] { Loop.Work(); });
  Loop.RethrowFailure();
}

void TExecutor::MakeInParallelUseInOrder(std::size_t Count, std::size_t Slots,
                                         const std::function<void(std::size_t, std::size_t)>& Make,
                                         const std::function<void(std::size_t, std::size_t)>& Use,
                                         const std::function<bool()>& Idle, unsigned Limit) {
  Slots = std::max<std::size_t>(Slots, 1);
  const unsigned Makers = Limit == 0 ? Workers() : std::min(Limit, Workers());
  if (Makers == 0 || Count == 0) {
    for (std::size_t Index = 0; Index < Count; ++Index) {
      Make(Index, Index % Slots);
      Use(Index, Index % Slots);
    }
    return;
  }
  TOrderedLoop Loop(Count, Slots, Make, Makers, *Pool_);
  const unsigned Wanted = static_cast<unsigned>(std::min<std::size_t>({Makers, Slots, Count}));
  Pool_->RunOpen(Loop, Wanted, [&] { Loop.UseInOrder(Use, Idle); });
  Loop.RethrowFailure();
}

void TouchPagesInParallel(char* Begin, std::size_t Bytes, TExecutor& Executor, unsigned Limit) {
  // Every 4096th byte reaches every page whatever the page size; pieces of
  // whole pages, so no two threads write the same byte.
  constexpr std::size_t kPage = 4096, kPiece = 64 * kPage;
  Executor.ParallelFor(
      (Bytes + kPiece - 1) / kPiece,
      [&](std::size_t Piece) {
        const std::size_t End = std::min(Bytes, (Piece + 1) * kPiece);
        for (std::size_t At = Piece * kPiece; At < End; At += kPage) Begin[At] = 0;
      },
      Limit);
}

TExecutor& SerialExecutor() {
  static TExecutor Serial{TExecutor::TNoWorkers{}};
  return Serial;
}

}  // namespace meshferry
