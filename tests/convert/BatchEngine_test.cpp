#include "convert/BatchEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "platform/Error.h"
#include "platform/FolderWalk.h"
#include "support/SerialBatch.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"

namespace meshferry {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;
using Strings = std::vector<std::string>;

// Records what the run reports, in the order it reports it. Questions are
// answered from a script, in the order asked.
class TRecordingBatchHost : public TEngineHost {
 public:
  std::vector<TBatchFile> Files;
  bool KeepGoing = true;
  std::optional<bool> Standing = true;
  std::vector<bool> Answers;  // for the questions, when nothing stands
  std::vector<TOverwriteReply> Replies;  // the same, where Cancel is one of them
  Strings Calls;
  std::atomic<std::size_t> CompletedCount{0};

  std::size_t EntryCount() override { return Files.size(); }
  TBatchEntry Entry(std::size_t Index) override { return TBatchEntry::Convert(Files[Index]); }
  void Status(const std::string& Text) override { Calls.push_back("status " + Text); }
  std::optional<bool> StandingAnswer() const override { return Standing; }
  TOverwriteReply ConfirmOverwrite(const std::string& Path) override {
    Calls.push_back("confirm " + fs::path(Path).filename().string());
    if (Standing) return *Standing ? TOverwriteReply::Yes : TOverwriteReply::No;
    if (!Replies.empty()) return Asked_ < Replies.size() ? Replies[Asked_++] : TOverwriteReply::No;
    const bool Answer = Asked_ < Answers.size() && Answers[Asked_];
    ++Asked_;
    return Answer ? TOverwriteReply::Yes : TOverwriteReply::No;
  }
  std::optional<TAfterFailure> StandingAfterFailure() const override {
    return KeepGoing ? TAfterFailure::GoOn : TAfterFailure::Stop;
  }
  // Messages name their paths: the file's target folder is left out of them,
  // so that runs into different folders compare.
  TAfterFailure Failed(const TBatchFile& File, const TBatchFailure& Failure) override {
    std::string Message = Failure.Message;
    const std::string Folder = File.TargetFolder + "/";
    for (std::size_t At; (At = Message.find(Folder)) != std::string::npos;) Message.erase(At, Folder.size());
    Calls.push_back("failed " + File.FileName + ": " + Message);
    return *StandingAfterFailure();
  }
  void Warning(const TBatchFile& File, const std::string& Status, const std::string& Text) override {
    Calls.push_back("warning " + File.FileName + " after " + Status + ": " + Text);
  }
  void Finished(std::size_t Index, TFileOutcome Outcome) override {
    Calls.push_back("finished " + std::to_string(Index) + " " + std::to_string(static_cast<int>(Outcome)));
  }
  void Completed(std::size_t) override { ++CompletedCount; }

