// The executor: a fixed pool of workers that every loop of a run shares.
// What it must keep: every index or item exactly once, the order promises,
// failures rethrown; never more threads than its workers and the threads
// that call in, also when loops nest; no loop that waits for a free worker;
// and a worker the system refuses is a smaller pool, never an abort.

#include "platform/Executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <new>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/Sanitizers.h"

#ifndef _WIN32
#include <sys/resource.h>

#include "support/ChildProcess.h"
#endif

namespace meshferry {
namespace {

using namespace std::chrono_literals;

// The most calls inside a scope at once, over the whole test.
class TConcurrency {
 public:
  class TInside {
   public:
    explicit TInside(TConcurrency& Of) : Of_(Of) {
      const unsigned Now = Of_.Now_.fetch_add(1) + 1;
      unsigned Most = Of_.Most_.load();
      while (Now > Most && !Of_.Most_.compare_exchange_weak(Most, Now)) {
      }
    }
    ~TInside() { Of_.Now_.fetch_sub(1); }
    TInside(const TInside&) = delete;
    TInside& operator=(const TInside&) = delete;

   private:
    TConcurrency& Of_;
  };
  unsigned Most() const { return Most_.load(); }

 private:
  std::atomic<unsigned> Now_{0}, Most_{0};
};

// The distinct threads that ran something.
class TThreadsSeen {
 public:
  void Note() {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    Ids_.insert(std::this_thread::get_id());
  }
  std::size_t Count() {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    return Ids_.size();
  }

 private:
  std::mutex Mutex_;
  std::set<std::thread::id> Ids_;
};

#ifdef __linux__
// The threads of this process, as the kernel counts them.
unsigned ProcessThreads() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind("Threads:", 0) == 0) return static_cast<unsigned>(std::stoul(Line.substr(8)));
  return 0;
}
#endif

// Starts the first Allowed workers and refuses the rest as the system
// refuses a thread it has no room for.
TExecutor::TThreadStarter RefusingAfter(unsigned Allowed) {
  auto Started = std::make_shared<std::atomic<unsigned>>(0);
  return [Started, Allowed](std::function<void()> Work) {
    if (Started->fetch_add(1) >= Allowed)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread refused");
    return std::thread(std::move(Work));
  };
}

std::vector<std::size_t> Iota(std::size_t Count) {
  std::vector<std::size_t> All(Count);
  std::iota(All.begin(), All.end(), std::size_t{0});
  return All;
}

// --- ParallelFor --------------------------------------------------------------

TEST(ExecutorParallelFor, CallsEveryIndexExactlyOnce) {
  struct TCase {
    std::size_t Count;
    unsigned Workers;
    unsigned Limit;
  };
  const TCase Cases[] = {{0, 4, 0}, {1, 4, 0}, {3, 8, 0}, {1000, 4, 0}, {1000, 4, 2}, {257, 16, 0}, {1000, 3, 100}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(::testing::Message() << Case.Count << " indices, " << Case.Workers << " workers, limit "
                                      << Case.Limit);
    TExecutor Pool(Case.Workers);
    std::vector<std::atomic<int>> Calls(Case.Count);
    Pool.ParallelFor(Case.Count, [&](std::size_t I) { Calls[I].fetch_add(1); }, Case.Limit);
    for (std::size_t I = 0; I < Case.Count; ++I) ASSERT_EQ(Calls[I].load(), 1) << "index " << I;
  }
}

// One thread, however it comes about, is the calling thread in order.
TEST(ExecutorParallelFor, OneThreadRunsInOrderOnTheCallingThread) {
  TExecutor Four(4);
  TExecutor NoneStarted(4, RefusingAfter(0));
  struct TCase {
    const char* Name;
    TExecutor& Executor;
    unsigned Limit;
  };
  const TCase Cases[] = {{"serial executor", SerialExecutor(), 0},
                         {"limit 1", Four, 1},
                         {"no worker could be started", NoneStarted, 0}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<std::size_t> Seen;
    const std::thread::id Caller = std::this_thread::get_id();
    bool OtherThread = false;
    Case.Executor.ParallelFor(
        50,
        [&](std::size_t I) {
          Seen.push_back(I);
          OtherThread |= std::this_thread::get_id() != Caller;
        },
        Case.Limit);
    EXPECT_EQ(Seen, Iota(50));
    EXPECT_FALSE(OtherThread);
  }
}

