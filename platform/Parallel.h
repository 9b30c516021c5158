#pragma once
// The one way the project runs work in parallel: a loop over indices on a
// number of threads. The threads come from oneTBB when the build found it,
// else from the standard library; both give the same results, and tests run
// both.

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

}  // namespace meshferry