 private:
  std::size_t Asked_ = 0;
};

// Runs Files (in Direction) on Threads threads as Policy says.
TBatchCounts RunFiles(const TDirection& Direction, std::vector<TBatchFile> Files, unsigned Threads, bool KeepGoing,
                      TRecordingBatchHost& Host, TCommitPolicy Policy, const TBatchJobs& Jobs = JobsOwningTheirRecords()) {
  for (TBatchFile& File : Files) File.Direction = static_cast<std::size_t>(&Direction - Directions().data());
  Host.Files = std::move(Files);
  Host.KeepGoing = KeepGoing;
  TExecutor Executor(Threads);
  TEngineOptions Options;
  Options.Policy = Policy;
  Options.Jobs = Jobs;
  Options.Job.Executor = &Executor;
  return RunBatchEngine(Host, Options);
}

// A dump of XM files: mostly small, a few large (so jobs finish out of
// order), and broken ones where Broken says.
std::vector<TBatchFile> MakeXmDump(const std::string& Folder, const std::string& Target, std::size_t Count,
                                   const std::vector<std::size_t>& Broken = {}) {
  std::mt19937 Random(7);
  std::vector<TBatchFile> Files;
  for (std::size_t I = 0; I < Count; ++I) {
    const std::string Name = "m" + std::to_string(1000 + I) + ".xm";
    const bool Textured = I % 3 == 0;
    const std::int32_t Vertices = I % 7 == 3 ? 20000 : 3 + static_cast<std::int32_t>(Random() % 40);
    TXmBytes Bytes;
    Bytes.Header(4, Vertices - 2, Textured ? 0x20000102 : 0x20000002, Textured ? 24 : 16, Vertices,
                 3 * (Vertices - 2));
    std::uniform_real_distribution<float> Coordinate(-100, 100);
    for (std::int32_t V = 0; V < Vertices; ++V) {
      if (Textured)
        Bytes.Textured(Coordinate(Random), Coordinate(Random), Coordinate(Random), 0.25f * float(V % 4), 0.5f);
      else
        Bytes.Plain(Coordinate(Random), Coordinate(Random), Coordinate(Random));
    }
    for (std::int32_t F = 0; F + 2 < Vertices; ++F)
      Bytes.Indices({std::uint16_t(F), std::uint16_t(F + 1), std::uint16_t(F + 2)});
    const bool Break = std::find(Broken.begin(), Broken.end(), I) != Broken.end();
    WriteBytes(Folder + "/" + Name, Break ? Bytes.Bytes().substr(0, 30) : Bytes.Bytes());
    Files.push_back({Folder, Name, Target, 0});
  }
  return Files;
}

// Every file under a folder (by its relative path) with its bytes; also
// temporary files left behind.
std::map<std::string, std::string> FolderContents(const std::string& Folder) {
  std::map<std::string, std::string> Contents;
  for (const auto& Entry : fs::recursive_directory_iterator(Folder))
    Contents[fs::relative(Entry.path(), Folder).generic_string()] =
        Entry.is_directory() ? "(folder)" : ReadBytes(Entry.path().string());
  return Contents;
}

struct TRunResult {
  TBatchCounts Counts;
  Strings Calls;
  std::map<std::string, std::string> Output;
};

// One thread in turn is the run of one file after the other that the others
// are compared with.
TRunResult RunInto(const TDirection& Direction, std::vector<TBatchFile> Files, const std::string& Target,
                   unsigned Threads, bool KeepGoing, TRecordingBatchHost& Host,
                   TCommitPolicy Policy) {
  for (TBatchFile& File : Files) File.TargetFolder = Target;
  const TBatchCounts Counts = RunFiles(Direction, Files, Threads, KeepGoing, Host, Policy);
  EXPECT_EQ(Host.CompletedCount.load(), Files.size());
  return {Counts, Host.Calls, FolderContents(Target)};
}

class BatchEngineTest : public ::testing::Test {
 protected:
  TTempDir Source, Serial, Parallel;
};

TEST_F(BatchEngineTest, ParallelRunsGiveTheFilesAndLinesOfASerialRun) {
  const std::vector<TBatchFile> Files = MakeXmDump(Source.Path(), "", 60, {17, 44});
  for (bool KeepGoing : {true, false}) {
    SCOPED_TRACE(KeepGoing ? "keep going" : "stop at the first failure");
    TTempDir SerialOut, OverlappedOut, ParallelOut;
    TRecordingBatchHost SerialHost, OverlappedHost, ParallelHost;
    const TRunResult One = RunInto(Directions()[kXmToAseRow], Files, SerialOut.Path(), 1, KeepGoing, SerialHost, TCommitPolicy::InTurn());
    const TRunResult Overlapped = RunInto(Directions()[kXmToAseRow], Files, OverlappedOut.Path(), 1, KeepGoing,
                                          OverlappedHost, TCommitPolicy::Ahead());
    const TRunResult Many = RunInto(Directions()[kXmToAseRow], Files, ParallelOut.Path(), 8, KeepGoing, ParallelHost, TCommitPolicy::Ahead());
    EXPECT_EQ(Many.Calls, One.Calls);
    EXPECT_EQ(Many.Output, One.Output);
    EXPECT_EQ(Many.Counts.FailedFiles, One.Counts.FailedFiles);
    EXPECT_EQ(Overlapped.Calls, One.Calls);
    EXPECT_EQ(Overlapped.Output, One.Output);
    EXPECT_EQ(Overlapped.Counts.NotRun, One.Counts.NotRun);
    if (KeepGoing) {
      EXPECT_EQ(One.Counts.Converted, 58u);
      EXPECT_EQ(One.Counts.FailedFiles, (std::vector<std::size_t>{17, 44}));
    } else {
      // Nothing after the failure, not even a temporary file.
      EXPECT_EQ(One.Output.size(), 17u);
      EXPECT_EQ(Many.Counts.NotRun, 60u - 18u);
    }
  }
}

// A file that fails after it was loaded (here its output's place holds a
// folder) reports its status and then its failure, however many threads run.
TEST_F(BatchEngineTest, AFailureAfterTheLoadIsReportedAfterItsStatus) {
  for (const unsigned Threads : {1u, 8u}) {
    SCOPED_TRACE(std::to_string(Threads) + " threads");
    TTempDir Out;
    fs::create_directory(Out / "m1001.ase");
    TRecordingBatchHost Host;
    const TBatchCounts Counts =
        RunFiles(Directions()[kXmToAseRow], MakeXmDump(Source.Path(), Out.Path(), 3), Threads, true, Host,
                 Threads == 1 ? TCommitPolicy::InTurn() : TCommitPolicy::Ahead());
    EXPECT_EQ(Counts.FailedFiles, std::vector<std::size_t>{1});
    const Strings Expected{"status m1000.xm Loaded", "status m1000.ase Saved", "finished 0 0",
                           "status m1001.xm Loaded", "failed m1001.xm: I/O error 21 (Is a directory): m1001.ase", "finished 1 2",
                           "status m1002.xm Loaded", "status m1002.ase Saved", "finished 2 0"};
    EXPECT_EQ(Host.Calls, Expected);
  }
}

// A host that checks, whenever a file is reported saved, that the file is in
// its place by then, and that puts a folder in the place of one output after
// that file is converted and before it is put in place: its commit then
// fails. Where the job puts its file in place itself, the moment between is
// its load (the output is not made yet: then making it fails, as the same
// failure); where outputs wait for their turn, the job's end, which comes
// before any of them is put in place ahead of its turn.
class TCommitCheckingHost : public TRecordingBatchHost {
 public:
  TCommitCheckingHost(std::string Target, std::string Blocked, bool AtTheJobsEnd)
      : Target_(std::move(Target)), Blocked_(std::move(Blocked)), AtTheJobsEnd_(AtTheJobsEnd) {}
  Strings NotInPlace;

  void Status(const std::string& Text) override {
    TRecordingBatchHost::Status(Text);
    const std::string Name = Text.substr(0, Text.find(' '));
    if (Text.ends_with(" Saved") && !fs::is_regular_file(Target_ + "/" + Name)) NotInPlace.push_back(Name);
    if (!AtTheJobsEnd_ && Text == fs::path(Blocked_).replace_extension(".xm").string() + " Loaded") Block();
  }
  void Completed(std::size_t Index) override {
    if (AtTheJobsEnd_ && "m" + std::to_string(1000 + Index) + ".ase" == Blocked_) Block();
    TRecordingBatchHost::Completed(Index);
  }