// Three workers and the caller run four bodies side by side.
TEST(ExecutorParallelFor, TheWorkersAndTheCallerRunBodiesAtTheSameTime) {
  TExecutor Pool(3);
  ASSERT_EQ(Pool.Workers(), 3u);
  ASSERT_EQ(Pool.Threads(), 4u);
  std::mutex Mutex;
  std::condition_variable Changed;
  unsigned Inside = 0;
  bool AllMet = true;
  Pool.ParallelFor(4, [&](std::size_t) {
    std::unique_lock<std::mutex> Lock(Mutex);
    ++Inside;
    Changed.notify_all();
    // Each body stays until all of them are inside at once.
    if (!Changed.wait_for(Lock, 10s, [&] { return Inside == 4; })) AllMet = false;
  });
  EXPECT_TRUE(AllMet) << "the bodies did not run side by side";
}

// Limit caps the threads in one loop, the caller counted, also while
// another thread's loops keep every worker awake and looking for work.
TEST(ExecutorParallelFor, NoMoreThreadsAtOnceThanTheLimit) {
  TExecutor Pool(6);
  std::atomic<bool> Done{false};
  std::thread Other([&] {
    while (!Done.load()) Pool.ParallelFor(6, [](std::size_t) { std::this_thread::sleep_for(50us); });
  });
  for (unsigned Limit : {1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "limit " << Limit);
    TConcurrency Bodies;
    TThreadsSeen Seen;
    Pool.ParallelFor(
        200,
        [&](std::size_t) {
          const TConcurrency::TInside Inside(Bodies);
          Seen.Note();
          std::this_thread::sleep_for(200us);
        },
        Limit);
    EXPECT_LE(Bodies.Most(), Limit);
    EXPECT_LE(Seen.Count(), Limit);
  }
  Done.store(true);
  Other.join();
}

// A body may wait for every smaller index of its own loop to finish.
TEST(ExecutorParallelFor, ABodyMayWaitForEverySmallerIndex) {
  constexpr std::size_t kCount = 300;
  TExecutor Pool(7);
  std::mutex Mutex;
  std::condition_variable Finished;
  std::size_t Done = 0;  // every index below this one has finished
  std::vector<std::size_t> Order;
  bool Stalled = false;
  Pool.ParallelFor(kCount, [&](std::size_t I) {
    std::unique_lock<std::mutex> Lock(Mutex);
    if (!Finished.wait_for(Lock, 10s, [&] { return Done == I; })) {
      Stalled = true;
      return;
    }
    Order.push_back(I);
    ++Done;
    Finished.notify_all();
  });
  ASSERT_FALSE(Stalled) << "an index waited for a smaller one that never ran";
  EXPECT_EQ(Order, Iota(kCount));
}

TEST(ExecutorParallelFor, RethrowsTheFailureAndClaimsNoMoreIndices) {
  TExecutor Pool(3);
  for (unsigned Limit : {1u, 0u}) {
    SCOPED_TRACE(Limit == 1 ? "one thread" : "four threads");
    std::atomic<std::size_t> Calls{0};
    try {
      Pool.ParallelFor(
          1000,
          [&](std::size_t I) {
            Calls.fetch_add(1);
            if (I == 3) throw std::runtime_error("index 3 failed");
            std::this_thread::sleep_for(1ms);
          },
          Limit);
      ADD_FAILURE() << "the failure was not rethrown";
    } catch (const std::runtime_error& Failure) {
      EXPECT_STREQ(Failure.what(), "index 3 failed");
    }
    EXPECT_LT(Calls.load(), 100u) << "the loop went on after the failure";
    if (Limit == 1) {
      EXPECT_EQ(Calls.load(), 4u);
    }
  }
  // The pool is whole after a failure.
  std::atomic<std::size_t> After{0};
  Pool.ParallelFor(100, [&](std::size_t) { After.fetch_add(1); });
  EXPECT_EQ(After.load(), 100u);
}

