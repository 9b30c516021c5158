#pragma once
// A loop on threads of its own, for the one caller whose bodies wait for
// one another (the batch run, whose files wait for their turn to report):
// an executor's bodies must not, so it cannot run there.

#include <cstddef>
#include <functional>

#include "platform/Executor.h"

namespace meshferry {

// TExecutor::ParallelFor (platform/Executor.h) on an executor made for this
// call alone: at most Threads threads (0: HardwareThreads()), the calling
// thread among them; fewer when the system refuses some. The same promises:
// indices claimed in increasing order, so a body may wait until every
// smaller index is done; the first failure rethrown, no index claimed after it.
void ParallelFor(std::size_t Count, unsigned Threads, const std::function<void(std::size_t)>& Body);

}  // namespace meshferry
