#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Parallel.h"

namespace meshferry {
namespace {

using namespace std::chrono_literals;

// Both backends must give the same results; Library is oneTBB when built in.
class ParallelForTest : public ::testing::TestWithParam<TParallelBackend> {};

INSTANTIATE_TEST_SUITE_P(Backends, ParallelForTest,
                         ::testing::Values(TParallelBackend::Library, TParallelBackend::StandardThreads),
                         [](const auto& Info) {
                           return Info.param == TParallelBackend::Library ? "Library" : "StandardThreads";
                         });

// A build that found oneTBB must use it, or its Library runs test nothing new.
TEST(ParallelBackend, TheLibraryIsUsedWhenTheBuildFoundIt) { EXPECT_EQ(HasParallelLibrary(), bool(MESHFERRY_EXPECT_TBB)); }

TEST_P(ParallelForTest, CallsEveryIndexExactlyOnce) {
  struct TCase {
    std::size_t Count;
    unsigned Threads;
  };
  const TCase Cases[] = {{0, 4}, {1, 4}, {3, 8}, {1000, 4}, {1000, 0}, {257, 16}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(::testing::Message() << Case.Count << " indices on " << Case.Threads << " threads");
    std::vector<std::atomic<int>> Calls(Case.Count);
    ParallelFor(Case.Count, Case.Threads, [&](std::size_t I) { Calls[I].fetch_add(1); }, GetParam());
    for (std::size_t I = 0; I < Case.Count; ++I) ASSERT_EQ(Calls[I].load(), 1) << "index " << I;
  }
}

TEST_P(ParallelForTest, OneThreadRunsInOrderOnTheCallingThread) {
  std::vector<std::size_t> Seen;
  const std::thread::id Caller = std::this_thread::get_id();
  bool OtherThread = false;
  ParallelFor(
      50, 1,
      [&](std::size_t I) {
        Seen.push_back(I);
        OtherThread |= std::this_thread::get_id() != Caller;
      },
      GetParam());
  std::vector<std::size_t> Expected(50);
  for (std::size_t I = 0; I < Expected.size(); ++I) Expected[I] = I;
  EXPECT_EQ(Seen, Expected);
  EXPECT_FALSE(OtherThread);
}

TEST_P(ParallelForTest, RunsBodiesAtTheSameTime) {
  const unsigned Threads = std::min(4u, HardwareThreads());
  if (Threads < 2) GTEST_SKIP() << "one hardware thread";
  std::mutex Mutex;
  std::condition_variable Changed;
  unsigned Inside = 0;
  bool AllMet = true;
  ParallelFor(
      Threads, Threads,
      [&](std::size_t) {
        std::unique_lock<std::mutex> Lock(Mutex);
        ++Inside;
        Changed.notify_all();
        // Each body stays until all of them are inside at once.
        if (!Changed.wait_for(Lock, 10s, [&] { return Inside == Threads; })) AllMet = false;
      },
      GetParam());
  EXPECT_TRUE(AllMet) << "the bodies did not run side by side";
}

// The batch run relies on this: a body may wait for every smaller index to
// finish (to print in order) without the loop ever stalling.
TEST_P(ParallelForTest, ABodyMayWaitForEverySmallerIndex) {
  constexpr std::size_t kCount = 300;
  std::mutex Mutex;
  std::condition_variable Finished;
  std::size_t Done = 0;  // every index below this one has finished
  std::vector<std::size_t> Order;
  bool Stalled = false;
  ParallelFor(
      kCount, 8,
      [&](std::size_t I) {
        std::unique_lock<std::mutex> Lock(Mutex);
        if (!Finished.wait_for(Lock, 10s, [&] { return Done == I; })) {
          Stalled = true;
          return;
        }
        Order.push_back(I);
        ++Done;
        Finished.notify_all();
      },
      GetParam());
  ASSERT_FALSE(Stalled) << "an index waited for a smaller one that never ran";
  ASSERT_EQ(Order.size(), kCount);
  EXPECT_TRUE(std::is_sorted(Order.begin(), Order.end()));
}

TEST_P(ParallelForTest, RethrowsTheFailureAndClaimsNoMoreIndices) {
  for (unsigned Threads : {1u, 4u}) {
    SCOPED_TRACE(::testing::Message() << Threads << " threads");
    std::atomic<std::size_t> Calls{0};
    EXPECT_THROW(
        {
          try {
            ParallelFor(
                1000, Threads,
                [&](std::size_t I) {
                  Calls.fetch_add(1);
                  if (I == 3) throw std::runtime_error("index 3 failed");
                  std::this_thread::sleep_for(1ms);
                },
                GetParam());
          } catch (const std::runtime_error& Failure) {
            EXPECT_STREQ(Failure.what(), "index 3 failed");
            throw;
          }
        },
        std::runtime_error);
    EXPECT_LT(Calls.load(), 100u) << "the loop went on after the failure";
    if (Threads == 1) {
      EXPECT_EQ(Calls.load(), 4u);
    }
  }
}

// Items made on several threads, used on the calling thread in order.
class MakeInParallelUseInOrderTest : public ::testing::TestWithParam<TParallelBackend> {};

INSTANTIATE_TEST_SUITE_P(Backends, MakeInParallelUseInOrderTest,
                         ::testing::Values(TParallelBackend::Library, TParallelBackend::StandardThreads),
                         [](const auto& Info) {
                           return Info.param == TParallelBackend::Library ? "Library" : "StandardThreads";
                         });

// Every item is used once, in order, on the calling thread, with what its
// maker left in its slot, and never more than Slots items are made ahead of
// the use: a slot is not filled again before its item has been used.
TEST_P(MakeInParallelUseInOrderTest, UsesEveryItemInOrderWithWhatItsMakerLeftInItsSlot) {
  struct TCase {
    std::size_t Count;
    unsigned Threads;
    std::size_t Slots;
  };
  const TCase Cases[] = {{0, 4, 8}, {1, 4, 8}, {5, 1, 1}, {300, 4, 1}, {300, 4, 3}, {1000, 8, 16}, {7, 3, 100}};
  const std::thread::id Caller = std::this_thread::get_id();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(::testing::Message() << Case.Count << " items on " << Case.Threads << " threads in " << Case.Slots
                                      << " slots");
    std::vector<std::size_t> Slots(std::max<std::size_t>(Case.Slots, 1));
    std::vector<std::size_t> Used;
    std::atomic<std::size_t> Made{0}, UsedCount{0}, MostAhead{0};
    bool UsedElsewhere = false;
    MakeInParallelUseInOrder(
        Case.Count, Case.Threads, Case.Slots,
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
        },
        {}, GetParam());
    std::vector<std::size_t> Expected(Case.Count);
    for (std::size_t I = 0; I < Expected.size(); ++I) Expected[I] = I;
    EXPECT_EQ(Used, Expected);
    EXPECT_FALSE(UsedElsewhere);
    EXPECT_LE(MostAhead.load(), Case.Slots);
  }
}

