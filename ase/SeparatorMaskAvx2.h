#pragma once
// The AVX2 form of the separator classifier (ase/BlockScanner.h), inline,
// for code built for AVX2 that classifies block after block: the chunk
// index of the list readers runs it once every 64 bytes of a large list,
// where a call through the classifier's pointer would cost more than the
// classifying. x86-64 only; the caller checks that the processor has AVX2.

#if defined(__x86_64__) || defined(_M_X64)

#include <immintrin.h>

#include <cstdint>

namespace meshferry {

// One table look-up a byte instead of five comparisons: the table, indexed
// by a byte's low four bits, holds the separator with those low bits (NUL,
// tab, LF, CR) and a byte no other byte with those bits equals elsewhere; a
// byte is one of those four when it equals its entry, and a blank is judged
// on its own. vpshufb gives 0 for a byte with its top bit set, which only
// NUL equals.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline std::uint64_t SeparatorMaskAvx2Inline(
    const char* Block) {
  constexpr char kNo = static_cast<char>(0x80);
  const __m256i Table = _mm256_setr_epi8(0, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, '\t', '\n', kNo, kNo, '\r', kNo,
                                         kNo, 0, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, '\t', '\n', kNo, kNo, '\r',
                                         kNo, kNo);
  const __m256i Blank = _mm256_set1_epi8(' ');
  std::uint64_t Mask = 0;
  for (int Half = 0; Half < 2; ++Half) {
    const __m256i Bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Block + 32 * Half));
    const __m256i Hits = _mm256_or_si256(_mm256_cmpeq_epi8(Bytes, _mm256_shuffle_epi8(Table, Bytes)),
                                         _mm256_cmpeq_epi8(Bytes, Blank));
    Mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(Hits))} << (32 * Half);
  }
  return Mask;
}

}  // namespace meshferry

#endif
