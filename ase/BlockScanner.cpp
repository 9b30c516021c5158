/*
 * Classifies 64-byte blocks into separator masks, and notes for every 64 KiB stretch of a text
 * where its first NUL and first "}" stand. Callers pick a classifier once, by form or by speed,
 * and then call it through a plain function pointer. The landmark table has to be sized before it
 * is filled, and the bytes attached before it is queried. A look-up reads the table and searches
 * bytes again only inside the stretch it starts in.
 */
#include "ase/BlockScanner.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ase/SeparatorMaskAvx2.h"
#include "platform/Executor.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define MESHFERRY_X86_64 1
#endif

namespace meshferry {
namespace {

std::uint64_t SeparatorMaskPortable(const char* Block) {
  std::uint64_t Mask = 0;
  for (std::size_t I = 0; I < kScanBlockBytes; ++I) {
    Mask |= std::uint64_t{IsDefaultSeparator(Block[I])} << I;
  }
  return Mask;
}

#ifdef MESHFERRY_X86_64

std::uint64_t SeparatorMaskSse2(const char* Block) {
  const __m128i Blank = _mm_set1_epi8(' ');
  const __m128i Tab = _mm_set1_epi8('\t');
  const __m128i Lf = _mm_set1_epi8('\n');
  const __m128i Cr = _mm_set1_epi8('\r');
  const __m128i Nul = _mm_setzero_si128();
  std::uint64_t Mask = 0;
  for (int Part = 0; Part < 4; ++Part) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Block + 16 * Part));
    const __m128i Hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(Bytes, Blank), _mm_cmpeq_epi8(Bytes, Tab)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Bytes, Lf), _mm_cmpeq_epi8(Bytes, Cr)), _mm_cmpeq_epi8(Bytes, Nul)));
    // Each part yields 16 bits, moved to its place in the block: byte 35 is bit 3 of part 2, so it
    // lands on bit 32 + 3.
    Mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(Hits))} << (16 * Part);
  }
  return Mask;
}

// Only this function is built for AVX2, so its address may be handed out only once HasAvx2 has
// said yes.
__attribute__((target("avx2"))) std::uint64_t SeparatorMaskAvx2(const char* Block) {
  return SeparatorMaskAvx2Inline(Block);
}

bool HasAvx2() {
  static const bool Has = __builtin_cpu_supports("avx2");
  return Has;
}

#endif

}  // namespace

TSeparatorMaskFunction SeparatorMaskFunction(TBlockClassifier Form) {
  switch (Form) {
    case TBlockClassifier::Portable:
      return &SeparatorMaskPortable;
#ifdef MESHFERRY_X86_64
    case TBlockClassifier::Sse2:
      return &SeparatorMaskSse2;
    case TBlockClassifier::Avx2:
      return HasAvx2() ? &SeparatorMaskAvx2 : nullptr;
#else
    case TBlockClassifier::Sse2:
    case TBlockClassifier::Avx2:
      return nullptr;
#endif
  }
  return nullptr;
}

TSeparatorMaskFunction FastestSeparatorMaskFunction() {
  // Fastest first; a null moves on to the next form, and the portable one below keeps the result
  // from ever being null.
  for (TBlockClassifier Form : {TBlockClassifier::Avx2, TBlockClassifier::Sse2})
    if (TSeparatorMaskFunction Function = SeparatorMaskFunction(Form)) return Function;
  return &SeparatorMaskPortable;
}

namespace {

constexpr std::size_t kLandmarkStretch = std::size_t{1} << 16;
// Visit overwrites a stretch's entries, so if two pieces shared a stretch, the later would wipe
// out what the earlier found.
static_assert(TPieceVisitor::kPieceBytes % kLandmarkStretch == 0, "a piece holds whole stretches");
// Bytes a task of the parallel pass takes: enough to outweigh its start.
constexpr std::size_t kBytesATask = 128 * kLandmarkStretch;

// Where Byte first stands in [Begin, End) of Data, or SIZE_MAX.
std::size_t FindIn(const char* Data, std::size_t Begin, std::size_t End, char Byte) {
  const void* Found = std::memchr(Data + Begin, Byte, End - Begin);
  return Found ? static_cast<std::size_t>(static_cast<const char*>(Found) - Data) : SIZE_MAX;
}

}  // namespace

TTextLandmarks::TTextLandmarks(std::string_view Bytes, TExecutor& Executor, TReadProgress* Progress) {
  Expect(Bytes.size());
  // Rounded up: 20 MiB makes three tasks of 8, 8 and 4 MiB. Tasks begin on stretch boundaries and
  // so write separate entries, without a lock.
  const std::size_t Tasks = (Bytes.size() + kBytesATask - 1) / kBytesATask;
  TProgressVisitor Visitor(this, Progress);
  Executor.ParallelFor(Tasks, [&](std::size_t Task) {
    const std::size_t Offset = Task * kBytesATask;
    Visitor.Visit(Bytes.data(), Offset, std::min(kBytesATask, Bytes.size() - Offset));
  });
  Attach(Bytes);
}

void TTextLandmarks::Expect(std::size_t Size) {
  // A last partial stretch gets entries too: 65537 bytes make two stretches.
  First_.assign((Size + kLandmarkStretch - 1) / kLandmarkStretch * kKinds, kNone);
}

void TTextLandmarks::Visit(const char* Data, std::size_t Offset, std::size_t Count) {
  // The second search of a stretch finds its bytes still in the cache.
  for (std::size_t Begin = Offset; Begin < Offset + Count; Begin += kLandmarkStretch) {
    const std::size_t End = std::min(Offset + Count, Begin + kLandmarkStretch);
    const std::size_t Stretch = Begin / kLandmarkStretch;
    First_[Stretch * kKinds + kNul] = FindIn(Data, Begin, End, '\0');
    First_[Stretch * kKinds + kCloseBrace] = FindIn(Data, Begin, End, '}');
  }
}

std::size_t TTextLandmarks::First(std::size_t Stretch, TKind Kind) const {
  const std::size_t Stretches = First_.size() / kKinds;
  // Clamped because the attached view may be shorter than the text that was visited.
  for (; Stretch < Stretches; ++Stretch)
    if (First_[Stretch * kKinds + Kind] != kNone) return std::min(First_[Stretch * kKinds + Kind], Bytes_.size());
  return Bytes_.size();
}

// With From at 70000 and the first "}" of stretch 1 at 66000, bytes 70000 to 131071 are searched,
// then the table from stretch 2 on.
std::size_t TTextLandmarks::NextCloseBrace(std::size_t From) const {
  if (From >= Bytes_.size()) return Bytes_.size();
  const std::size_t Stretch = From / kLandmarkStretch;
  const std::size_t FirstHere = First_[Stretch * kKinds + kCloseBrace];
  if (FirstHere != kNone) {
    if (FirstHere >= From) return std::min(FirstHere, Bytes_.size());
    // The stretch's first is behind From: the rest of the stretch may hold another.
    const std::size_t StretchEnd = std::min(Bytes_.size(), (Stretch + 1) * kLandmarkStretch);
    if (const std::size_t Found = FindIn(Bytes_.data(), From, StretchEnd, '}'); Found != SIZE_MAX) return Found;
  }
  return First(Stretch + 1, kCloseBrace);
}

}  // namespace meshferry
