/*
 * Checks RunParallelBatch by converting generated files in ways that must not differ: on one
 * thread, on one thread with overlapped commits, and on eight threads. A recording host turns
 * reports and questions into lines of text, and RunInto returns them with the counts and the
 * contents of the output folder. The run on one thread that commits in turn sets the expected
 * result, so a change in the order of lines or in the files written fails the test. Hosts and
 * output folders are not shared between runs, since earlier lines or files would alter the result.
 */
#include "convert/ParallelBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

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
class TRecordingBatchHost : public TParallelBatchHost {
 public:
  // While this holds a value it answers every question and Answers is not used. Tests that need
  // scripted replies reset it first.
  std::optional<bool> Standing = true;
  std::vector<bool> Answers;  // for the questions, when nothing stands
  // A plain vector without a lock, so the calls that append to it must come one at a time, even
  // when eight threads convert.
  Strings Calls;
  // Atomic, unlike Calls, so that Completed may be called from several threads at once. It leaves
  // no line in the log, and its order is therefore not compared.
  std::atomic<std::size_t> CompletedCount{0};

  void Status(const std::string& Text) override { Calls.push_back("status " + Text); }
  std::optional<bool> StandingAnswer() const override { return Standing; }
  bool ConfirmOverwrite(const std::string& Path) override {
    Calls.push_back("confirm " + fs::path(Path).filename().string());
    // The question is logged before this return, so a standing answer still leaves a confirm line
    // but uses up no scripted reply. When the script runs out, the reply is false.
    if (Standing) return *Standing;
    const bool Answer = Asked_ < Answers.size() && Answers[Asked_];
    ++Asked_;
    return Answer;
  }
  void Failed(const TBatchFile& File, const std::string& Message) override {
    Calls.push_back("failed " + File.FileName + ": " + Message);
  }
  void Warning(const TBatchFile& File, const std::string& Status, const std::string& Text) override {
    Calls.push_back("warning " + File.FileName + " after " + Status + ": " + Text);
  }
  void Finished(std::size_t Index, TFileOutcome Outcome) override {
    // The outcome is logged as its number. In the lines expected below, 0 ends a saved file, 2 a
    // failed one and 3 one that was not run.
    Calls.push_back("finished " + std::to_string(Index) + " " + std::to_string(static_cast<int>(Outcome)));
  }
  void Completed(std::size_t) override { ++CompletedCount; }
  void PrepareTarget(const TBatchFile&) override {}

 private:
  std::size_t Asked_ = 0;
};

// A dump of XM files: mostly small, a few large (so jobs finish out of
// order), and broken ones where Broken says.
std::vector<TBatchFile> MakeXmDump(const std::string& Folder, const std::string& Target, std::size_t Count,
                                   const std::vector<std::size_t>& Broken = {}) {
  // The fixed seed makes calls with the same Count give the same files, which lets a test write
  // its dump again without changing it.
  std::mt19937 Random(7);
  std::vector<TBatchFile> Files;
  for (std::size_t I = 0; I < Count; ++I) {
    const std::string Name = "m" + std::to_string(1000 + I) + ".xm";
    const bool Textured = I % 3 == 0;
    // Indexes 3, 10, 17 and so on get 20000 vertices; the others get 3 to 42. Three is the least
    // that makes a triangle.
    const std::int32_t Vertices = I % 7 == 3 ? 20000 : 3 + static_cast<std::int32_t>(Random() % 40);
    TXmBytes Bytes;
    // Each triangle shares two vertices with the one before it, so 20000 vertices give 19998
    // triangles and 59994 indices. The counts passed here must match what the loops below append.
    Bytes.Header(4, Vertices - 2, Textured ? 0x20000102 : 0x20000002, Textured ? 24 : 16, Vertices,
                 3 * (Vertices - 2));
    std::uniform_real_distribution<float> Coordinate(-100, 100);
    for (std::int32_t V = 0; V < Vertices; ++V) {
      if (Textured)
        Bytes.Textured(Coordinate(Random), Coordinate(Random), Coordinate(Random), 0.25f * float(V % 4), 0.5f);
      else
        Bytes.Plain(Coordinate(Random), Coordinate(Random), Coordinate(Random));
    }
    // The largest index is Vertices - 1, here at most 19999, which fits the 16 bits of an index.
    for (std::int32_t F = 0; F + 2 < Vertices; ++F)
      Bytes.Indices({std::uint16_t(F), std::uint16_t(F + 1), std::uint16_t(F + 2)});
    const bool Break = std::find(Broken.begin(), Broken.end(), I) != Broken.end();
    // The cut comes after the whole file was generated, so marking a file as broken does not shift
    // the random numbers, and the other files keep their bytes.
    WriteBytes(Folder + "/" + Name, Break ? Bytes.Bytes().substr(0, 30) : Bytes.Bytes());
    Files.push_back({Folder, Name, Target, 0});
  }
  return Files;
}