// What a worker's body throws reaches the caller as it was thrown: memory
// that ran out stays std::bad_alloc (which the jobs report as "Out of
// memory"), a system error keeps its code.
TEST(ExecutorParallelFor, AWorkersFailureReachesTheCallerUnchanged) {
  TExecutor Pool(2);
  const std::thread::id Caller = std::this_thread::get_id();
  // Only a worker throws; the caller's bodies wait until one has.
  auto OnAWorker = [&](const std::function<void()>& Throw) {
    std::atomic<bool> Thrown{false};
    Pool.ParallelFor(64, [&](std::size_t) {
      if (std::this_thread::get_id() != Caller) {
        Thrown.store(true);
        Throw();
      }
      for (int Wait = 0; !Thrown.load() && Wait < 10000; ++Wait) std::this_thread::sleep_for(100us);
    });
  };
  EXPECT_THROW(OnAWorker([] { throw std::bad_alloc(); }), std::bad_alloc);
  try {
    OnAWorker([] { throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "write"); });
    ADD_FAILURE() << "the failure was not rethrown";
  } catch (const std::system_error& Failure) {
    EXPECT_EQ(Failure.code(), std::errc::no_space_on_device);
  }
}

// --- MakeInParallelUseInOrder ---------------------------------------------

// Every item is used once, in order, on the calling thread, with what its
// maker left in its slot, and never more than Slots items are made ahead of
// the use: a slot is not filled again before its item has been used.
TEST(ExecutorMakeInParallelUseInOrder, UsesEveryItemInOrderWithWhatItsMakerLeftInItsSlot) {
  struct TCase {
    std::size_t Count;
    unsigned Workers;
    std::size_t Slots;
  };
  const TCase Cases[] = {{0, 4, 8}, {1, 4, 8}, {5, 1, 1}, {300, 4, 1}, {300, 4, 3}, {1000, 8, 16}, {7, 3, 100}};
  const std::thread::id Caller = std::this_thread::get_id();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(::testing::Message() << Case.Count << " items, " << Case.Workers << " workers, " << Case.Slots
                                      << " slots");
    TExecutor Pool(Case.Workers);
    std::vector<std::size_t> Slots(std::max<std::size_t>(Case.Slots, 1));
    std::vector<std::size_t> Used;
    std::atomic<std::size_t> Made{0}, UsedCount{0}, MostAhead{0};
    bool UsedElsewhere = false;
    Pool.MakeInParallelUseInOrder(
        Case.Count, Case.Slots,
        [&](std::size_t Index, std::size_t Slot) {
          Slots[Slot] = 1000 * Index + 7;
          const std::size_t Ahead = Made.fetch_add(1) + 1 - UsedCount.load();
          std::size_t Most = MostAhead.load();
          while (Ahead > Most && !MostAhead.compare_exchange_weak(Most, Ahead)) {
          }
        },
        [&](std::size_t Index, std::size_t Slot) {
          UsedElsewhere |= std::this_thread::get_id() != Caller;
          Used.push_back(Slots[Slot] == 1000 * Index + 7 ? Index : SIZE_MAX);
          UsedCount.fetch_add(1);
        });
    EXPECT_EQ(Used, Iota(Case.Count));
    EXPECT_FALSE(UsedElsewhere);
    EXPECT_LE(MostAhead.load(), Case.Slots);
  }
}

