/*
 * Runs RunBatch against a scripted host and two fake jobs, so no file is read or written. The host
 * supplies the items, the mode text and the folders, and the fake jobs report back through that
 * same host. Progress, job status, failures and the closing message therefore all land in one
 * Calls list, and comparing that whole list checks both what happened and in which order. Calls is
 * not cleared between runs, so each run gets a host of its own.
 */
#include <gtest/gtest.h>

#include "convert/BatchRun.h"
#include "platform/Error.h"

namespace meshferry {
namespace {

// Records every call the run makes, in order, in one list, so the tests can
// check the order of progress, jobs and closing message together.
class TScriptedHost : public TBatchHost {
 public:
  std::vector<TBatchItem> Items;
  std::string Mode = kModeXmToAse;
  std::vector<std::string> Calls;
  // The answer to ContinueAfterFailure. With false the job's exception leaves RunBatch; with true
  // the run goes on to the next item.
  bool KeepGoing = false;

  std::vector<TBatchItem> SourceItems() override { return Items; }
  std::string ModeText() override { return Mode; }
  std::string SourceFolder() override { return "/src"; }
  std::string TargetFolder() override { return "/dst"; }
  void SetProgressMax(int Max) override { Calls.push_back("max " + std::to_string(Max)); }
  void SetProgressPosition(int Position) override { Calls.push_back("pos " + std::to_string(Position)); }
  void ShowClosingMessage(const std::string& Text) override { Calls.push_back("message " + Text); }
  void SetStatusText(const std::string& Text) override { Calls.push_back("status " + Text); }
  void RefreshTargetList() override {}
  bool ConfirmOverwrite(const std::string&) override { return true; }
  bool ContinueAfterFailure(const std::string& FileName, const std::exception& Failure) override {
    Calls.push_back("failed " + FileName + ": " + Failure.what());
    return KeepGoing;
  }
};

// Jobs that report themselves through the host; "bad" names fail.
void RecordJob(const char* Kind, const std::string& Source, const std::string& Name, const std::string& Target,
               TJobHost& Host) {
  // rfind with position 0 matches only at the start of the name, so "bad.xm" fails and "a.xm" does
  // not. The throw comes before the status call, so a failed job leaves no status entry in Calls.
  if (Name.rfind("bad", 0) == 0) throw Error("cannot convert " + Name);
  Host.SetStatusText(std::string(Kind) + " " + Source + " " + Name + " " + Target);
}
void FakeXmToAse(const std::string& S, const std::string& N, const std::string& T, TJobHost& H) {
  RecordJob("xm2ase", S, N, T, H);
}
void FakeAseToXm(const std::string& S, const std::string& N, const std::string& T, TJobHost& H) {
  RecordJob("ase2xm", S, N, T, H);
}
// The order matters: the first entry serves "XM to ASE", the second "ASE to XM".
const TBatchJobs kFakeJobs{&FakeXmToAse, &FakeAseToXm};

// Selected holds positions 0 to 4, which are not range-checked. Third replaces the middle name, so
// a test can put a failing job at position 2 with items on both sides.
std::vector<TBatchItem> FiveItems(std::initializer_list<int> Selected, const char* Third = "c.xm") {
  std::vector<TBatchItem> Items{{"a.xm"}, {"b.xm"}, {Third}, {"d.xm"}, {"e.xm"}};
  for (int Index : Selected) Items[static_cast<std::size_t>(Index)].Selected = true;
  return Items;
}

TEST(BatchRun, SelectedItemsRunInListOrderWhileProgressVisitsEveryItem) {
  TScriptedHost Host;
  // Given as 3 before 1 on purpose: b.xm must still run before d.xm.
  Host.Items = FiveItems({3, 1});
  EXPECT_TRUE(RunBatch(Host, kFakeJobs));
  // Each position is reported before its item is handled, selected or not, and a last "pos 5"
  // follows once all five are done.
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"max 5", "pos 0", "pos 1", "status xm2ase /src b.xm /dst", "pos 2",
                                                  "pos 3", "status xm2ase /src d.xm /dst", "pos 4",
                                                  "pos 5", "message All files converted!"}));
}

TEST(BatchRun, TheModeTextPicksTheJobByExactComparison) {
  struct {
    const char* Mode;
    const char* ExpectedStatus;  // nullptr: no job runs
  } Cases[] = {{"XM to ASE", "status xm2ase /src a.xm /dst"},
               {"ASE to XM", "status ase2xm /src a.xm /dst"},
               {"xm to ase", nullptr},
               {"XM to ASE ", nullptr},
               {"XM to AS", nullptr}};
  for (const auto& Case : Cases) {
    TScriptedHost Host;
    Host.Mode = Case.Mode;
    Host.Items = {{"a.xm", true}};
    RunBatch(Host, kFakeJobs);
    std::vector<std::string> Expected{"max 1", "pos 0"};
    // A mode that matches no job is no error: the run still steps through the item and closes with
    // the message.
    if (Case.ExpectedStatus) Expected.push_back(Case.ExpectedStatus);
    Expected.insert(Expected.end(), {"pos 1", "message All files converted!"});
    EXPECT_EQ(Host.Calls, Expected) << Case.Mode;
  }
}

TEST(BatchRun, EmptyListStillClosesWithTheMessage) {
  TScriptedHost Host;
  RunBatch(Host, kFakeJobs);
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"max 0", "pos 0", "message All files converted!"}));
}

TEST(BatchRun, FirstFailureEndsTheRunAtItsItem) {
  TScriptedHost Host;
  Host.Items = FiveItems({0, 1, 2, 3, 4}, "bad.xm");
  try {
    RunBatch(Host, kFakeJobs);
    FAIL() << "the failure did not come through";
  } catch (const Error& Failure) {
    EXPECT_STREQ(Failure.what(), "cannot convert bad.xm");
  }
  // The list ends at the failure: no "pos 3", no job for d.xm or e.xm, and no closing message.
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"max 5", "pos 0", "status xm2ase /src a.xm /dst", "pos 1",
                                                  "status xm2ase /src b.xm /dst", "pos 2",
                                                  "failed bad.xm: cannot convert bad.xm"}));
}

TEST(BatchRun, AHostThatGoesOnSkipsTheClosingMessage) {
  TScriptedHost Host;
  Host.KeepGoing = true;
  Host.Items = FiveItems({1, 2, 3}, "bad.xm");
  // One failure makes the result false, even though b.xm and d.xm were converted.
  EXPECT_FALSE(RunBatch(Host, kFakeJobs));
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"max 5", "pos 0", "pos 1", "status xm2ase /src b.xm /dst", "pos 2",
                                                  "failed bad.xm: cannot convert bad.xm", "pos 3",
                                                  "status xm2ase /src d.xm /dst", "pos 4", "pos 5"}));
}

}  // namespace
}  // namespace meshferry