// Every file of a folder with its bytes; also temporary files left behind.
std::map<std::string, std::string> FolderContents(const std::string& Folder) {
  // Sorted by name, so two folders compare equal whatever order the iterator gives. A folder has
  // no bytes to read and is entered as a fixed text; some tests put one where an output should go.
  std::map<std::string, std::string> Contents;
  for (const auto& Entry : fs::directory_iterator(Folder))
    Contents[Entry.path().filename().string()] = Entry.is_directory() ? "(folder)" : ReadBytes(Entry.path().string());
  return Contents;
}

// What one run left behind, copied out so that two runs can be compared part by part.
struct TRunResult {
  TBatchCounts Counts;
  Strings Calls;
  std::map<std::string, std::string> Output;
};

TRunResult RunInto(const TDirection& Direction, std::vector<TBatchFile> Files, const std::string& Target,
                   unsigned Threads, bool KeepGoing, TRecordingBatchHost& Host,
                   TSerialCommits Commits = TSerialCommits::InTurn) {
  // Files is taken by value, so the caller's list keeps its own targets and can be passed to the
  // next run unchanged.
  for (TBatchFile& File : Files) File.TargetFolder = Target;
  const TBatchCounts Counts = RunParallelBatch(Direction, Files, {}, Threads, KeepGoing, Host, Commits);
  // Every file must be completed exactly once, including those skipped, failed or not run. The
  // count never goes back to zero, so a host used for a second run would fail here.
  EXPECT_EQ(Host.CompletedCount.load(), Files.size());
  return {Counts, Host.Calls, FolderContents(Target)};
}

class ParallelBatchTest : public ::testing::Test {
 protected:
  TTempDir Source, Serial, Parallel;
};

TEST_F(ParallelBatchTest, ParallelRunsGiveTheFilesAndLinesOfASerialRun) {
  // Files 17 and 44 are cut short. Keeping going therefore converts 60 - 2 = 58 files; stopping
  // leaves the outputs of files 0 to 16, which are 17.
  const std::vector<TBatchFile> Files = MakeXmDump(Source.Path(), "", 60, {17, 44});
  for (bool KeepGoing : {true, false}) {
    SCOPED_TRACE(KeepGoing ? "keep going" : "stop at the first failure");
    TTempDir SerialOut, OverlappedOut, ParallelOut;
    TRecordingBatchHost SerialHost, OverlappedHost, ParallelHost;
    const TRunResult One = RunInto(Directions()[kXmToAseRow], Files, SerialOut.Path(), 1, KeepGoing, SerialHost);
    const TRunResult Overlapped = RunInto(Directions()[kXmToAseRow], Files, OverlappedOut.Path(), 1, KeepGoing,
                                          OverlappedHost, TSerialCommits::Overlapped);
    const TRunResult Many = RunInto(Directions()[kXmToAseRow], Files, ParallelOut.Path(), 8, KeepGoing, ParallelHost);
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
      // Files 0 to 16 were converted and 17 failed, so 18 files were dealt with and 42 were not
      // run.
      EXPECT_EQ(Many.Counts.NotRun, 60u - 18u);
    }
  }
}

// A file that fails after it was loaded (here its output's place holds a
// folder) reports its status and then its failure, however many threads run.
TEST_F(ParallelBatchTest, AFailureAfterTheLoadIsReportedAfterItsStatus) {
  for (const unsigned Threads : {1u, 8u}) {
    SCOPED_TRACE(std::to_string(Threads) + " threads");
    TTempDir Out;
    // The folder takes the name of the second file's output, so the XM file loads normally and the
    // failure can only come when its result is put in place.
    fs::create_directory(Out / "m1001.ase");
    TRecordingBatchHost Host;
    const TBatchCounts Counts =
        RunParallelBatch(Directions()[kXmToAseRow], MakeXmDump(Source.Path(), Out.Path(), 3), {}, Threads, true, Host);
    EXPECT_EQ(Counts.FailedFiles, std::vector<std::size_t>{1});
    // No confirm line is expected, although something named m1001.ase already exists.
    const Strings Expected{"status m1000.xm Loaded", "status m1000.ase Saved", "finished 0 0",
                           "status m1001.xm Loaded", "failed m1001.xm: I/O error 21", "finished 1 2",
                           "status m1002.xm Loaded", "status m1002.ase Saved", "finished 2 0"};
    EXPECT_EQ(Host.Calls, Expected);
  }
}

