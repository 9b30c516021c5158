#include "ase/ChunkTokens.h"

#include <bit>
#include <cstring>

namespace meshferry {

TChunkTokens::TChunkTokens(const char* Begin, const char* End, TSeparatorMaskFunction Classify)
    : Begin_(Begin),
      Size_(static_cast<std::size_t>(End - Begin)),
      Classify_(Classify),
      Starts_(std::make_unique_for_overwrite<std::uint32_t[]>(kCapacity)),
      Ends_(std::make_unique_for_overwrite<std::uint32_t[]>(kCapacity)) {}

bool TChunkTokens::IndexMore() {
  // The tokens handed out are done with; one that has started but not yet
  // ended moves to the front.
  const bool Open = Count_ > EndCount_;
  if (Open) Starts_[0] = Starts_[Count_ - 1];
  Count_ = Open ? 1 : 0;
  EndCount_ = 0;
  Next_ = 0;
  while (Offset_ < Size_ && Count_ + kMostStartsInABlock <= kCapacity) IndexBlock();
  // The last token runs to the end of the chunk.
  if (Offset_ >= Size_ && EndCount_ < Count_) Ends_[EndCount_++] = static_cast<std::uint32_t>(Size_);
  return EndCount_ > 0;
}

namespace {

// Appends Offset plus the place of every set bit of Bits to Out[Count...],
// lowest first.
void Flatten(std::uint32_t* Out, std::size_t& Count, std::uint32_t Offset, std::uint64_t Bits) {
  for (; Bits != 0; Bits &= Bits - 1) Out[Count++] = Offset + static_cast<std::uint32_t>(std::countr_zero(Bits));
}

}  // namespace

void TChunkTokens::IndexBlock() {
  std::uint64_t Separators;
  if (Size_ - Offset_ >= kScanBlockBytes) {
    Separators = Classify_(Begin_ + Offset_);
  } else {
    // The last bytes, with blanks after them, so the last token ends there.
    char Tail[kScanBlockBytes];
    std::memset(Tail, ' ', sizeof Tail);
    std::memcpy(Tail, Begin_ + Offset_, Size_ - Offset_);
    Separators = Classify_(Tail);
  }
  // Bit i of Shifted: byte i - 1 is a separator.
  const std::uint64_t Shifted = (Separators << 1) | std::uint64_t{BeforeIsSeparator_};
  const auto Offset = static_cast<std::uint32_t>(Offset_);
  Flatten(Starts_.get(), Count_, Offset, ~Separators & Shifted);
  Flatten(Ends_.get(), EndCount_, Offset, Separators & ~Shifted);
  BeforeIsSeparator_ = (Separators >> 63) != 0;
  Offset_ += kScanBlockBytes;
}

}  // namespace meshferry