 private:
  void Block() { fs::create_directory(Target_ + "/" + Blocked_); }
  std::string Target_, Blocked_;
  bool AtTheJobsEnd_;
};

// A file's commit that fails is that file's failure, reported before any line
// of the next file, and without keep-going nothing after it is written, not
// even the next file that was converted meanwhile.
TEST_F(BatchEngineTest, OverlappedCommitsReportLikeCommitsInTurn) {
  const std::vector<TBatchFile> Files = MakeXmDump(Source.Path(), "", 8);
  for (bool KeepGoing : {true, false}) {
    SCOPED_TRACE(KeepGoing ? "keep going" : "stop at the first failure");
    TTempDir InTurnOut, OverlappedOut;
    TCommitCheckingHost InTurnHost(InTurnOut.Path(), "m1003.ase", false),
        OverlappedHost(OverlappedOut.Path(), "m1003.ase", true);
    const TRunResult InTurn = RunInto(Directions()[kXmToAseRow], Files, InTurnOut.Path(), 1, KeepGoing, InTurnHost, TCommitPolicy::InTurn());
    const TRunResult Overlapped = RunInto(Directions()[kXmToAseRow], Files, OverlappedOut.Path(), 1, KeepGoing,
                                          OverlappedHost, TCommitPolicy::Ahead());
    EXPECT_EQ(Overlapped.Calls, InTurn.Calls);
    EXPECT_EQ(Overlapped.Output, InTurn.Output);
    EXPECT_TRUE(InTurnHost.NotInPlace.empty());
    EXPECT_TRUE(OverlappedHost.NotInPlace.empty()) << OverlappedHost.NotInPlace.front();
    const auto Failure = std::find(Overlapped.Calls.begin(), Overlapped.Calls.end(), "failed m1003.xm: I/O error 21 (Is a directory): m1003.ase");
    ASSERT_NE(Failure, Overlapped.Calls.end());
    EXPECT_EQ(*(Failure - 1), "status m1003.xm Loaded");
    EXPECT_EQ(*(Failure + 1), "finished 3 2");
    EXPECT_EQ(Overlapped.Counts.FailedFiles, std::vector<std::size_t>{3});
    if (KeepGoing) {
      EXPECT_EQ(Overlapped.Counts.Converted, 7u);
    } else {
      EXPECT_EQ(Overlapped.Counts.NotRun, 4u);
      // The files after it only end, as not run.
      for (auto Call = Failure + 2; Call != Overlapped.Calls.end(); ++Call) EXPECT_TRUE(Call->ends_with(" 3")) << *Call;
      EXPECT_EQ(Overlapped.Calls.end() - Failure, 2 + 4);
      // Three files and the folder in the fourth's place; no temporary.
      EXPECT_EQ(Overlapped.Output.size(), 4u);
    }
  }
}

TEST_F(BatchEngineTest, AseFilesKeepTheirOwnDecimalSeparatorSideBySide) {
  // The XM to ASE results, half of them rewritten with decimal commas.
  TRecordingBatchHost Host;
  RunFiles(Directions()[kXmToAseRow], MakeXmDump(Source.Path(), Source.Path(), 30), 4, true, Host,
           TCommitPolicy::Ahead());
  std::vector<TBatchFile> AseFiles;
  for (std::size_t I = 0; I < 30; ++I) {
    const std::string Name = "m" + std::to_string(1000 + I) + ".ase";
    if (I % 2) {
      std::string Text = ReadBytes(Source / Name);
      std::replace(Text.begin(), Text.end(), '.', ',');
      WriteBytes(Source / Name, Text);
    }
    AseFiles.push_back({Source.Path(), Name, "", 0});
  }
  TRecordingBatchHost SerialHost, ParallelHost;
  const TRunResult One = RunInto(Directions()[kAseToXmRow], AseFiles, Serial.Path(), 1, true, SerialHost, TCommitPolicy::InTurn());
  const TRunResult Many = RunInto(Directions()[kAseToXmRow], AseFiles, Parallel.Path(), 8, true, ParallelHost, TCommitPolicy::Ahead());
  EXPECT_EQ(One.Counts.Converted, 30u);
  EXPECT_EQ(Many.Calls, One.Calls);
  EXPECT_EQ(Many.Output, One.Output);
  // The round trip brings every XM file back byte for byte.
  for (std::size_t I = 0; I < 30; ++I) {
    const std::string Stem = "m" + std::to_string(1000 + I);
    EXPECT_EQ(Many.Output.at(Stem + ".xm"), ReadBytes(Source / (Stem + ".xm"))) << Stem;
  }
}

TEST_F(BatchEngineTest, QuestionsComeInListOrderAndTheirAnswersHold) {
  const std::vector<TBatchFile> Files = MakeXmDump(Source.Path(), "", 24);
  TTempDir OverlappedOut;
  for (const std::string& Target : {Serial.Path(), Parallel.Path(), OverlappedOut.Path()})
    for (std::size_t I : {2u, 5u, 6u, 13u, 23u}) WriteBytes(Target + "/m" + std::to_string(1000 + I) + ".ase", "old");
  TRecordingBatchHost SerialHost, ParallelHost, OverlappedHost;
  for (TRecordingBatchHost* Host : {&SerialHost, &ParallelHost, &OverlappedHost}) {
    Host->Standing.reset();
    Host->Answers = {true, false, true, false, true};
  }
  const TRunResult One = RunInto(Directions()[kXmToAseRow], Files, Serial.Path(), 1, true, SerialHost, TCommitPolicy::InTurn());
  const TRunResult Many = RunInto(Directions()[kXmToAseRow], Files, Parallel.Path(), 8, true, ParallelHost, TCommitPolicy::Ahead());
  const TRunResult Overlapped = RunInto(Directions()[kXmToAseRow], Files, OverlappedOut.Path(), 1, true,
                                        OverlappedHost, TCommitPolicy::Ahead());
  EXPECT_EQ(Many.Calls, One.Calls);
  EXPECT_EQ(Many.Output, One.Output);
  EXPECT_EQ(Overlapped.Calls, One.Calls);
  EXPECT_EQ(Overlapped.Output, One.Output);
  Strings Asked;
  for (const std::string& Call : Many.Calls)
    if (Call.rfind("confirm ", 0) == 0) Asked.push_back(Call);
  EXPECT_EQ(Asked, (Strings{"confirm m1002.ase", "confirm m1005.ase", "confirm m1006.ase", "confirm m1013.ase",
                            "confirm m1023.ase"}));
  EXPECT_EQ(Many.Output.at("m1005.ase"), "old");
  EXPECT_NE(Many.Output.at("m1006.ase"), "old");
  EXPECT_EQ(Many.Counts.Skipped, 2u);
}

// Two sources of the same name into one folder: the second sees the first's
// output, as it would one after the other.
TEST_F(BatchEngineTest, AFileWritingWhereAnEarlierOneWroteSeesItsOutput) {
  fs::create_directory(Source / "a");
  fs::create_directory(Source / "b");
  std::vector<TBatchFile> Files = MakeXmDump(Source / "a", "", 6);
  const std::vector<TBatchFile> Second = MakeXmDump(Source / "b", "", 6);
  Files.insert(Files.end(), Second.begin(), Second.end());
  TTempDir OverlappedOut;
  TRecordingBatchHost SerialHost, ParallelHost, OverlappedHost;
  SerialHost.Standing = ParallelHost.Standing = OverlappedHost.Standing = false;
  const TRunResult One = RunInto(Directions()[kXmToAseRow], Files, Serial.Path(), 1, true, SerialHost, TCommitPolicy::InTurn());
  const TRunResult Many = RunInto(Directions()[kXmToAseRow], Files, Parallel.Path(), 8, true, ParallelHost, TCommitPolicy::Ahead());
  const TRunResult Overlapped = RunInto(Directions()[kXmToAseRow], Files, OverlappedOut.Path(), 1, true,
                                        OverlappedHost, TCommitPolicy::Ahead());
  EXPECT_EQ(One.Counts.Skipped, 6u);
  EXPECT_EQ(Many.Calls, One.Calls);
  EXPECT_EQ(Many.Output, One.Output);
  EXPECT_EQ(Overlapped.Calls, One.Calls);
  EXPECT_EQ(Overlapped.Output, One.Output);
}

// What can happen to a file between its job's end and its turn, made by the
// host as each job ends (before the run puts anything ahead of its turn).
enum class TFault { FileAppears, FolderRemoved, FolderInPlace };

// Files into three folders: a/ for the first six, b/ for the seventh alone,
// c/ for the rest; faults where Faults says. Holding: the first job ends
// only once all others have, so that the run finds them all made at once.
class TFaultingHost : public TCommitCheckingHost {
 public:
  TFaultingHost(std::string Target, std::map<std::size_t, TFault> Faults, std::size_t Files, bool Holding)
      : TCommitCheckingHost(Target, "", true), Target_(std::move(Target)), Faults_(std::move(Faults)),
        Files_(Files), Holding_(Holding) {}