// While an item is not made yet the calling thread runs Idle, again while
// it returns true and not at all beyond one call a wait once it says false.
TEST_P(MakeInParallelUseInOrderTest, TheCallingThreadRunsIdleWhileItWaits) {
  for (bool KeepGoing : {true, false}) {
    SCOPED_TRACE(KeepGoing ? "Idle returns true" : "Idle returns false");
    const std::thread::id Caller = std::this_thread::get_id();
    std::atomic<std::size_t> IdleCalls{0};
    bool IdleElsewhere = false;
    std::vector<std::size_t> Used;
    MakeInParallelUseInOrder(
        20, 2, 4, [](std::size_t, std::size_t) { std::this_thread::sleep_for(2ms); },
        [&](std::size_t Index, std::size_t) { Used.push_back(Index); },
        [&] {
          IdleElsewhere |= std::this_thread::get_id() != Caller;
          IdleCalls.fetch_add(1);
          return KeepGoing;
        },
        GetParam());
    EXPECT_EQ(Used.size(), 20u);
    EXPECT_TRUE(std::is_sorted(Used.begin(), Used.end()));
    EXPECT_FALSE(IdleElsewhere);
    if (KeepGoing) {
      EXPECT_GT(IdleCalls.load(), 20u) << "Idle was not called again while it returned true";
    } else {
      EXPECT_GE(IdleCalls.load(), 1u);
      EXPECT_LE(IdleCalls.load(), 20u);
    }
  }
}

// A failure on either side is rethrown once every call under way has ended;
// nothing after it is used, and nobody waits for ever for a slot or an item.
TEST_P(MakeInParallelUseInOrderTest, AFailureInMakingOrUsingEndsTheRun) {
  for (bool InUse : {false, true}) {
    SCOPED_TRACE(InUse ? "the use of item 20 fails" : "the making of item 20 fails");
    std::atomic<std::size_t> Makes{0};
    std::vector<std::size_t> Used;
    try {
      MakeInParallelUseInOrder(
          1000, 4, 4,
          [&](std::size_t Index, std::size_t) {
            Makes.fetch_add(1);
            if (!InUse && Index == 20) throw std::runtime_error("item 20 failed");
          },
          [&](std::size_t Index, std::size_t) {
            if (InUse && Index == 20) throw std::runtime_error("item 20 failed");
            Used.push_back(Index);
          },
          {}, GetParam());
      ADD_FAILURE() << "the failure was not rethrown";
    } catch (const std::runtime_error& Failure) {
      EXPECT_STREQ(Failure.what(), "item 20 failed");
    }
    // Items before the failed one whose making was still under way are not
    // used either; what was used is the items from 0 on, in order.
    if (InUse) {
      EXPECT_EQ(Used.size(), 20u);
    } else {
      EXPECT_LE(Used.size(), 20u);
    }
    for (std::size_t I = 0; I < Used.size(); ++I) ASSERT_EQ(Used[I], I);
    EXPECT_LE(Makes.load(), 20u + 4u + 4u) << "making went on after the failure";
  }
}

}  // namespace
}  // namespace meshferry