// A host that checks, whenever a file is reported saved, that the file is in
// its place by then, and that puts a folder in the place of one output once
// that file is loaded: its commit then fails, after it was converted.
class TCommitCheckingHost : public TRecordingBatchHost {
 public:
  TCommitCheckingHost(std::string Target, std::string Blocked) : Target_(std::move(Target)), Blocked_(std::move(Blocked)) {}
  // Names reported as saved while no regular file stood in their place. It has to stay empty.
  Strings NotInPlace;

  void Status(const std::string& Text) override {
    TRecordingBatchHost::Status(Text);
    // The name is everything before the first space, so "m1003.ase Saved" gives m1003.ase. This
    // relies on file names without spaces, which MakeXmDump provides.
    const std::string Name = Text.substr(0, Text.find(' '));
    if (Text.ends_with(" Saved") && !fs::is_regular_file(Target_ + "/" + Name)) NotInPlace.push_back(Name);
    // Blocked_ names the output, while the load is reported under the source's name, so m1003.ase
    // waits for "m1003.xm Loaded". Creating the folder at that moment lets the load succeed and
    // makes the later commit fail.
    if (Text == fs::path(Blocked_).replace_extension(".xm").string() + " Loaded")
      fs::create_directory(Target_ + "/" + Blocked_);
  }

 private:
  std::string Target_, Blocked_;
};

// A file's commit that fails is that file's failure, reported before any line
// of the next file, and without keep-going nothing after it is written, not
// even the next file that was converted meanwhile.
TEST_F(ParallelBatchTest, OverlappedCommitsReportLikeCommitsInTurn) {
  const std::vector<TBatchFile> Files = MakeXmDump(Source.Path(), "", 8);
  for (bool KeepGoing : {true, false}) {
    SCOPED_TRACE(KeepGoing ? "keep going" : "stop at the first failure");
    TTempDir InTurnOut, OverlappedOut;
    TCommitCheckingHost InTurnHost(InTurnOut.Path(), "m1003.ase"), OverlappedHost(OverlappedOut.Path(), "m1003.ase");
    const TRunResult InTurn = RunInto(Directions()[kXmToAseRow], Files, InTurnOut.Path(), 1, KeepGoing, InTurnHost);
    const TRunResult Overlapped = RunInto(Directions()[kXmToAseRow], Files, OverlappedOut.Path(), 1, KeepGoing,
                                          OverlappedHost, TSerialCommits::Overlapped);
    EXPECT_EQ(Overlapped.Calls, InTurn.Calls);
    EXPECT_EQ(Overlapped.Output, InTurn.Output);
    EXPECT_TRUE(InTurnHost.NotInPlace.empty());
    // The message is only built when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(OverlappedHost.NotInPlace.empty()) << OverlappedHost.NotInPlace.front();
    const auto Failure = std::find(Overlapped.Calls.begin(), Overlapped.Calls.end(), "failed m1003.xm: I/O error 21");
    // An assertion that ends the test, because the lines below read the entries on either side of
    // Failure.
    ASSERT_NE(Failure, Overlapped.Calls.end());
    EXPECT_EQ(*(Failure - 1), "status m1003.xm Loaded");
    EXPECT_EQ(*(Failure + 1), "finished 3 2");
    EXPECT_EQ(Overlapped.Counts.FailedFiles, std::vector<std::size_t>{3});
    if (KeepGoing) {
      // Eight files less the blocked one.
      EXPECT_EQ(Overlapped.Counts.Converted, 7u);
    } else {
      // Files 0 to 2 were written and file 3 failed, which leaves files 4 to 7.
      EXPECT_EQ(Overlapped.Counts.NotRun, 4u);
      // The files after it only end, as not run.
      for (auto Call = Failure + 2; Call != Overlapped.Calls.end(); ++Call) EXPECT_TRUE(Call->ends_with(" 3")) << *Call;
      // The failure line and its finished line, then one finished line for each of the four files
      // not run.
      EXPECT_EQ(Overlapped.Calls.end() - Failure, 2 + 4);
      // Three files and the folder in the fourth's place; no temporary.
      EXPECT_EQ(Overlapped.Output.size(), 4u);
    }
  }
}

