/*
 * Checks that RunList behaves like the reference run, RunBatch, and that it reports and writes the
 * same as RunBatchEngine. The hosts here log what a run asks and reports as lines of text, so two
 * runs are compared by comparing two lists. The first two tests use a fake job and no real files,
 * which leaves order, stops, failures and closing messages to check. The last test converts small
 * generated XM files along both paths and compares the output folders as well. A host serves one
 * run only, because its log and counters are never reset.
 */
#include "convert/ListRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "convert/BatchEngine.h"
#include "xm/XmMesh.h"
#include "platform/Error.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"

namespace meshferry {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

// The window's side of a run, logged: every call of its list view, in order.
class TLoggedListHost : public TBatchHost {
 public:
  std::vector<TBatchItem> Items;
  std::string Mode = kModeXmToAse;
  std::string Source = "/src", Target = "/dst";
  bool KeepGoing = false;
  int StopBefore = -1;  // the item before which the user stops the run
  // Replies to ConfirmOverwrite in the order asked. A question past the end of the list gets
  // false, so an empty list refuses every overwrite.
  std::vector<bool> Answers;
  Strings Calls;

  // The getters log their calls too, so comparing two logs also covers when and how often a run
  // reads its settings.
  std::vector<TBatchItem> SourceItems() override {
    Calls.push_back("items");
    return Items;
  }
  std::string ModeText() override {
    Calls.push_back("mode");
    return Mode;
  }
  std::string SourceFolder() override {
    Calls.push_back("source folder");
    return Source;
  }
  std::string TargetFolder() override {
    Calls.push_back("target folder");
    return Target;
  }
  void SetProgressMax(int Max) override { Calls.push_back("max " + std::to_string(Max)); }
  void SetProgressPosition(int Position) override { Calls.push_back("pos " + std::to_string(Position)); }
  void ShowClosingMessage(const std::string& Text) override { Calls.push_back("message " + Text); }
  void SetStatusText(const std::string& Text) override { Calls.push_back("status " + Text); }
  void RefreshTargetList() override { Calls.push_back("refresh"); }
  bool ConfirmOverwrite(const std::string& Path) override {
    // Only the file name is logged: runs that write to different temporary folders must still give
    // equal lines.
    Calls.push_back("confirm " + fs::path(Path).filename().string());
    const bool Answer = Asked_ < Answers.size() && Answers[Asked_];
    ++Asked_;
    return Answer;
  }
  bool ContinueAfterFailure(const std::string& FileName, const std::exception& Failure) override {
    Calls.push_back("failed " + FileName + ": " + Failure.what());
    return KeepGoing;
  }
  bool StopRequested() override {
    ++Looked_;
    // The count goes up before the comparison, so the first look is number 1 and neither -1 nor 0
    // ever matches. With StopBefore 3 the first two looks give false, the third gives true, and
    // later looks give false again.
    return Looked_ == StopBefore;
  }

