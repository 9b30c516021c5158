/*
 * Checks ParallelFor for which indices it calls, on which threads, what a throwing body does to
 * the loop, and when its threads end. Bodies that may run side by side share their state through
 * atomics or under a mutex, and the results are judged on the calling thread after the loop has
 * returned. Bodies that wait for one another give up after ten seconds, so a loop that cannot make
 * progress fails the test instead of hanging it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Parallel.h"
#include "support/Sanitizers.h"

namespace meshferry {
namespace {

using namespace std::chrono_literals;

// The loop on threads of its own, which the batch run's waiting bodies need.
TEST(OwnThreadsParallelFor, CallsEveryIndexExactlyOnce) {
  struct TCase {
    std::size_t Count;
    unsigned Threads;
  };
  // The cases cover no indices at all, fewer indices than threads, a thread count of 0, and a
  // count that does not divide evenly: 257 is 16 * 16 + 1.
  const TCase Cases[] = {{0, 4}, {1, 4}, {3, 8}, {1000, 4}, {1000, 0}, {257, 16}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(::testing::Message() << Case.Count << " indices on " << Case.Threads << " threads");
    std::vector<std::atomic<int>> Calls(Case.Count);
    ParallelFor(Case.Count, Case.Threads, [&](std::size_t I) { Calls[I].fetch_add(1); });
    for (std::size_t I = 0; I < Case.Count; ++I) ASSERT_EQ(Calls[I].load(), 1) << "index " << I;
  }
}

TEST(OwnThreadsParallelFor, OneThreadRunsInOrderOnTheCallingThread) {
  // Neither this list nor OtherThread is locked: with one thread the bodies run one after another
  // on the caller.
  std::vector<std::size_t> Seen;
  const std::thread::id Caller = std::this_thread::get_id();
  bool OtherThread = false;
  ParallelFor(
      50, 1,
      [&](std::size_t I) {
        Seen.push_back(I);
        OtherThread |= std::this_thread::get_id() != Caller;
      });
  std::vector<std::size_t> Expected(50);
  for (std::size_t I = 0; I < Expected.size(); ++I) Expected[I] = I;
  EXPECT_EQ(Seen, Expected);
  EXPECT_FALSE(OtherThread);
}

TEST(OwnThreadsParallelFor, RunsBodiesAtTheSameTime) {
  // No more bodies are asked to meet than the hardware can run, and a meeting takes at least two.
  const unsigned Threads = std::min(4u, HardwareThreads());
  if (Threads < 2) GTEST_SKIP() << "one hardware thread";
  std::mutex Mutex;
  std::condition_variable Changed;
  unsigned Inside = 0;
  bool AllMet = true;
  ParallelFor(
      Threads, Threads,
      [&](std::size_t) {
        // Waiting releases the mutex, which lets the next body in to count itself. Inside is never
        // lowered, so a body that wakes late still finds the condition true.
        std::unique_lock<std::mutex> Lock(Mutex);
        ++Inside;
        Changed.notify_all();
        // Each body stays until all of them are inside at once.
        if (!Changed.wait_for(Lock, 10s, [&] { return Inside == Threads; })) AllMet = false;
      });
  EXPECT_TRUE(AllMet) << "the bodies did not run side by side";
}

// The batch run relies on this: a body may wait for every smaller index to
// finish (to print in order) without the loop ever stalling.
TEST(OwnThreadsParallelFor, ABodyMayWaitForEverySmallerIndex) {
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
        // Only the body whose index equals Done can go on. If all eight threads held larger
        // indices, none could raise Done, so the loop must have handed out the smallest unfinished
        // index before it lets threads wait on later ones.
        if (!Finished.wait_for(Lock, 10s, [&] { return Done == I; })) {
          Stalled = true;
          return;
        }
        Order.push_back(I);
        ++Done;
        // The waiting bodies each need a different value of Done; waking just one could pick a
        // body whose turn has not come, and the right one would sleep on.
        Finished.notify_all();
      });
  ASSERT_FALSE(Stalled) << "an index waited for a smaller one that never ran";
  ASSERT_EQ(Order.size(), kCount);
  EXPECT_TRUE(std::is_sorted(Order.begin(), Order.end()));
}

TEST(OwnThreadsParallelFor, RethrowsTheFailureAndClaimsNoMoreIndices) {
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
                  // The pause keeps the other threads from racing through many indices before the
                  // failure can stop the loop, which the bound of 100 calls depends on.
                  std::this_thread::sleep_for(1ms);
                });
          } catch (const std::runtime_error& Failure) {
            EXPECT_STREQ(Failure.what(), "index 3 failed");
            // Thrown again so that EXPECT_THROW sees it; the inner catch is there only to check
            // the message.
            throw;
          }
        },
        std::runtime_error);
    EXPECT_LT(Calls.load(), 100u) << "the loop went on after the failure";
    if (Threads == 1) {
      // A single thread goes in order, so exactly the indices 0, 1, 2 and 3 are called.
      EXPECT_EQ(Calls.load(), 4u);
    }
  }
}

#ifdef __linux__
// Reads the kernel's count from the line that starts with "Threads:". The label is eight
// characters long, and stoul skips the blank space after it. Gives 0 if no such line is found.
unsigned ProcessThreads() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind("Threads:", 0) == 0) return static_cast<unsigned>(std::stoul(Line.substr(8)));
  return 0;
}

// Threads - 1 threads beside the caller, for the call and no longer.
TEST(OwnThreadsParallelFor, ItsThreadsEndWithTheCall) {
  if (testing::kThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer's own thread is counted too";
  const unsigned Before = ProcessThreads();
  std::atomic<unsigned> Most{0};
  ParallelFor(200, 3, [&](std::size_t) {
    const unsigned Now = ProcessThreads();
    unsigned Seen = Most.load();
    // Raises Most to the largest count seen. A failed exchange loads the current value into Seen,
    // so the loop ends once Most holds Now or more, and a larger count from another thread is not
    // overwritten.
    while (Now > Seen && !Most.compare_exchange_weak(Seen, Now)) {
    }
  });
  // For three threads the caller is one of them, which leaves two new ones.
  EXPECT_LE(Most.load(), Before + 2);
  // A joined thread leaves the kernel's count a moment after the join.
  for (int Wait = 0; Wait < 1000 && ProcessThreads() != Before; ++Wait) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(ProcessThreads(), Before);
}
#endif

}  // namespace
}  // namespace meshferry
