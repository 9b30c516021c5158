#include "ase/ChunkTokens.h"

#include <bit>
#include <cstring>

namespace meshferry {

TChunkTokens::TChunkTokens(const char* Begin, const char* End, const char* Readable,
                           TSeparatorMaskFunction Classify)
    : Begin_(Begin),
      Size_(static_cast<std::size_t>(End - Begin)),
      Readable_(Readable),
      Classify_(Classify),
      Bounds_(std::make_unique_for_overwrite<std::uint32_t[]>(kCapacity)) {}

bool TChunkTokens::IndexMore() {
  // The tokens handed out are done with; one that has started but not yet
  // ended moves to the front.
  const bool Open = Count_ % 2 == 1;
  if (Open) Bounds_[0] = Bounds_[Count_ - 1];
  Count_ = Open ? 1 : 0;
  Next_ = 0;
  while (Offset_ < Size_ && Count_ + kScanBlockBytes <= kCapacity) IndexBlock();
  // The last token runs to the end of the chunk.
  if (Offset_ >= Size_ && Count_ % 2 == 1) Bounds_[Count_++] = static_cast<std::uint32_t>(Size_);
  return Count_ >= 2;
}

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
  // Bit i set where byte i is a separator and byte i - 1 is none, or the
  // other way round. Before the chunk stands a separator, so the first such
  // place is a start, and starts and ends alternate.
  std::uint64_t Changes = Separators ^ ((Separators << 1) | std::uint64_t{BeforeIsSeparator_});
  const auto Offset = static_cast<std::uint32_t>(Offset_);
  for (; Changes != 0; Changes &= Changes - 1)
    Bounds_[Count_++] = Offset + static_cast<std::uint32_t>(std::countr_zero(Changes));
  BeforeIsSeparator_ = (Separators >> 63) != 0;
  Offset_ += kScanBlockBytes;
}

}  // namespace meshferry
