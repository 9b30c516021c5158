#include "ase/ChunkTokens.h"

#include <bit>
#include <cstring>

#include "ase/SeparatorMaskAvx2.h"

namespace meshferry {

namespace {

// The set bits of Bits, counted in a few instructions inline: the
// baseline x86-64 build has no popcount instruction, and std::popcount
// becomes a call into the compiler's library there.
// How far ahead of the block being classified its text is asked for.
constexpr std::size_t kPrefetchAhead = 1024;

int CountBits(std::uint64_t Bits) {
  Bits -= (Bits >> 1) & 0x5555555555555555ULL;
  Bits = (Bits & 0x3333333333333333ULL) + ((Bits >> 2) & 0x3333333333333333ULL);
  Bits = (Bits + (Bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((Bits * 0x0101010101010101ULL) >> 56);
}

}  // namespace

TChunkTokens::TChunkTokens(const char* Begin, const char* End, const char* Readable,
                           TSeparatorMaskFunction Classify)
    : Begin_(Begin),
      Size_(static_cast<std::size_t>(End - Begin)),
      Readable_(Readable),
      Classify_(Classify),
      InlineAvx2_(Classify != nullptr && Classify == SeparatorMaskFunction(TBlockClassifier::Avx2)),
      Bounds_(std::make_unique_for_overwrite<std::uint32_t[]>(kCapacity)) {}

bool TChunkTokens::IndexMore() {
  // The tokens handed out are done with; one that has started but not yet
  // ended moves to the front.
  const bool Open = Count_ % 2 == 1;
  if (Open) Bounds_[0] = Bounds_[Count_ - 1];
  Count_ = Open ? 1 : 0;
  Next_ = 0;
  if (InlineAvx2_)
    IndexBlocksAvx2();
  else
    IndexBlocks(Classify_);
  // The last token runs to the end of the chunk.
  if (Offset_ >= Size_ && Count_ % 2 == 1) Bounds_[Count_++] = static_cast<std::uint32_t>(Size_);
  return Count_ >= 2;
}

template <class TClassifyBlock>
inline void TChunkTokens::IndexBlocks(TClassifyBlock ClassifyBlock) {
  while (Offset_ < Size_ && Count_ + kScanBlockBytes <= kCapacity) {
    std::uint64_t Separators;
    if (Size_ - Offset_ >= kScanBlockBytes) {
      // A large list's text comes from memory, not the cache, and the
      // processor's own prefetching stops at each 4 KiB page of a mapping.
      __builtin_prefetch(Begin_ + Offset_ + kPrefetchAhead);
      Separators = ClassifyBlock(Begin_ + Offset_);
    } else {
      // The last bytes, with blanks after them, so the last token ends there.
      char Tail[kScanBlockBytes];
      std::memset(Tail, ' ', sizeof Tail);
      std::memcpy(Tail, Begin_ + Offset_, Size_ - Offset_);
      Separators = ClassifyBlock(Tail);
    }
    // Bit i set where byte i is a separator and byte i - 1 is none, or the
    // other way round. Before the chunk stands a separator, so the first
    // such place is a start, and starts and ends alternate.
    std::uint64_t Changes = Separators ^ ((Separators << 1) | std::uint64_t{BeforeIsSeparator_});
    const auto Offset = static_cast<std::uint32_t>(Offset_);
    // The places are written eight at a time whether or not there are that
    // many (the array has room for a block's 64 beyond Count_, and what
    // lies past the count is never read): a mesh line has about ten in 64
    // bytes, and a loop that stops after each place would guess wrong where
    // it ends once a block.
    const auto Places = static_cast<std::size_t>(CountBits(Changes));
    std::uint32_t* Out = Bounds_.get() + Count_;
    for (std::size_t Written = 0; Written < Places; Written += 8, Out += 8) {
#pragma GCC unroll 8
      for (int I = 0; I < 8; ++I) {
        Out[I] = Offset + static_cast<std::uint32_t>(std::countr_zero(Changes));
        Changes &= Changes - 1;
      }
    }
    Count_ += Places;
    BeforeIsSeparator_ = (Separators >> 63) != 0;
    Offset_ += kScanBlockBytes;
  }
}

#if defined(__x86_64__) || defined(_M_X64)
// Flattened: the loop and the classifier are inlined into this one AVX2
// function (the classifier cannot be inlined into the loop's own copy,
// which is built for the baseline).
__attribute__((target("avx2"), flatten)) void TChunkTokens::IndexBlocksAvx2() {
  struct TAvx2 {
    __attribute__((target("avx2"))) std::uint64_t operator()(const char* Block) const {
      return SeparatorMaskAvx2Inline(Block);
    }
  };
  IndexBlocks(TAvx2{});
}
#else
void TChunkTokens::IndexBlocksAvx2() { IndexBlocks(Classify_); }
#endif

}  // namespace meshferry
