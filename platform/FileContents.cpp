// Reading a whole file into memory, the same on every system; the memory
// itself (TFileContents::Grow) is each system's own.
#include <algorithm>

#include "platform/File.h"

namespace meshferry {

namespace {

constexpr std::size_t kFirstStreamCapacity = 1u << 20;

}  // namespace

TFileContents::TFileContents(const std::string& Path, std::uint64_t Limit, std::uint64_t StreamLimit) {
  TInputFile File(Path);
  const bool Regular = File.IsRegular();
  if (!Regular) Limit = std::min(Limit, StreamLimit);
  const std::uint64_t RegularSize = Regular ? File.Size() : 0;
  if (RegularSize > Limit) {
    Exceeded_ = true;
    ExceededSize_ = RegularSize;
    return;
  }
  // One byte beyond the size: a regular file that grows while it is read is
  // read on, as a stream is, up to one byte past the limit.
  const std::uint64_t Enough = Limit == UINT64_MAX ? Limit : Limit + 1;
  Grow(Regular ? static_cast<std::size_t>(RegularSize) + 1 : kFirstStreamCapacity);
  while (Size_ <= Limit) {
    if (Size_ == Capacity_) Grow(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(Capacity_) * 2, Enough)));
    const std::size_t Got = File.Read(Data_ + Size_, Capacity_ - Size_);
    if (Got == 0) break;
    Size_ += Got;
  }
  if (Size_ > Limit) {
    Exceeded_ = true;
    Size_ = 0;
  }
}

}  // namespace meshferry