// While an item is not made yet the calling thread runs Idle, again while
// it returns true and not at all beyond one call a wait once it says false.
TEST(ExecutorMakeInParallelUseInOrder, TheCallingThreadRunsIdleWhileItWaits) {
  TExecutor Pool(2);
  for (bool KeepGoing : {true, false}) {
    SCOPED_TRACE(KeepGoing ? "Idle returns true" : "Idle returns false");
    const std::thread::id Caller = std::this_thread::get_id();
    std::atomic<std::size_t> IdleCalls{0};
    bool IdleElsewhere = false;
    std::vector<std::size_t> Used;
    Pool.MakeInParallelUseInOrder(
        20, 4, [](std::size_t, std::size_t) { std::this_thread::sleep_for(2ms); },
        [&](std::size_t Index, std::size_t) { Used.push_back(Index); },
        [&] {
          IdleElsewhere |= std::this_thread::get_id() != Caller;
          IdleCalls.fetch_add(1);
          return KeepGoing;
        });
    EXPECT_EQ(Used, Iota(20));
    EXPECT_FALSE(IdleElsewhere);
    if (KeepGoing) {
      EXPECT_GT(IdleCalls.load(), 20u) << "Idle was not called again while it returned true";
    } else {
      EXPECT_GE(IdleCalls.load(), 1u);
      EXPECT_LE(IdleCalls.load(), 20u);
    }
  }
}

// A failure on any side is rethrown once every call under way has ended;
// nothing after it is used, and nobody waits for ever for a slot or an item.
TEST(ExecutorMakeInParallelUseInOrder, AFailureInMakingUsingOrIdlingEndsTheRun) {
  enum class TWhere { Make, Use, Idle };
  TExecutor Pool(4);
  for (TWhere Where : {TWhere::Make, TWhere::Use, TWhere::Idle}) {
    SCOPED_TRACE(Where == TWhere::Make ? "making item 20 fails" : Where == TWhere::Use ? "using item 20 fails"
                                                                                       : "idling before 20 fails");
    std::atomic<std::size_t> Makes{0};
    std::vector<std::size_t> Used;
    try {
      Pool.MakeInParallelUseInOrder(
          1000, 4,
          [&](std::size_t Index, std::size_t) {
            Makes.fetch_add(1);
            if (Where == TWhere::Make && Index == 20) throw std::runtime_error("item 20 failed");
            // Item 20 is late, so the calling thread idles before it.
            if (Index == 20) std::this_thread::sleep_for(20ms);
          },
          [&](std::size_t Index, std::size_t) {
            if (Where == TWhere::Use && Index == 20) throw std::runtime_error("item 20 failed");
            Used.push_back(Index);
          },
          [&] {
            if (Where == TWhere::Idle && Used.size() == 20) throw std::runtime_error("item 20 failed");
            return false;
          });
      ADD_FAILURE() << "the failure was not rethrown";
    } catch (const std::runtime_error& Failure) {
      EXPECT_STREQ(Failure.what(), "item 20 failed");
    }
    // Items before the failed one whose making was still under way are not
    // used either; what was used is the items from 0 on, in order.
    EXPECT_LE(Used.size(), 20u);
    if (Where == TWhere::Use) {
      EXPECT_EQ(Used.size(), 20u);
    }
    EXPECT_EQ(Used, Iota(Used.size()));
    EXPECT_LE(Makes.load(), 20u + 4u) << "making went on after the failure";
  }
}

// With no worker the calling thread makes and uses each item in turn.
TEST(ExecutorMakeInParallelUseInOrder, WithoutWorkersTheCallerMakesAndUsesInTurn) {
  TExecutor NoneStarted(3, RefusingAfter(0));
  for (TExecutor* Executor : {&SerialExecutor(), &NoneStarted}) {
    std::vector<std::string> Steps;
    Executor->MakeInParallelUseInOrder(
        3, 2, [&](std::size_t Index, std::size_t) { Steps.push_back("make " + std::to_string(Index)); },
        [&](std::size_t Index, std::size_t) { Steps.push_back("use " + std::to_string(Index)); });
    EXPECT_EQ(Steps, (std::vector<std::string>{"make 0", "use 0", "make 1", "use 1", "make 2", "use 2"}));
  }
}

