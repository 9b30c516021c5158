#pragma once
// The ways the project runs work in parallel: a loop over indices on a
// number of threads, and items made on several threads and used in order.
// The threads come from oneTBB when the build found it, else from the
// standard library; both give the same results, and tests run both.

#include <cstddef>
#include <functional>

namespace meshferry {

enum class TParallelBackend {
  Default,          // oneTBB when built with it, else standard threads
  Library,          // oneTBB; falls back to standard threads when not built in
  StandardThreads,  // std::thread workers
};

// True when the build has oneTBB, so Library is really oneTBB.
bool HasParallelLibrary();

// Threads the machine can run at once; at least 1.
unsigned HardwareThreads();

// Calls Body(Index) once for every Index in [0, Count), on at most Threads
// threads at once (0 means HardwareThreads()); returns when every call has
// returned. One thread runs everything on the calling thread, in order.
//
// Indices are claimed in increasing order, each by a worker that runs it at
// once, so a body may wait until every smaller index is done: the smallest
// unfinished index is always running and never waits.
//
// When a body throws, no further index is claimed, the calls under way end,
// and the first exception is rethrown here.
void ParallelFor(std::size_t Count, unsigned Threads, const std::function<void(std::size_t)>& Body,
                 TParallelBackend Backend = TParallelBackend::Default);

// Makes items 0 .. Count - 1 on Threads threads (ParallelFor's) and uses
// each on the calling thread, in order, as soon as it and all before it are
// made: Make(Index, Slot), then Use(Index, Slot). An item lives in slot
// Index % Slots from its making to the end of its use, so at most Slots
// items are made ahead of the one in use, and a caller that keeps a buffer
// per slot fills the same few buffers over and over. The calling thread
// does nothing but use, so using never waits behind making.
//
// While the next item is not made yet, the calling thread calls Idle, when
// given, again and again for as long as it returns true (each call short:
// the item may be ready meanwhile), then waits.
//
// When Make or Use throws, nothing further is made or used, the calls under
// way end, and the first exception is rethrown here.
void MakeInParallelUseInOrder(std::size_t Count, unsigned Threads, std::size_t Slots,
                              const std::function<void(std::size_t, std::size_t)>& Make,
                              const std::function<void(std::size_t, std::size_t)>& Use,
                              const std::function<bool()>& Idle = {},
                              TParallelBackend Backend = TParallelBackend::Default);

}  // namespace meshferry
