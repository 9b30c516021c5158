/*
 * Caps the threads at the number of indices, and makes an executor only when at least two remain.
 */
#include "platform/Parallel.h"

#include <algorithm>

namespace meshferry {

void ParallelFor(std::size_t Count, unsigned Threads, const std::function<void(std::size_t)>& Body) {
  if (Threads == 0) Threads = HardwareThreads();
  const auto Workers = static_cast<unsigned>(std::min<std::size_t>(Threads, Count));
  if (Workers <= 1) {
    SerialExecutor().ParallelFor(Count, Body);
    return;
  }
  // The calling thread works too: 8 threads for 3 indices need 2 more.
  TExecutor Own(Workers - 1);
  Own.ParallelFor(Count, Body);
}

}  // namespace meshferry