// Limit caps the workers making at once.
TEST(ExecutorMakeInParallelUseInOrder, NoMoreMakersAtOnceThanTheLimit) {
  TExecutor Pool(6);
  for (unsigned Limit : {1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "limit " << Limit);
    TConcurrency Making;
    std::size_t UsedCount = 0;
    Pool.MakeInParallelUseInOrder(
        200, 16,
        [&](std::size_t, std::size_t) {
          const TConcurrency::TInside Inside(Making);
          std::this_thread::sleep_for(200us);
        },
        [&](std::size_t, std::size_t) { ++UsedCount; }, {}, Limit);
    EXPECT_EQ(UsedCount, 200u);
    // The calling thread makes an item itself only when no worker has begun it.
    EXPECT_LE(Making.Most(), Limit + 1);
  }
}

// --- The budget -----------------------------------------------------------

// Loops started inside the bodies of other loops, three deep, ParallelFor
// and MakeInParallelUseInOrder mixed, all complete with every index once,
// on no more threads than the workers and the one caller.
TEST(ExecutorBudget, NestedLoopsCompleteOnTheWorkersAndTheCallerAlone) {
  for (unsigned Workers : {1u, 2u, 5u}) {
    SCOPED_TRACE(::testing::Message() << Workers << " workers");
#ifdef __linux__
    const unsigned Before = ProcessThreads();
    unsigned MostThreads = 0;
    std::mutex Sampled;
#endif
    TExecutor Pool(Workers);
    ASSERT_EQ(Pool.Workers(), Workers);
    TConcurrency Bodies;
    TThreadsSeen Seen;
    std::atomic<std::size_t> Leaves{0};
    std::atomic<std::size_t> UsedOutOfOrder{0};
    auto Leaf = [&] {
      const TConcurrency::TInside Inside(Bodies);
      Seen.Note();
#ifdef __linux__
      const unsigned Now = ProcessThreads();
      const std::lock_guard<std::mutex> Lock(Sampled);
      MostThreads = std::max(MostThreads, Now);
#endif
      Leaves.fetch_add(1);
    };
    Pool.ParallelFor(6, [&](std::size_t) {
      Pool.ParallelFor(5, [&](std::size_t) {
        std::size_t Next = 0;
        Pool.MakeInParallelUseInOrder(
            8, 3, [&](std::size_t, std::size_t) { Pool.ParallelFor(4, [&](std::size_t) { Leaf(); }); },
            [&](std::size_t Index, std::size_t) {
              if (Index != Next++) UsedOutOfOrder.fetch_add(1);
            });
      });
    });
    EXPECT_EQ(Leaves.load(), 6u * 5u * 8u * 4u);
    EXPECT_EQ(UsedOutOfOrder.load(), 0u);
    EXPECT_LE(Bodies.Most(), Workers + 1);
    EXPECT_LE(Seen.Count(), Workers + 1u);
#ifdef __linux__
    if (!testing::kThreadSanitizer) {
      EXPECT_LE(MostThreads, Before + Workers) << "a loop started threads of its own";
    }
#endif
  }
}

// A loop never waits for a free worker: with every worker held inside the
// bodies of another thread's loop, a new loop runs on its caller alone.
TEST(ExecutorBudget, ALoopProgressesWhileEveryWorkerIsBusyElsewhere) {
  TExecutor Pool(2);
  std::mutex Mutex;
  std::condition_variable Changed;
  unsigned Held = 0;
  bool Release = false;
  std::thread Other([&] {
    Pool.ParallelFor(3, [&](std::size_t) {
      std::unique_lock<std::mutex> Lock(Mutex);
      ++Held;
      Changed.notify_all();
      Changed.wait(Lock, [&] { return Release; });
    });
  });
  {
    std::unique_lock<std::mutex> Lock(Mutex);
    ASSERT_TRUE(Changed.wait_for(Lock, 10s, [&] { return Held == 3; })) << "the workers did not all join";
  }
  std::size_t Calls = 0;
  Pool.ParallelFor(100, [&](std::size_t) { ++Calls; });
  std::vector<std::size_t> Used;
  Pool.MakeInParallelUseInOrder(
      50, 4, [](std::size_t, std::size_t) {}, [&](std::size_t Index, std::size_t) { Used.push_back(Index); });
  {
    const std::lock_guard<std::mutex> Lock(Mutex);
    Release = true;
  }
  Changed.notify_all();
  Other.join();
  EXPECT_EQ(Calls, 100u);
  EXPECT_EQ(Used, Iota(50));
}

