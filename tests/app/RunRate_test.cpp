// What the status bar says of a run's speed, from the bytes done and the
// run's own time.
#include "app/RunRate.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace meshferry {
namespace {

TEST(RunRate, SaysTheSpeedAndTheTimeLeftUntilTheRunIsOver) {
  struct TCase {
    const char* How;
    std::uint64_t Done, Total;
    double Seconds;
    bool Over;
    const char* Text;
  };
  const TCase Cases[] = {
      {"under way", 25'000'000, 100'000'000, 2.0, false, "12.5 MB/s, 0:06 left"},
      {"minutes left", 1'000'000, 100'000'000, 1.0, false, "1.0 MB/s, 1:39 left"},
      {"all done", 100'000'000, 100'000'000, 8.0, false, "12.5 MB/s, 0:08 in all"},
      // Stopped or failed with files not done: no time is left.
      {"ended early", 25'000'000, 100'000'000, 2.0, true, "12.5 MB/s, 0:02 in all"},
      {"too soon to tell", 25'000'000, 100'000'000, 0.1, false, ""},
      {"nothing done yet", 0, 100'000'000, 3.0, false, ""},
      {"under a megabyte", 900'000, 999'999, 3.0, false, ""},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(RateText(Case.Done, Case.Total, Case.Seconds, Case.Over).toStdString(), Case.Text) << Case.How;
}

}  // namespace
}  // namespace meshferry