  void Status(const std::string& Text) override {
    TRecordingBatchHost::Status(Text);
    // The status names the output without its folder: look in all three.
    const std::string Name = Text.substr(0, Text.find(' '));
    if (Text.ends_with(" Saved") &&
        std::none_of(Folders().begin(), Folders().end(),
                     [&](const std::string& Folder) { return fs::is_regular_file(Target_ + "/" + Folder + "/" + Name); }))
      NotInPlace.push_back(Name);
  }
  void PrepareTarget(const TBatchFile& File) override { fs::create_directories(File.TargetFolder); }
  void Completed(std::size_t Index) override {
    // A file the run did not start has no folder to harm.
    if (const auto Fault = Faults_.find(Index); Fault != Faults_.end() && fs::is_directory(FolderOf(Index))) {
      const std::string Output = FolderOf(Index) + "/m" + std::to_string(1000 + Index) + ".ase";
      switch (Fault->second) {
        case TFault::FileAppears:
          WriteBytes(Output, "appeared");
          break;
        case TFault::FolderRemoved:
          fs::remove_all(FolderOf(Index));
          break;
        case TFault::FolderInPlace:
          fs::create_directory(Output);
          break;
      }
    }
    std::unique_lock<std::mutex> Lock(Mutex_);
    ++CompletedCount;
    Changed_.notify_all();
    // Bounded, so that a run that never gets there fails instead of hanging.
    if (Holding_ && Index == 0)
      Changed_.wait_for(Lock, std::chrono::seconds(20), [&] { return CompletedCount == Files_; });
  }

  std::string FolderOf(std::size_t Index) const { return Target_ + "/" + Folders()[Index < 6 ? 0 : Index == 6 ? 1 : 2]; }
  static const Strings& Folders() {
    static const Strings Names{"a", "b", "c"};
    return Names;
  }