TEST_F(ParallelBatchTest, AseFilesKeepTheirOwnDecimalSeparatorSideBySide) {
  // The XM to ASE results, half of them rewritten with decimal commas.
  TRecordingBatchHost Host;
  // The ASE files are written next to the XM files they came from, which stay in Source as the
  // originals for the last comparison.
  RunParallelBatch(Directions()[kXmToAseRow], MakeXmDump(Source.Path(), Source.Path(), 30), {}, 4, true, Host);
  std::vector<TBatchFile> AseFiles;
  for (std::size_t I = 0; I < 30; ++I) {
    const std::string Name = "m" + std::to_string(1000 + I) + ".ase";
    // Every second file gets commas, so neighbours in the list differ. Files converted at the same
    // time then need different separators, and a separator shared between threads would spoil the
    // numbers of one of them.
    if (I % 2) {
      std::string Text = ReadBytes(Source / Name);
      std::replace(Text.begin(), Text.end(), '.', ',');
      WriteBytes(Source / Name, Text);
    }
    // The target can stay empty here because RunInto fills it in for each run.
    AseFiles.push_back({Source.Path(), Name, "", 0});
  }
  TRecordingBatchHost SerialHost, ParallelHost;
  const TRunResult One = RunInto(Directions()[kAseToXmRow], AseFiles, Serial.Path(), 1, true, SerialHost);
  const TRunResult Many = RunInto(Directions()[kAseToXmRow], AseFiles, Parallel.Path(), 8, true, ParallelHost);
  EXPECT_EQ(One.Counts.Converted, 30u);
  EXPECT_EQ(Many.Calls, One.Calls);
  EXPECT_EQ(Many.Output, One.Output);
  // The round trip brings every XM file back byte for byte.
  for (std::size_t I = 0; I < 30; ++I) {
    const std::string Stem = "m" + std::to_string(1000 + I);
    // Reading from the parallel run is enough, as its output was just compared with the serial
    // one.
    EXPECT_EQ(Many.Output.at(Stem + ".xm"), ReadBytes(Source / (Stem + ".xm"))) << Stem;
  }
}

// Five outputs exist beforehand, and the replies are handed out by position. If a run asked about
// file 6 before file 5, the two would swap replies and the wrong one would be overwritten.
TEST_F(ParallelBatchTest, QuestionsComeInListOrderAndTheirAnswersHold) {
  const std::vector<TBatchFile> Files = MakeXmDump(Source.Path(), "", 24);
  TTempDir OverlappedOut;
  for (const std::string& Target : {Serial.Path(), Parallel.Path(), OverlappedOut.Path()})
    for (std::size_t I : {2u, 5u, 6u, 13u, 23u}) WriteBytes(Target + "/m" + std::to_string(1000 + I) + ".ase", "old");
  TRecordingBatchHost SerialHost, ParallelHost, OverlappedHost;
  for (TRecordingBatchHost* Host : {&SerialHost, &ParallelHost, &OverlappedHost}) {
    Host->Standing.reset();
    // In list order: overwrite m1002, keep m1005, overwrite m1006, keep m1013, overwrite m1023.
    // The two refusals are the two skipped files counted at the end.
    Host->Answers = {true, false, true, false, true};
  }
  const TRunResult One = RunInto(Directions()[kXmToAseRow], Files, Serial.Path(), 1, true, SerialHost);
  const TRunResult Many = RunInto(Directions()[kXmToAseRow], Files, Parallel.Path(), 8, true, ParallelHost);
  const TRunResult Overlapped = RunInto(Directions()[kXmToAseRow], Files, OverlappedOut.Path(), 1, true,
                                        OverlappedHost, TSerialCommits::Overlapped);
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
TEST_F(ParallelBatchTest, AFileWritingWhereAnEarlierOneWroteSeesItsOutput) {
  fs::create_directory(Source / "a");
  fs::create_directory(Source / "b");
  std::vector<TBatchFile> Files = MakeXmDump(Source / "a", "", 6);
  const std::vector<TBatchFile> Second = MakeXmDump(Source / "b", "", 6);
  Files.insert(Files.end(), Second.begin(), Second.end());
  TTempDir OverlappedOut;
  TRecordingBatchHost SerialHost, ParallelHost, OverlappedHost;
  // A standing no means that an existing output is never replaced, so whether a file is skipped
  // shows whether it saw the earlier output.
  SerialHost.Standing = ParallelHost.Standing = OverlappedHost.Standing = false;
  const TRunResult One = RunInto(Directions()[kXmToAseRow], Files, Serial.Path(), 1, true, SerialHost);
  const TRunResult Many = RunInto(Directions()[kXmToAseRow], Files, Parallel.Path(), 8, true, ParallelHost);
  const TRunResult Overlapped = RunInto(Directions()[kXmToAseRow], Files, OverlappedOut.Path(), 1, true,
                                        OverlappedHost, TSerialCommits::Overlapped);
  // Files 0 to 5 find an empty folder and are written; files 6 to 11 have the same names and are
  // skipped. A parallel run that checked file 6 before the output of file 0 was in place would
  // convert it, and its lines would no longer match.
  EXPECT_EQ(One.Counts.Skipped, 6u);
  EXPECT_EQ(Many.Calls, One.Calls);
  EXPECT_EQ(Many.Output, One.Output);
  EXPECT_EQ(Overlapped.Calls, One.Calls);
  EXPECT_EQ(Overlapped.Output, One.Output);
}

}  // namespace
}  // namespace meshferry