// --- Threads that cannot be had ---------------------------------------------

// A refused thread leaves a smaller pool that still does all the work.
TEST(ExecutorThreadStarts, ARefusedWorkerLeavesASmallerPoolThatDoesAllTheWork) {
  for (unsigned Allowed : {0u, 1u, 2u}) {
    SCOPED_TRACE(::testing::Message() << Allowed << " of 6 workers started");
    TExecutor Pool(6, RefusingAfter(Allowed));
    EXPECT_EQ(Pool.Workers(), Allowed);
    EXPECT_EQ(Pool.Threads(), Allowed + 1);
    TThreadsSeen Seen;
    std::vector<std::atomic<int>> Calls(500);
    Pool.ParallelFor(500, [&](std::size_t I) {
      Seen.Note();
      Calls[I].fetch_add(1);
      std::this_thread::sleep_for(20us);
    });
    for (std::size_t I = 0; I < Calls.size(); ++I) ASSERT_EQ(Calls[I].load(), 1) << "index " << I;
    EXPECT_LE(Seen.Count(), Allowed + 1u);
    std::vector<std::size_t> Used;
    Pool.MakeInParallelUseInOrder(
        100, 4, [](std::size_t, std::size_t) {}, [&](std::size_t Index, std::size_t) { Used.push_back(Index); });
    EXPECT_EQ(Used, Iota(100));
  }
}

#ifndef _WIN32
// In a child under a resource limit the system itself refuses the threads:
// the pool is smaller than asked, and the work is done.
std::string WorkersAndSumUnder(int Resource, rlim_t Limit, bool AsNobody) {
  return testing::RunInChild([&](const std::function<void()>&) -> std::string {
           if (AsNobody && (::setgroups(0, nullptr) != 0 || ::setgid(testing::kNobody) != 0 ||
                            ::setuid(testing::kNobody) != 0))
             return "could not become nobody";
           const struct rlimit Small {Limit, Limit};
           if (::setrlimit(Resource, &Small) != 0) return "no limit";
           TExecutor Pool(64);
           std::atomic<std::size_t> Sum{0};
           Pool.ParallelFor(1000, [&](std::size_t I) { Sum.fetch_add(I); });
           std::size_t Used = 0;
           Pool.MakeInParallelUseInOrder(
               100, 4, [](std::size_t, std::size_t) {}, [&](std::size_t Index, std::size_t) { Used += Index; });
           return std::to_string(Pool.Workers()) + " workers, sums " + std::to_string(Sum.load()) + " " +
                  std::to_string(Used);
         })
      .Report;
}

std::size_t WorkersIn(const std::string& Report) { return std::stoul(Report.substr(0, Report.find(' '))); }

constexpr const char* kSums = " workers, sums 499500 4950";

// No thread at all for a user at its limit of processes.
TEST(ExecutorThreadStarts, AUserAtItsProcessLimitGetsAPoolOfNone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user, whose limit root is not held to";
  EXPECT_EQ(WorkersAndSumUnder(RLIMIT_NPROC, 1, true), std::string("0") + kSums);
}

TEST(ExecutorThreadStarts, AnAddressSpaceForAFewStacksGetsAFewWorkers) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
  const std::string Sums = kSums;
  // Room in the address space for a few stacks beside what the process has.
  std::ifstream Status("/proc/self/status");
  std::size_t VmKiB = 0;
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind("VmSize:", 0) == 0) VmKiB = std::stoul(Line.substr(7));
  ASSERT_GT(VmKiB, 0u);
  const std::string Report = WorkersAndSumUnder(RLIMIT_AS, rlim_t(VmKiB + 64 * 1024) * 1024, false);
  ASSERT_NE(Report.find(Sums), std::string::npos) << Report;
  EXPECT_LT(WorkersIn(Report), 64u) << Report;
}
#endif

}  // namespace
}  // namespace meshferry
