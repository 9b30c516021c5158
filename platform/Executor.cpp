#include "platform/Executor.h"

namespace meshferry {

TExecutor::TExecutor(unsigned Threads, TParallelBackend Backend)
    : Threads_(Threads == 0 ? HardwareThreads() : Threads), Backend_(Backend) {}

TExecutor::~TExecutor() = default;

void TExecutor::ParallelFor(std::size_t Count, const std::function<void(std::size_t)>& Body, unsigned Limit) {
  meshferry::ParallelFor(Count, Limited(Limit), Body, Backend_);
}

void TExecutor::MakeInParallelUseInOrder(std::size_t Count, std::size_t Slots,
                                         const std::function<void(std::size_t, std::size_t)>& Make,
                                         const std::function<void(std::size_t, std::size_t)>& Use,
                                         const std::function<bool()>& Idle, unsigned Limit) {
  meshferry::MakeInParallelUseInOrder(Count, Limited(Limit), Slots, Make, Use, Idle, Backend_);
}

TExecutor& SerialExecutor() {
  static TExecutor Serial(1);
  return Serial;
}

}  // namespace meshferry
