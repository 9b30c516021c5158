#pragma once
// The threads one run may use. The host makes one executor from its thread
// count (the command line's -j, the window's default) and hands it to
// everything that runs work in parallel: whole-file reading, list reading,
// the writer's formatting and the batch itself. Readers and writers never
// start threads of their own; they split their work over the executor they
// are given, so a run never has more worker threads than its executor.
//
// An executor is a fixed pool. It starts its worker threads when it is made
// and keeps them until it goes; nothing starts a thread per loop. TExecutor(N)
// holds at most N workers: a program whose main thread only hands out work,
// waits, reports and commits (the batch) has N + 1 threads at most, whatever
// its files. A worker that the system refuses to start (its limit on threads
// or on address space) leaves a pool of fewer; with none at all, every loop
// runs on the thread that calls it. Starting the executor never fails.
//
// Loops nest: a body running on a worker may start a loop of its own on the
// same executor (a batch job reads its file in pieces). The thread that
// starts a loop always takes part in it, and idle workers join whichever
// open loop has work to claim, the newest first, so no loop ever waits for a
// free worker and the workers and the callers are all the threads there are,
// however deep the nesting. Bodies must not wait for one another across
// loops: a worker that blocks inside a body is lost to every loop until it
// returns.
//
// oneTBB is not used for any of this: it starts workers of its own when it
// sees fit and ends the process (std::terminate, from inside the library)
// when the system refuses it a thread, so it can keep neither the budget nor
// the promise to carry on with fewer threads.

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace meshferry {

// Threads the machine can run at once; at least 1.
unsigned HardwareThreads();

class TExecutor {
 public:
  // How the executor starts one worker: a thread that runs Work. Throws
  // std::system_error (or std::bad_alloc) when the thread cannot be had.
  using TThreadStarter = std::function<std::thread(std::function<void()> Work)>;

  // Starts Workers worker threads (0: one per core, HardwareThreads()), as
  // many of them as the system allows.
  explicit TExecutor(unsigned Workers = 0);
  // The same with threads started by Start (tests make it refuse some).
  TExecutor(unsigned Workers, const TThreadStarter& Start);
  // Ends and joins the workers. No loop may be running on it any more.
  ~TExecutor();
  TExecutor(const TExecutor&) = delete;
  TExecutor& operator=(const TExecutor&) = delete;

  // The worker threads it holds: those asked for that could be started.
  unsigned Workers() const;
  // The most threads that run one loop of it at once: its workers and the
  // thread that started the loop. At least 1.
  unsigned Threads() const { return Workers() + 1; }

  // Calls Body(Index) once for every Index in [0, Count) on the calling
  // thread and the workers that join it, at most Limit threads at once
  // when Limit is not 0 (the caller counted); returns when every call has
  // returned. With one thread (no workers, Limit 1, Count 1) everything runs
  // on the calling thread, in order.
  //
  // Indices are claimed in increasing order, each by a thread that runs it
  // at once, so a body may wait until every smaller index of its own loop is
  // done: the smallest unfinished index is always running and never waits.
  //
  // When a body throws, no further index is claimed, the calls under way
  // end, and the first exception is rethrown here.
  void ParallelFor(std::size_t Count, const std::function<void(std::size_t)>& Body, unsigned Limit = 0);

  // Makes items 0 .. Count - 1 on the workers, at most Limit of them at
  // once when Limit is not 0, and uses each on the calling thread, in
  // order, as soon as it and all before it are made: Make(Index, Slot), then
  // Use(Index, Slot). An item lives in slot Index % Slots from its making to
  // the end of its use, so at most Slots items are made ahead of the one in
  // use, and a caller that keeps a buffer per slot fills the same few
  // buffers over and over. A worker never waits for a slot: it claims an
  // item only once the item's slot is free.
  //
  // While the next item is not made yet, the calling thread calls Idle, when
  // given, again and again for as long as it returns true (each call short:
  // the item may be ready meanwhile). Then, if no thread has begun to make
  // the item, it makes it itself (so the run never waits for a free worker;
  // with no workers everything is made and used on the calling thread, in
  // order); else it waits for it.
  //
  // When Make, Use or Idle throws, nothing further is made or used, the
  // calls under way end, and the first exception is rethrown here.
  void MakeInParallelUseInOrder(std::size_t Count, std::size_t Slots,
                                const std::function<void(std::size_t, std::size_t)>& Make,
                                const std::function<void(std::size_t, std::size_t)>& Use,
                                const std::function<bool()>& Idle = {}, unsigned Limit = 0);

 private:
  friend TExecutor& SerialExecutor();
  struct TNoWorkers {};
  explicit TExecutor(TNoWorkers);

  class TPool;
  std::unique_ptr<TPool> Pool_;
};

// Writes a zero byte into every page of the Bytes at Begin, on Executor's
// threads (at most Limit of them when it is not 0). Fresh memory costs a page
// fault and the kernel's clearing of each page at its first touch; on one
// thread that is most of the cost of giving a large array its length. The
// bytes must be storage the caller owns that holds nothing yet.
void TouchPagesInParallel(char* Begin, std::size_t Bytes, TExecutor& Executor, unsigned Limit = 0);

// An executor without workers: all its work runs on the calling thread, in
// order. For callers that were given no executor.
TExecutor& SerialExecutor();

}  // namespace meshferry