 private:
  std::string Target_;
  std::map<std::size_t, TFault> Faults_;
  std::size_t Files_;
  bool Holding_;
  std::mutex Mutex_;
  std::condition_variable Changed_;
};

// Files made before their turn are put in place together, with one flush of
// their folder: the host sees the calls of one flush per file, in the same
// order, the same files result, and every "Saved" comes with its file in
// place. A file that appears meanwhile is asked about (and kept when the
// answer is no), a commit that fails is its own file's failure, also where
// the others around it were put in place ahead. A file with a second name
// there is rewritten in place among them.
TEST_F(BatchEngineTest, SharedFolderFlushesReportLikeAFlushPerFile) {
  const std::vector<TBatchFile> Dump = MakeXmDump(Source.Path(), "", 12);
  const std::map<std::size_t, TFault> Faults{
      {2, TFault::FileAppears}, {6, TFault::FolderRemoved}, {9, TFault::FolderInPlace}};
  struct TWay {
    const char* Name;
    unsigned Threads;
    bool Holding;
  };
  for (const TWay& Way : {TWay{"8 threads, all made first", 8, true}, TWay{"8 threads", 8, false},
                          TWay{"one job at a time", 1, false}})
    for (const bool KeepGoing : {true, false})
      for (const bool Replace : {true, false}) {
        SCOPED_TRACE(std::string(Way.Name) + (KeepGoing ? ", keep going" : ", stop at the first failure") +
                     (Replace ? ", replace" : ", keep"));
        TTempDir PerFileOut, SharedOut;
        TRunResult Runs[2];
        for (const bool Shared : {false, true}) {
          const TTempDir& Out = Shared ? SharedOut : PerFileOut;
          fs::create_directory(Out / "a");
          WriteBytes(Out / "a/m1004.ase", "linked");
          fs::create_hard_link(Out / "a/m1004.ase", Out / "a/second-name");
          TFaultingHost Host(Out.Path(), Faults, Dump.size(), Way.Holding);
          Host.Standing = Replace;
          std::vector<TBatchFile> Files = Dump;
          for (std::size_t I = 0; I < Files.size(); ++I) Files[I].TargetFolder = Host.FolderOf(I);
          const TBatchCounts Counts =
              RunFiles(Directions()[kXmToAseRow], Files, Way.Threads, KeepGoing, Host, TCommitPolicy::Ahead(Shared));
          EXPECT_TRUE(Host.NotInPlace.empty()) << Host.NotInPlace.front();
          Runs[Shared] = {Counts, Host.Calls, FolderContents(Out.Path())};
        }
        const TRunResult &PerFile = Runs[0], &Shared = Runs[1];
        EXPECT_EQ(Shared.Calls, PerFile.Calls);
        EXPECT_EQ(Shared.Output, PerFile.Output);
        EXPECT_EQ(Shared.Counts.FailedFiles, PerFile.Counts.FailedFiles);
        EXPECT_EQ(Shared.Counts.Skipped, PerFile.Counts.Skipped);
        EXPECT_EQ(Shared.Counts.NotRun, PerFile.Counts.NotRun);
        // The faults did what they were made for.
        EXPECT_EQ(Shared.Counts.FailedFiles, KeepGoing ? (std::vector<std::size_t>{6, 9}) : std::vector<std::size_t>{6});
        EXPECT_EQ(std::count(Shared.Calls.begin(), Shared.Calls.end(), "confirm m1002.ase"), 1);
        EXPECT_EQ(Shared.Output.at("a/m1002.ase") == "appeared", !Replace);
        EXPECT_EQ(Shared.Output.at("a/second-name"), Replace ? Shared.Output.at("a/m1004.ase") : "linked");
        EXPECT_EQ(Shared.Output.count("b"), 0u);
        EXPECT_EQ(Shared.Output.count("c/m1007.ase"), KeepGoing ? 1u : 0u);
      }
}


// --- The engine against the serial reference -------------------------------

// A job host that passes everything on, but puts a file where the output of
// AppearsFor is to go just before the output is put there: a file that
// another program writes while the output is made.
class TAppearingTargetHost final : public TJobHost {
 public:
  TAppearingTargetHost(TJobHost& Host, bool Appears) : Host_(Host), Appears_(Appears) {}
  void SetStatusText(const std::string& Text) override { Host_.SetStatusText(Text); }
  void RefreshTargetList() override { Host_.RefreshTargetList(); }
  bool ConfirmOverwrite(const std::string& Path) override { return Host_.ConfirmOverwrite(Path); }
  TJobOptions JobOptions() override { return Host_.JobOptions(); }
  bool CommitOutput(std::unique_ptr<TAtomicOutputFile> Output, const std::string& Path, bool Agreed) override {
    if (Appears_) WriteBytes(Path, "appeared");
    return Host_.CommitOutput(std::move(Output), Path, Agreed);
  }
  void ReportSaved(const std::string& FileName, const std::string& OutputName, bool Saved,
                   const std::string& LeftOut) override {
    Host_.ReportSaved(FileName, OutputName, Saved, LeftOut);
  }