 private:
  std::size_t Asked_ = 0;
  int Looked_ = 0;
};

// Converts nothing. A name that starts with "bad" throws before the host is touched, so a failing
// file leaves no job lines in the log; other names leave a status line with all three arguments
// and then a refresh.
void FakeJob(const std::string& Source, const std::string& Name, const std::string& Target, TJobHost& Host) {
  if (Name.rfind("bad", 0) == 0) throw Error("cannot convert " + Name);
  Host.SetStatusText("job " + Source + " " + Name + " " + Target);
  Host.RefreshTargetList();
}
// Both directions run the same job, so a logged job line shows the file and folders but not the
// direction.
const TBatchJobs kFakeJobs{&FakeJob, &FakeJob};

// Five items, a.xm to e.xm at indexes 0 to 4, where Third renames index 2. Items({0, 2, 4},
// "bad.xm") selects a.xm, bad.xm and e.xm. An index outside 0 to 4 would write past the list.
std::vector<TBatchItem> Items(std::initializer_list<int> Selected, const char* Third = "c.xm") {
  std::vector<TBatchItem> Listed{{"a.xm"}, {"b.xm"}, {Third}, {"d.xm"}, {"e.xm"}};
  for (int Index : Selected) Listed[static_cast<std::size_t>(Index)].Selected = true;
  return Listed;
}

// The reference run's outcome in the form RunList gives it.
TRunOutcome RunReference(TBatchHost& Host, const TBatchJobs& Jobs) {
  // A run that returns normally leaves this as constructed. The file names that RunList also
  // reports are not filled in here, so they need a test of their own.
  TRunOutcome Outcome;
  try {
    RunBatch(Host, Jobs);
  } catch (const TRunStopped&) {
    // This handler has to come before the catch-all, which would otherwise record a stop as a
    // failure.
    Outcome.End = TRunOutcome::TEnd::Stopped;
  } catch (...) {
    Outcome.End = TRunOutcome::TEnd::Failed;
    Outcome.Failure = std::current_exception();
  }
  return Outcome;
}

// Rethrowing is the way to reach the text inside an exception_ptr. The null check comes first
// because rethrowing a null pointer is undefined; no failure gives an empty string, so two runs
// without one compare equal.
std::string MessageOf(const std::exception_ptr& Failure) {
  if (!Failure) return {};
  try {
    std::rethrow_exception(Failure);
  } catch (const std::exception& Raised) {
    return Raised.what();
  }
}

// Each case runs twice with equal settings, once through RunBatch and once through RunList, and
// the two logs must match line for line.
TEST(ListRun, MakesTheCallsOfTheReferenceRunInItsOrder) {
  struct TCase {
    const char* Name;
    std::vector<TBatchItem> Items;
    std::string Mode = kModeXmToAse;
    bool KeepGoing = false;
    int StopBefore = -1;
    TRunOutcome::TEnd End = TRunOutcome::TEnd::Completed;
    // The closing message, where it is not the reference's: a run that
    // converts nothing never says it converted everything; one that went
    // on past failures says which failed, where the reference says nothing.
    const char* Ending = nullptr;
  };
  using E = TRunOutcome::TEnd;
  constexpr const char* kNothing = "No files converted";
  const TCase Cases[] = {
      {"second and fourth selected", Items({1, 3})},
      {"all selected, other mode", Items({0, 1, 2, 3, 4}), kModeAseToXm},
      {"a mode text naming neither", Items({0, 1}), "xm to ase", false, -1, E::Completed, kNothing},
      {"nothing listed", {}, kModeXmToAse, false, -1, E::Completed, kNothing},
      {"nothing selected", Items({}), kModeXmToAse, false, -1, E::Completed, kNothing},
      {"a failure ends the run", Items({0, 1, 2, 3, 4}, "bad.xm"), kModeXmToAse, false, -1, TRunOutcome::TEnd::Failed},
      {"a failure the host goes on after", Items({1, 2, 3}, "bad.xm"), kModeXmToAse, true, -1, E::Completed,
       "2 files converted, 1 failed\n\nFailed:\n  bad.xm"},
      {"stopped before the fourth item", Items({0, 1, 3, 4}), kModeXmToAse, false, 3, TRunOutcome::TEnd::Stopped},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TLoggedListHost Reference, Engine;
    for (TLoggedListHost* Host : {&Reference, &Engine}) {
      Host->Items = Case.Items;
      Host->Mode = Case.Mode;
      Host->KeepGoing = Case.KeepGoing;
      Host->StopBefore = Case.StopBefore;
    }
    const TRunOutcome Expected = RunReference(Reference, kFakeJobs);
    // The reference log is edited into the expected one. After a failure that was passed over, the
    // reference has no closing message, so one is appended, which also requires it to be the
    // engine's last call. Otherwise the reference's message is exchanged where it stands, and its
    // position still counts.
    if (Case.Ending && Case.KeepGoing)
      Reference.Calls.push_back(std::string("message ") + Case.Ending);
    else if (Case.Ending)
      std::replace(Reference.Calls.begin(), Reference.Calls.end(), std::string("message ") + kAllFilesConverted,
                   std::string("message ") + Case.Ending);
    TExecutor Executor(2);
    const TRunOutcome Outcome = RunList(Engine, kFakeJobs, Executor);
    EXPECT_EQ(Engine.Calls, Reference.Calls);
    EXPECT_EQ(Outcome.End, Expected.End);
    // Comparing with the reference alone would accept two runs that are wrong in the same way, so
    // the case also names its outcome.
    EXPECT_EQ(Outcome.End, Case.End);
    EXPECT_EQ(MessageOf(Outcome.Failure), MessageOf(Expected.Failure));
  }
}

TEST(ListRun, NamesTheFailedFileAndTheFirstFileNotAttempted) {
  TLoggedListHost Failing;
  Failing.Items = Items({0, 2, 4}, "bad.xm");
  const TRunOutcome Failed = RunList(Failing, kFakeJobs, SerialExecutor());
  EXPECT_EQ(Failed.FailedFile, "bad.xm");
  EXPECT_EQ(MessageOf(Failed.Failure), "cannot convert bad.xm");

  TLoggedListHost Stopping;
  Stopping.Items = Items({0, 1, 3, 4});
  Stopping.StopBefore = 2;  // before the third item, which is not selected
  const TRunOutcome Stopped = RunList(Stopping, kFakeJobs, SerialExecutor());
  EXPECT_EQ(Stopped.End, TRunOutcome::TEnd::Stopped);
  // The stop is noticed ahead of c.xm, but c.xm was not selected and would not have been converted
  // anyway. The first file really left out is d.xm.
  EXPECT_EQ(Stopped.NotAttempted, "d.xm");
}

// The command line's side of the same files: a host of the engine that
// converts them side by side and logs what the window's status bar and
// questions would show.
class TConsoleLikeHost final : public TEngineHost {
 public:
  std::vector<TBatchFile> Files;
  Strings Calls;
  std::size_t EntryCount() override { return Files.size(); }
  TBatchEntry Entry(std::size_t Index) override { return TBatchEntry::Convert(Files[Index]); }
  void Status(const std::string& Text) override { Calls.push_back("status " + Text); }
  void RefreshTargets() override { Calls.push_back("refresh"); }
  // The answer is known in advance, yet the question must still reach ConfirmOverwrite: the test
  // expects the same confirm lines here as in the window's log.
  std::optional<bool> StandingAnswer() const override { return true; }
  TOverwriteReply ConfirmOverwrite(const std::string& Path) override {
    Calls.push_back("confirm " + fs::path(Path).filename().string());
    return TOverwriteReply::Yes;
  }
  std::optional<TAfterFailure> StandingAfterFailure() const override { return TAfterFailure::GoOn; }
  TAfterFailure Failed(const TBatchFile& File, const TBatchFailure& Failure) override {
    Calls.push_back("failed " + File.FileName + ": " + Failure.Message);
    return TAfterFailure::GoOn;
  }
  void Warning(const TBatchFile&, const std::string& Status, const std::string& Text) override {
    // The window's log has no kind of line for warnings, so a warning is written as a status line
    // to be comparable.
    Calls.push_back("status " + Status + " - " + Text);
  }
};

// The map sorts by name, because a directory iterator promises no order. A leftover temporary file
// would show up as an extra entry.
std::map<std::string, std::string> FilesIn(const std::string& Folder) {
  std::map<std::string, std::string> Contents;
  for (const auto& Entry : fs::directory_iterator(Folder)) Contents[Entry.path().filename().string()] = ReadBytes(Entry.path().string());
  return Contents;
}

TEST(ListRun, TheWindowsRunWritesWhatTheCommandLinesRunWrites) {
  TTempDir Source, WindowOut, ConsoleOut;
  const char* Names[] = {"a.xm", "b.xm", "broken.xm", "d.xm"};
  for (const char* Name : Names) {
    testing::TXmBytes Bytes;
    Bytes.Header(4, 1, 0x20000002, 16, 3, 3);
    // The points (0, 0), (1, 1) and (2, 4) do not lie on one line, so they form a real triangle.
    for (int V = 0; V < 3; ++V) Bytes.Plain(float(V), float(V * V), -0.5f);
    Bytes.Indices({0, 1, 2});
    // broken.xm keeps only its first 20 bytes, so it must fail while the files around it convert.
    WriteBytes(Source / Name, std::string(Name) == "broken.xm" ? Bytes.Bytes().substr(0, 20) : Bytes.Bytes());
  }
  // With b.ase already present in both folders, each run has to ask exactly one overwrite
  // question.
  for (const std::string& Out : {WindowOut.Path(), ConsoleOut.Path()}) WriteBytes(Out + "/b.ase", "old");

  TLoggedListHost Window;
  Window.Source = Source.Path();
  Window.Target = WindowOut.Path();
  Window.KeepGoing = true;
  Window.Answers = {true};
  for (const char* Name : Names) Window.Items.push_back({Name, true});
  TExecutor WindowThreads(4);
  RunList(Window, DefaultJobs(), WindowThreads);
  // The window's jobs load into the process-wide mesh; the tests after
  // this one in the same process expect none.
  CurrentMesh = xmmesh{};

  TConsoleLikeHost Console;
  for (const char* Name : Names) Console.Files.push_back({Source.Path(), Name, ConsoleOut.Path(), 0, kXmToAseRow});
  TExecutor ConsoleThreads(4);
  TEngineOptions Options;
  Options.Job.Executor = &ConsoleThreads;
  RunBatchEngine(Console, Options);

  // Calls for the items, mode, folders, progress and closing message are dropped, as the command
  // line's host logs nothing like them. The rest keep their order.
  Strings Shared;  // the window's calls that the command line has too
  for (const std::string& Call : Window.Calls)
    if (Call.rfind("status ", 0) == 0 || Call.rfind("confirm ", 0) == 0 || Call.rfind("failed ", 0) == 0 ||
        Call == "refresh")
      Shared.push_back(Call);
  EXPECT_EQ(Shared, Console.Calls);
  EXPECT_EQ(FilesIn(WindowOut.Path()), FilesIn(ConsoleOut.Path()));
  // Four sources less broken.xm. Equal folders alone would also be found if both runs wrote too
  // little.
  EXPECT_EQ(FilesIn(WindowOut.Path()).size(), 3u);
  EXPECT_NE(ReadBytes(WindowOut / "b.ase"), "old");
}

}  // namespace
}  // namespace meshferry
