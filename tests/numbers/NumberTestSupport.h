#pragma once
// Helpers shared by the number tests: float bit patterns, the opt-in sweep
// over all 2^32 of them, and a locale that writes numbers with a comma.

#include <algorithm>
#include <atomic>
#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Executor.h"

namespace meshferry::test_support {

inline float FloatFromBits(std::uint32_t Bits) { return std::bit_cast<float>(Bits); }

// The sweeps over every float take minutes, so they run only on request:
//   MESHFERRY_EXHAUSTIVE=1 ./NumberFormat_test --gtest_filter='*Exhaustive*'
// (under node: node NumberFormat_test.js ..., MESHFERRY_EXHAUSTIVE_SLICE below)
inline bool ExhaustiveRequested() {
  const char* Setting = std::getenv("MESHFERRY_EXHAUSTIVE");
  return Setting != nullptr && std::string(Setting) == "1";
}

struct SweepResult {
  std::uint64_t Failures = 0;
  std::vector<std::uint32_t> Examples;  // the first few failing patterns
};

// The share of the sweep this process takes: MESHFERRY_EXHAUSTIVE_SLICE=K/N
// takes every N-th block of patterns from the K-th on (0 <= K < N), so that
// N processes on one thread each (WebAssembly's) share the sweep.
struct SweepSlice {
  std::uint64_t Index = 0;
  std::uint64_t Count = 1;
};
inline SweepSlice RequestedSlice() {
  const char* Setting = std::getenv("MESHFERRY_EXHAUSTIVE_SLICE");
  SweepSlice Slice;
  if (Setting == nullptr || std::sscanf(Setting, "%llu/%llu", reinterpret_cast<unsigned long long*>(&Slice.Index),
                                        reinterpret_cast<unsigned long long*>(&Slice.Count)) != 2 ||
      Slice.Count == 0 || Slice.Index >= Slice.Count)
    return {};
  return Slice;
}

// Calls IsRight(Bits) for every 32-bit pattern (of this process's slice),
// spread over the executor's threads: one per core, or the calling thread
// alone where the system has no threads to give.
template <typename Check>
SweepResult SweepAllPatterns(const Check& IsRight) {
  constexpr std::uint64_t kBlockBits = 20;
  constexpr std::uint64_t kBlocks = std::uint64_t{1} << (32 - kBlockBits);
  const SweepSlice Slice = RequestedSlice();
  std::atomic<std::uint64_t> Failures{0};
  std::mutex ExamplesLock;
  std::vector<std::uint32_t> Examples;
  TExecutor Executor;
  const std::uint64_t Taken = (kBlocks - Slice.Index + Slice.Count - 1) / Slice.Count;
  Executor.ParallelFor(static_cast<std::size_t>(Taken), [&](std::size_t Step) {
    const std::uint64_t First = (Slice.Index + Step * Slice.Count) << kBlockBits;
    for (std::uint64_t Bits = First; Bits < First + (std::uint64_t{1} << kBlockBits); ++Bits) {
      if (IsRight(static_cast<std::uint32_t>(Bits))) continue;
      ++Failures;
      const std::lock_guard<std::mutex> Lock(ExamplesLock);
      if (Examples.size() < 10) Examples.push_back(static_cast<std::uint32_t>(Bits));
    }
  });
  return {Failures.load(), Examples};
}

// Switches the process to an installed locale whose decimal separator is the
// comma, and back on destruction. Active() is false when there is none (a
// generated one can be offered through LOCPATH).
class ScopedCommaLocale {
 public:
  ScopedCommaLocale() : Previous_(std::setlocale(LC_ALL, nullptr)) {
    for (const char* Name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8",
                             "nl_NL.UTF-8", "de_DE", "fr_FR"}) {
      if (std::setlocale(LC_ALL, Name) != nullptr && std::localeconv()->decimal_point[0] == ',') {
        Active_ = true;
        return;
      }
    }
    std::setlocale(LC_ALL, Previous_.c_str());
  }
  ~ScopedCommaLocale() { std::setlocale(LC_ALL, Previous_.c_str()); }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

  bool Active() const { return Active_; }

 private:
  std::string Previous_;
  bool Active_ = false;
};

}  // namespace meshferry::test_support