 private:
  TJobHost& Host_;
  bool Appears_;
};

void JobWithAnAppearingTarget(const std::string& SourceFolder, const std::string& FileName,
                              const std::string& TargetFolder, TJobHost& Host) {
  TAppearingTargetHost Appearing(Host, FileName == "m1002.xm");
  RunJob(Directions()[kXmToAseRow], SourceFolder, FileName, TargetFolder, Appearing, TRecordHome::OwnedByJob);
}

// One batch: the dump, what its target folder holds before, and the host's
// answers.
struct TBatchCase {
  const char* Name;
  std::size_t Files = 10;
  std::vector<std::size_t> Broken = {};
  bool KeepGoing = true;
  std::optional<bool> Standing = true;
  std::vector<TOverwriteReply> Replies = {};
  std::vector<std::size_t> Existing = {};  // targets there before the run ("old")
  bool SubFolders = false;             // files into a/ and b/, some of the same name
  bool HardLinked = false;             // m1003.ase has a second name
  bool Appearing = false;              // m1002.ase appears while it is made
};

struct TBatchOutcome {
  TBatchCounts Counts;
  Strings Calls;
  std::map<std::string, std::string> Output;
};

std::vector<TBatchFile> FilesOf(const TBatchCase& Case, const std::string& Source, const std::string& Target) {
  std::vector<TBatchFile> Files = MakeXmDump(Source, Target, Case.Files, Case.Broken);
  if (!Case.SubFolders) return Files;
  // The same sources again, into a/ and b/ by turns: each name is written
  // twice into one of them.
  std::vector<TBatchFile> Twice = Files;
  Twice.insert(Twice.end(), Files.begin(), Files.end());
  for (std::size_t I = 0; I < Twice.size(); ++I) Twice[I].TargetFolder = Target + (I % 2 ? "/b" : "/a");
  return Twice;
}

void PrepareTargetFolder(const TBatchCase& Case, const std::string& Target) {
  fs::create_directories(Target + "/a");
  fs::create_directories(Target + "/b");
  for (std::size_t I : Case.Existing) WriteBytes(Target + "/m" + std::to_string(1000 + I) + ".ase", "old");
  if (Case.HardLinked) {
    WriteBytes(Target + "/m1003.ase", "linked");
    fs::create_hard_link(Target + "/m1003.ase", Target + "/second-name");
  }
}

// Runs the case with Run (the engine in some way, or the reference) into a
// fresh folder.
template <class TRun>
TBatchOutcome RunCase(const TBatchCase& Case, const std::string& Source, TRun&& Run) {
  TTempDir Out;
  PrepareTargetFolder(Case, Out.Path());
  TRecordingBatchHost Host;
  Host.Standing = Case.Standing;
  Host.Replies = Case.Replies;
  Host.KeepGoing = Case.KeepGoing;
  Host.Files = FilesOf(Case, Source, Out.Path());
  TEngineOptions Options;
  if (Case.Appearing) Options.Jobs[kXmToAseRow] = &JobWithAnAppearingTarget;
  const TBatchCounts Counts = Run(Host, Options);
  EXPECT_EQ(Host.CompletedCount.load(), Host.Files.size());
  return {Counts, Host.Calls, FolderContents(Out.Path())};
}

TEST_F(BatchEngineTest, EveryWayOfRunningGivesWhatTheSerialReferenceGives) {
  using R = TOverwriteReply;
  const TBatchCase Cases[] = {
      {.Name = "a failure in the middle, keep going", .Broken = {4}},
      {.Name = "a failure in the middle, stop there", .Broken = {4}, .KeepGoing = false},
      {.Name = "two failures, stop at the first", .Broken = {3, 7}, .KeepGoing = false},
      {.Name = "existing files replaced", .Existing = {1, 4, 8}},
      {.Name = "existing files kept", .Standing = false, .Existing = {1, 4, 8}},
      {.Name = "answers yes, no, yes", .Standing = std::nullopt, .Replies = {R::Yes, R::No, R::Yes},
       .Existing = {1, 4, 8}},
      {.Name = "cancel at the second question", .Standing = std::nullopt, .Replies = {R::Yes, R::Cancel},
       .Existing = {1, 4, 8}},
      {.Name = "cancel after a failure", .Broken = {2}, .Standing = std::nullopt, .Replies = {R::Cancel},
       .Existing = {6}},
      {.Name = "files sharing folders, kept", .Files = 6, .Standing = false, .SubFolders = true},
      {.Name = "files sharing folders, replaced", .Files = 6, .SubFolders = true},
      {.Name = "a hard-linked target", .HardLinked = true},
      {.Name = "a target that appears, replaced", .Appearing = true},
      {.Name = "a target that appears, asked and kept", .Standing = std::nullopt, .Replies = {R::No},
       .Appearing = true},
  };
  struct TWay {
    const char* Name;
    unsigned Threads;
    TCommitPolicy Policy;
  };
  const TWay Ways[] = {{"in turn", 1, TCommitPolicy::InTurn()},
                       {"one maker, a flush per file", 1, TCommitPolicy::Ahead(false)},
                       {"one maker, shared flushes", 1, TCommitPolicy::Ahead(true)},
                       {"three makers, shared flushes", 3, TCommitPolicy::Ahead(true)},
                       {"eight makers, a flush per file", 8, TCommitPolicy::Ahead(false)}};
  for (const TBatchCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir CaseSource;
    const TBatchOutcome Reference = RunCase(Case, CaseSource.Path(), [](TRecordingBatchHost& Host, TEngineOptions& Options) {
      return testing::RunBatchSerially(Host, Options);
    });
    for (const TWay& Way : Ways) {
      SCOPED_TRACE(Way.Name);
      const TBatchOutcome Engine = RunCase(Case, CaseSource.Path(), [&](TRecordingBatchHost& Host, TEngineOptions& Options) {
        TExecutor Executor(Way.Threads);
        Options.Policy = Way.Policy;
        Options.Job.Executor = &Executor;
        return RunBatchEngine(Host, Options);
      });
      EXPECT_EQ(Engine.Calls, Reference.Calls);
      EXPECT_EQ(Engine.Output, Reference.Output);
      EXPECT_EQ(Engine.Counts.FailedFiles, Reference.Counts.FailedFiles);
      EXPECT_EQ(Engine.Counts.Converted, Reference.Counts.Converted);
      EXPECT_EQ(Engine.Counts.Skipped, Reference.Counts.Skipped);
      EXPECT_EQ(Engine.Counts.NotRun, Reference.Counts.NotRun);
      EXPECT_EQ(Engine.Counts.EndedAt, Reference.Counts.EndedAt);
      EXPECT_EQ(Engine.Counts.Stopped, Reference.Counts.Stopped);
    }
  }
}

// The cases above do what they were made for, so that agreeing with the
// reference means something.
TEST_F(BatchEngineTest, TheReferenceCasesShowWhatTheyAreFor) {
  using R = TOverwriteReply;
  auto Reference = [&](const TBatchCase& Case) {
    return RunCase(Case, Source.Path(), [](TRecordingBatchHost& Host, TEngineOptions& Options) {
      return testing::RunBatchSerially(Host, Options);
    });
  };
  const TBatchOutcome Cancelled = Reference({.Name = "cancel", .Standing = std::nullopt,
                                             .Replies = {R::Yes, R::Cancel}, .Existing = {1, 4, 8}});
  EXPECT_EQ(Cancelled.Counts.EndedAt, std::optional<std::size_t>(4));
  EXPECT_TRUE(Cancelled.Counts.Stopped);
  EXPECT_EQ(Cancelled.Output.at("m1004.ase"), "old");
  EXPECT_EQ(Cancelled.Output.count("m1005.ase"), 0u);
  const TBatchOutcome Linked = Reference({.Name = "linked", .HardLinked = true});
  EXPECT_EQ(Linked.Output.at("second-name"), Linked.Output.at("m1003.ase"));
  EXPECT_NE(Linked.Output.at("second-name"), "linked");
  const TBatchOutcome Appeared = Reference({.Name = "appears", .Standing = std::nullopt, .Replies = {R::No},
                                            .Appearing = true});
  EXPECT_EQ(Appeared.Output.at("m1002.ase"), "appeared");
  EXPECT_EQ(std::count(Appeared.Calls.begin(), Appeared.Calls.end(), "status m1002.ase Skipped"), 1);
  const TBatchOutcome Shared = Reference({.Name = "shared", .Files = 6, .SubFolders = true});
  EXPECT_EQ(Shared.Counts.Converted, 12u);
}

// A file whose output found the disk full while others were made beside it
// is tried once more in its turn, alone: the host sees no trace of the
// first try. Made in its turn already, a file fails at once.
int FullDiskTries = 0;
void JobThatFindsTheDiskFullOnce(const std::string& SourceFolder, const std::string& FileName,
                                 const std::string& TargetFolder, TJobHost& Host) {
  if (FileName == "m1003.xm" && FullDiskTries++ == 0) {
    Host.SetStatusText(FileName + " Loaded");
    throw Error(kDiskFull);
  }
  RunJob(Directions()[kXmToAseRow], SourceFolder, FileName, TargetFolder, Host, TRecordHome::OwnedByJob);
}

TEST_F(BatchEngineTest, AFileThatRanOutOfSpaceAheadIsTriedAgainInItsTurn) {
  TBatchJobs Jobs = JobsOwningTheirRecords();
  Jobs[kXmToAseRow] = &JobThatFindsTheDiskFullOnce;
  TTempDir ReferenceOut;
  TRecordingBatchHost ReferenceHost;
  RunFiles(Directions()[kXmToAseRow], MakeXmDump(Source.Path(), ReferenceOut.Path(), 6), 1, false, ReferenceHost,
           TCommitPolicy::InTurn());
  for (const unsigned Threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(Threads) + " makers");
    FullDiskTries = 0;
    TTempDir Out;
    TRecordingBatchHost Host;
    const TBatchCounts Counts = RunFiles(Directions()[kXmToAseRow], MakeXmDump(Source.Path(), Out.Path(), 6), Threads,
                                         false, Host, TCommitPolicy::Ahead(), Jobs);
    EXPECT_EQ(FullDiskTries, 2);
    EXPECT_EQ(Counts.Converted, 6u);
    EXPECT_EQ(Host.Calls, ReferenceHost.Calls);
    EXPECT_EQ(FolderContents(Out.Path()), FolderContents(ReferenceOut.Path()));
  }
  FullDiskTries = 0;
  TTempDir InTurnOut;
  TRecordingBatchHost InTurnHost;
  const TBatchCounts Counts = RunFiles(Directions()[kXmToAseRow], MakeXmDump(Source.Path(), InTurnOut.Path(), 6), 1,
                                       false, InTurnHost, TCommitPolicy::InTurn(), Jobs);
  EXPECT_EQ(Counts.FailedFiles, std::vector<std::size_t>{3});
  EXPECT_NE(std::find(InTurnHost.Calls.begin(), InTurnHost.Calls.end(), "failed m1003.xm: Disk full"),
            InTurnHost.Calls.end());
}

