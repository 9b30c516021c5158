#pragma once
// What the benchmarks run their jobs with: one worker per core, as the
// command line has by default, and a host that replaces every file and
// reports nothing.

#include <string>

#include "convert/JobHost.h"
#include "platform/Executor.h"

namespace meshferry::bench {

// Made once for the benchmark program and kept until it ends.
inline TExecutor& Cores() {
  static TExecutor PerCore;
  return PerCore;
}

class TAlwaysOverwrite : public TJobHost {
 public:
  void SetStatusText(const std::string&) override {}
  void RefreshTargetList() override {}
  bool ConfirmOverwrite(const std::string&) override { return true; }
  TJobOptions JobOptions() override {
    TJobOptions Options;
    Options.Executor = &Cores();
    return Options;
  }
};

}  // namespace meshferry::bench
