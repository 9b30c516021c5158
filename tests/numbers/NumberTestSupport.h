#pragma once
// Helpers shared by the number tests: float bit patterns, the opt-in sweep
// over all 2^32 of them, and a locale that writes numbers with a comma.

#include <algorithm>
#include <atomic>
#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace meshferry::test_support {

inline float FloatFromBits(std::uint32_t Bits) { return std::bit_cast<float>(Bits); }

// The sweeps over every float take minutes, so they run only on request:
//   MESHFERRY_EXHAUSTIVE=1 ./NumberFormat_test --gtest_filter='*Exhaustive*'
inline bool ExhaustiveRequested() {
  const char* Setting = std::getenv("MESHFERRY_EXHAUSTIVE");
  return Setting != nullptr && std::string(Setting) == "1";
}

struct SweepResult {
  std::uint64_t Failures = 0;
  std::vector<std::uint32_t> Examples;  // the first few failing patterns
};

// Calls IsRight(Bits) for every 32-bit pattern, spread over all cores.
template <typename Check>
SweepResult SweepAllPatterns(const Check& IsRight) {
  const unsigned Workers = std::max(1U, std::thread::hardware_concurrency());
  std::atomic<std::uint64_t> Failures{0};
  std::mutex ExamplesLock;
  std::vector<std::uint32_t> Examples;
  {
    std::vector<std::jthread> Threads;
    for (unsigned Worker = 0; Worker < Workers; ++Worker) {
      Threads.emplace_back([&, Worker] {
        for (std::uint64_t Bits = Worker; Bits <= 0xFFFFFFFFULL; Bits += Workers) {
          if (IsRight(static_cast<std::uint32_t>(Bits))) continue;
          ++Failures;
          const std::lock_guard<std::mutex> Lock(ExamplesLock);
          if (Examples.size() < 10) Examples.push_back(static_cast<std::uint32_t>(Bits));
        }
      });
    }
  }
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