// A disk with room for three and a half outputs, shared by the files of one
// output folder, temporaries included (named here, so that they are seen):
// a job whose output would not fit beside them finds the disk full.
struct TSmallDisk {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::size_t Room = 0;
  int Made = 0;              // outputs made so far, all tries
  bool HoldFirst = false;    // the first file's first try waits until three others are made
  bool WaitedInVain = false;
  int FirstTries = 0;
} SmallDisk;

std::size_t BytesIn(const std::string& Folder) {
  std::size_t Bytes = 0;
  std::error_code Code;
  for (fs::directory_iterator It(Folder, Code); !Code && It != fs::directory_iterator(); It.increment(Code)) {
    std::error_code Gone;
    const std::uintmax_t Size = It->file_size(Gone);
    if (!Gone) Bytes += Size;
  }
  return Bytes;
}

// The output is the source's bytes, written where the XM to ASE job writes.
void JobOnASmallDisk(const std::string& SourceFolder, const std::string& FileName, const std::string& TargetFolder,
                     TJobHost& Host) {
  const std::string Bytes = ReadBytes(SourceFolder + "/" + FileName);
  Host.SetStatusText(FileName + " Loaded");
  const std::string Path = TargetFolder + "/" + TargetNameOf(Directions()[kXmToAseRow], FileName);
  std::unique_lock<std::mutex> Lock(SmallDisk.Mutex);
  if (FileName == "m1000.xm" && SmallDisk.HoldFirst && SmallDisk.FirstTries++ == 0)
    SmallDisk.WaitedInVain = !SmallDisk.Changed.wait_for(Lock, std::chrono::seconds(30),
                                                         [] { return SmallDisk.Made >= 3; });
  if (BytesIn(TargetFolder) + Bytes.size() > SmallDisk.Room) throw Error(kDiskFull);
  auto Output = std::make_unique<TAtomicOutputFile>(Path, TAtomicOutputFile::CreateErrors::InOut,
                                                    TAtomicOutputFile::Temporary::Named);
  Output->Write(Bytes);
  ++SmallDisk.Made;
  SmallDisk.Changed.notify_all();
  Lock.unlock();
  const bool Saved = Host.CommitOutput(std::move(Output), Path, true);
  Host.ReportSaved(FileName, TargetNameOf(Directions()[kXmToAseRow], FileName), Saved, "");
}

