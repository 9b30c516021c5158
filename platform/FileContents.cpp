// Reading a whole file into memory, the same on every system; the memory
// itself (TFileContents::Grow) is each system's own.
#include <algorithm>
#include <vector>

#include "platform/File.h"

namespace meshferry {

namespace {

constexpr std::size_t kFirstStreamCapacity = 1u << 20;
// A large file is read in pieces on the executor's threads: clearing fresh
// memory and copying into it is most of a read's cost, and it divides well.
constexpr std::uint64_t kParallelFrom = 16u << 20;
constexpr std::size_t kPieceBytes = TPieceVisitor::kPieceBytes;

// Reads the first Size bytes of File into Data; returns how many there were
// up to the first piece that came short (a file cut while it is read).
std::size_t ReadInParallel(TInputFile& File, char* Data, std::size_t Size, TPieceVisitor* Visitor,
                           TExecutor& Executor) {
  const std::size_t Pieces = (Size + kPieceBytes - 1) / kPieceBytes;
  auto Wanted = [&](std::size_t Piece) { return std::min(kPieceBytes, Size - Piece * kPieceBytes); };
  std::vector<std::size_t> Got(Pieces);
  if (Visitor) Visitor->Expect(Size);
  Executor.ParallelFor(Pieces, [&](std::size_t Piece) {
    Got[Piece] = File.ReadAt(Data + Piece * kPieceBytes, Wanted(Piece), std::uint64_t(Piece) * kPieceBytes);
    if (Visitor) Visitor->Visit(Data, Piece * kPieceBytes, Got[Piece]);
  });
  std::size_t Whole = 0;
  while (Whole < Pieces && Got[Whole] == Wanted(Whole)) ++Whole;
  return Whole == Pieces ? Size : Whole * kPieceBytes + Got[Whole];
}

}  // namespace

TFileContents::TFileContents(const std::string& Path, std::uint64_t Limit, std::uint64_t StreamLimit,
                             TPieceVisitor* Visitor, TExecutor& Executor) {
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
  if (Regular && RegularSize >= kParallelFrom) {
    Size_ = ReadInParallel(File, Data_, static_cast<std::size_t>(RegularSize), Visitor, Executor);
    File.Seek(Size_);  // whatever the file has grown by since, read on below
    EveryPieceVisited_ = Visitor != nullptr && Size_ == RegularSize;
  }
  while (Size_ <= Limit) {
    if (Size_ == Capacity_) Grow(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(Capacity_) * 2, Enough)));
    const std::size_t Got = File.Read(Data_ + Size_, Capacity_ - Size_);
    if (Got == 0) break;
    Size_ += Got;
    EveryPieceVisited_ = false;
  }
  if (Size_ > Limit) {
    Exceeded_ = true;
    EveryPieceVisited_ = false;
    Size_ = 0;
  }
}

}  // namespace meshferry
