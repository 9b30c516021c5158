#pragma once
// A job host that records what a job asks of it and answers the overwrite
// question as told.

#include <string>
#include <vector>

#include "convert/JobHost.h"

namespace meshferry::testing {

class TRecordingHost : public TJobHost {
 public:
  void SetStatusText(const std::string& Text) override { Calls.push_back("status " + Text); }
  void RefreshTargetList() override { Calls.push_back("refresh"); }
  bool ConfirmOverwrite(const std::string& Path) override {
    Calls.push_back("confirm " + Path);
    return OverwriteAnswer;
  }
  // The default ReportWarning, a status after the saved one, is recorded too.
  TJobOptions JobOptions() override { return Options; }
  bool OverwriteAnswer = true;
  TJobOptions Options;
  std::vector<std::string> Calls;
};

}  // namespace meshferry::testing