// Files made ahead hold room that a run of one file after the other has
// free at a file's turn. The first file here finds the disk full because
// three after it were made first; its second try, in its turn, has the
// room a serial run has, so that -j N writes the very files -j 1 writes.
TEST_F(BatchEngineTest, AFullDiskEndsTheRunWithTheFilesASerialRunWrites) {
  TBatchJobs Jobs = JobsOwningTheirRecords();
  Jobs[kXmToAseRow] = &JobOnASmallDisk;
  const std::vector<TBatchFile> Files = MakeXmDump(Source.Path(), "", 6, {0, 1, 2, 3, 4, 5});  // all 30 bytes
  SmallDisk.Room = 3 * 30 + 15;
  TTempDir ReferenceOut;
  TRecordingBatchHost ReferenceHost;
  SmallDisk.HoldFirst = false;
  const std::vector<TBatchFile> Named = [&] {
    std::vector<TBatchFile> Into = Files;
    for (TBatchFile& File : Into) File.TargetFolder = ReferenceOut.Path();
    return Into;
  }();
  RunFiles(Directions()[kXmToAseRow], Named, 1, false, ReferenceHost, TCommitPolicy::InTurn(), Jobs);
  const auto Written = FolderContents(ReferenceOut.Path());
  ASSERT_EQ(Written.size(), 3u);
  for (const unsigned Threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(Threads) + " makers");
    SmallDisk.HoldFirst = Threads > 1;
    SmallDisk.Made = SmallDisk.FirstTries = 0;
    TTempDir Out;
    std::vector<TBatchFile> Into = Files;
    for (TBatchFile& File : Into) File.TargetFolder = Out.Path();
    TRecordingBatchHost Host;
    const TBatchCounts Counts =
        RunFiles(Directions()[kXmToAseRow], Into, Threads, false, Host, TCommitPolicy::Ahead(), Jobs);
    EXPECT_FALSE(SmallDisk.WaitedInVain);
    EXPECT_EQ(SmallDisk.FirstTries, Threads > 1 ? 2 : 0);
    EXPECT_EQ(Counts.Converted, 3u);
    EXPECT_EQ(Counts.FailedFiles, std::vector<std::size_t>{3});
    EXPECT_EQ(Host.Calls, ReferenceHost.Calls);
    EXPECT_EQ(FolderContents(Out.Path()), Written);
    EXPECT_EQ(Host.CompletedCount.load(), Files.size());
  }
}

// Every host closes a run with the engine's words for it.
TEST(BatchCounts, TheEndingTextSaysWhatTheRunDid) {
  struct {
    std::size_t Converted, Skipped, Failed, NotRun;
    const char* Text;
  } Cases[] = {
      {3, 0, 0, 0, "All files converted!"},
      {1, 0, 0, 0, "All files converted!"},
      {0, 0, 0, 0, "No files converted"},
      {2, 1, 0, 0, "2 files converted, 1 skipped"},
      {1, 2, 0, 0, "1 file converted, 2 skipped"},
      {0, 1, 0, 0, "0 files converted, 1 skipped"},
      {1, 0, 1, 2, "1 file converted, 1 failed, 2 not attempted"},
  };
  for (const auto& Case : Cases) {
    TBatchCounts Counts;
    Counts.Converted = Case.Converted;
    Counts.Skipped = Case.Skipped;
    Counts.Failed = Case.Failed;
    Counts.NotRun = Case.NotRun;
    EXPECT_EQ(Counts.EndingText(), Case.Text);
  }
  EXPECT_EQ(NoSourceFilesText(Directions()[kXmToAseRow]), "No XM files found");
  EXPECT_EQ(NoSourceFilesText(Directions()[kAseToXmRow]), "No ASE files found");
}

// A host of a recursive run that, once sub/m1001.xm is loaded and before its
// output is made, swaps the folder sub of the output folder for a link to
// another folder: a known point of the run, so the swap is no race.
class TSwappingHost : public TRecordingBatchHost {
 public:
  TSwappingHost(std::string Out, std::string Elsewhere) : Out_(std::move(Out)), Elsewhere_(std::move(Elsewhere)) {}
  void Status(const std::string& Text) override {
    TRecordingBatchHost::Status(Text);
    if (Text != "sub/m1001.xm Loaded") return;
    fs::rename(Out_ + "/sub", Out_ + "/sub.real");
    fs::create_directory_symlink(Elsewhere_, Out_ + "/sub");
  }
  TAfterFailure Failed(const TBatchFile& File, const TBatchFailure& Failure) override {
    if (IsPassedOver(Failure)) PassedOver.push_back(File.FileName + ": " + Failure.Message);
    return TRecordingBatchHost::Failed(File, Failure);
  }
  void PrepareTarget(const TBatchFile& File) override {
    const std::string Folder = fs::path(File.FileName).parent_path().string();
    MakeFolderInside(File.TargetFolder, Folder);
  }
  Strings PassedOver;

 private:
  std::string Out_, Elsewhere_;
};

TEST_F(BatchEngineTest, AFolderSwappedForALinkOutDuringARunIsPassedOverAndTheRunGoesOn) {
  TTempDir Out, Elsewhere;
  const std::string Mesh = TXmBytes().Header(4, 1, 0, 16, 3, 3).Plain(0, 0, 0).Plain(1, 0, 0).Plain(0, 1, 0)
                               .Indices({0, 1, 2}).Bytes();
  fs::create_directory(Source / "sub");
  std::vector<TBatchFile> Files;
  for (const char* Name : {"m1000.xm", "sub/m1001.xm", "sub/m1002.xm", "m1003.xm"}) {
    WriteBytes(Source / Name, Mesh);
    Files.push_back({Source.Path(), Name, Out.Path(), Mesh.size(), kXmToAseRow});
  }
  TSwappingHost Host(Out.Path(), Elsewhere.Path());
  Host.Files = Files;
  Host.KeepGoing = false;  // a failure would end the run
  TEngineOptions Options;
  Options.Policy = TCommitPolicy::InTurn();
  Options.Job.ConfineOutputs = true;
  const TBatchCounts Counts = RunBatchEngine(Host, Options);
  EXPECT_TRUE(fs::is_empty(Elsewhere.Path()));
  EXPECT_EQ(Counts.Converted, 2u);
  EXPECT_EQ(Counts.Skipped, 2u);
  EXPECT_EQ(Counts.Failed, 0u);
  EXPECT_FALSE(Counts.EndedAt.has_value());
  const std::string Outside = Out / "sub" + " leads to " + Elsewhere.Path() + ", outside " + Out.Path() +
                              "; nothing is written there";
  EXPECT_EQ(Host.PassedOver, (Strings{"sub/m1001.xm: " + Outside, "sub/m1002.xm: " + Outside}));
  EXPECT_TRUE(fs::is_regular_file(Out / "m1003.ase"));
  EXPECT_TRUE(fs::is_empty(Out / "sub.real"));
}
}  // namespace
}  // namespace meshferry
