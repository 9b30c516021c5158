#include "cli/ConsoleBatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string_view>

#include "cli/OverwriteAnswer.h"
#include "convert/BatchEngine.h"
#include "convert/BatchRun.h"
#include "convert/Directions.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystemPath.h"
#include "platform/FolderWalk.h"
#include "platform/Limits.h"
#include "platform/ShownName.h"

namespace meshferry {

namespace {

constexpr const char* kProgramName = "meshferry";

// The folder part of a relative name: "a/b/c.xm" -> "a/b"; "c.xm" -> "".
std::string RelativeFolderOf(const std::string& FileName) {
  const std::string::size_type Slash = FileName.rfind('/');
  return Slash == std::string::npos ? std::string() : FileName.substr(0, Slash);
}

struct TCollected {
  std::vector<TBatchFile> Files;
  std::vector<TWalkProblem> Problems;
  bool FolderUnreadable = false;
};

// Files dropped on the program, each converted by its extension into its
// own folder; one that no direction starts from, or a folder, is passed over.
TCollected CollectByExtension(const TBatchOptions& Options) {
  TCollected Result;
  for (const std::string& Source : Options.Sources) {
    const TSplitPath Split = SplitPath(Source);
    std::error_code Code;
    const TDirection* Direction = DirectionOfSource(Split.Name);
    if (std::filesystem::is_directory(PathFromUtf8(Source), Code)) {
      Result.Problems.push_back({Source, "a folder (drop the files in it, or convert it with a command and -r)"});
    } else if (Direction == nullptr) {
      Result.Problems.push_back({Source, "not a file of XM, ASE, glTF or OBJ by its extension"});
    } else {
      const std::size_t Row = static_cast<std::size_t>(Direction - Directions().data());
      Result.Files.push_back({Split.Folder, Split.Name, Split.Folder, RegularFileSize(Source), Row});
      continue;
    }
    Result.FolderUnreadable = true;  // something given was not converted
  }
  return Result;
}

// Files given one by one keep their order; a folder of a recursive run
// gives its files in name order, folder by folder.
TCollected CollectFiles(const TBatchOptions& Options) {
  if (Options.ByExtension) return CollectByExtension(Options);
  TCollected Result;
  const TWalkOptions Walk{Options.Direction->SourceMask, Options.Hidden, Options.TargetFolder};
  const std::size_t Row = static_cast<std::size_t>(Options.Direction - Directions().data());
  for (const std::string& Source : Options.Sources) {
    std::error_code Code;
    if (Options.Recursive && std::filesystem::is_directory(PathFromUtf8(Source), Code)) {
      std::vector<TWalkProblem> Problems;
      try {
        for (TFoundFile& Found : FindFiles(Source, Walk, Problems))
          Result.Files.push_back({Source, std::move(Found.RelativePath), Options.TargetFolder, Found.Bytes, Row});
      } catch (const std::exception& Failure) {
        Problems.push_back({Source, Failure.what()});
      }
      for (const TWalkProblem& Problem : Problems)
        if (!Problem.Loop && !Problem.InOutput) Result.FolderUnreadable = true;
      Result.Problems.insert(Result.Problems.end(), Problems.begin(), Problems.end());
      continue;
    }
    const TSplitPath Split = SplitPath(Source);
    Result.Files.push_back({Split.Folder, Split.Name, Options.TargetFolder, RegularFileSize(Source), Row});
  }
  return Result;
}

// A source as the user gave it: a name given without a folder is shown
// without the "./" of the folder it was split from.
std::string GivenPath(const TBatchFile& File) {
  return File.SourceFolder == "." ? File.FileName : JoinPath(File.SourceFolder, File.FileName);
}

// A reader's failure names the file it read, as it was given: that name is
// shown as everywhere else.
std::string WithNameShown(std::string Message, const std::string& Path) {
  const std::string Shown = ShownName(Path);
  if (Shown == Path) return Message;
  for (std::size_t At = Message.find(Path); At != std::string::npos; At = Message.find(Path, At + Shown.size()))
    Message.replace(At, Path.size(), Shown);
  return Message;
}

// Names alone are enough for files of one folder (a folder tree's names
// hold their folders within it); not for files of several.
bool FromSeveralFolders(const std::vector<TBatchFile>& Files) {
  return std::any_of(Files.begin(), Files.end(),
                     [&](const TBatchFile& File) { return File.SourceFolder != Files.front().SourceFolder; });
}

std::string Clock(double Seconds) {
  const long Whole = static_cast<long>(Seconds + 0.5);
  char Text[32];
  std::snprintf(Text, sizeof Text, "%ld:%02ld", Whole / 60, Whole % 60);
  return Text;
}

// The terminal side of a batch. The run calls everything but Completed in
// list order, one call at a time; Completed comes from the workers, so all
// output goes through one lock.
class TConsoleHost final : public TEngineHost {
 public:
  TConsoleHost(const TBatchOptions& Options, TConsole& Console, const std::vector<TBatchFile>& Files)
      : Options_(Options), Console_(Console), Files_(Files) {
    for (const TBatchFile& File : Files) TotalBytes_ += File.Bytes;
    ShowProgress_ = Console.ErrIsTerminal && !Options.Quiet && Files.size() > 1;
  }

  std::size_t EntryCount() override { return Files_.size(); }
  TBatchEntry Entry(std::size_t Index) override { return TBatchEntry::Convert(Files_[Index]); }

  void Status(const std::string& Text) override {
    if (Options_.Quiet) return;
    std::lock_guard<std::mutex> Lock(Mutex_);
    ClearProgress();
    Console_.Out << Text << std::endl;
    DrawProgress();
  }
  std::optional<bool> StandingAnswer() const override {
    switch (Options_.Overwrite) {
      case TOverwrite::Always:
        return true;
      case TOverwrite::Never:
        return false;
      case TOverwrite::Ask:
        break;
    }
    if (!Console_.InIsTerminal) return false;
    return std::nullopt;
  }
  TOverwriteReply ConfirmOverwrite(const std::string& Path) override { return Confirm(Path, "already exists"); }
  TOverwriteReply ConfirmOverwriteOfEarlier(const std::string& Path) override {
    return Confirm(Path, "was written earlier in this run");
  }
  std::optional<TAfterFailure> StandingAfterFailure() const override {
    return Options_.KeepGoing ? TAfterFailure::GoOn : TAfterFailure::Stop;
  }
  TAfterFailure Failed(const TBatchFile& File, const TBatchFailure& Failure) override {
    std::lock_guard<std::mutex> Lock(Mutex_);
    ClearProgress();
    const std::string Path = JoinPath(File.SourceFolder, File.FileName);
    const std::string Message = (IsPassedOver(Failure) ? "passed over: " : "") + WithNameShown(Failure.Message, Path);
    Console_.Err << kProgramName << ": " << MessageAt(ShownName(GivenPath(File)), Failure.Place, Message) << std::endl;
    DrawProgress();
    return *StandingAfterFailure();
  }
  // On standard error, beside the failures, so the status lines stay as they are.
  void Warning(const TBatchFile& File, const std::string&, const std::string& Warning) override {
    if (Options_.Quiet) return;
    std::lock_guard<std::mutex> Lock(Mutex_);
    ClearProgress();
    // What a choice of objects would change is said with the options that choose.
    const bool Chooses = Directions()[File.Direction].ChoosesObjects;
    Console_.Err << kProgramName << ": " << ShownName(GivenPath(File)) << ": warning: " << Warning
                 << (Chooses ? " (--object NAME|N or --merge chooses what is written)" : "") << std::endl;
    DrawProgress();
  }
  // No choice of the user's changes a fault of the file: no advice.
  void Fault(const TBatchFile& File, const std::string&, const std::string& Text) override {
    if (Options_.Quiet) return;
    std::lock_guard<std::mutex> Lock(Mutex_);
    ClearProgress();
    Console_.Err << kProgramName << ": " << ShownName(GivenPath(File)) << ": warning: " << Text
                 << std::endl;
    DrawProgress();
  }
  void Completed(std::size_t Index) override {
    std::lock_guard<std::mutex> Lock(Mutex_);
    ++DoneFiles_;
    DoneBytes_ += Files_[Index].Bytes;
    const auto Now = std::chrono::steady_clock::now();
    // Thousands of small files would flood the terminal with redraws.
    if (DoneFiles_ < Files_.size() && Now - LastDraw_ < std::chrono::milliseconds(100)) return;
    ClearProgress();
    DrawProgress();
  }
  void PrepareTarget(const TBatchFile& File) override {
    if (Options_.Recursive) MakeFolderInside(File.TargetFolder, RelativeFolderOf(File.FileName));
  }

  void Finish() {
    std::lock_guard<std::mutex> Lock(Mutex_);
    ClearProgress();
    ShowProgress_ = false;
  }

 private:
  // What stands after the path when the answer stands: "already exists".
  TOverwriteReply Confirm(const std::string& Path, const char* WhatIsThere);
  void DrawProgress();
  void ClearProgress() {
    if (!Drawn_) return;
    Console_.Err << "\r\033[K" << std::flush;
    Drawn_ = false;
  }

  const TBatchOptions& Options_;
  TConsole& Console_;
  const std::vector<TBatchFile>& Files_;
  std::mutex Mutex_;
  bool ShowProgress_ = false;
  bool Drawn_ = false;
  bool Asking_ = false;
  std::optional<bool> AnsweredForAll_;  // "All" (true) or "None" (false) was answered
  std::size_t DoneFiles_ = 0;
  std::uint64_t DoneBytes_ = 0, TotalBytes_ = 0;
  const std::chrono::steady_clock::time_point Start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point LastDraw_;
};

TOverwriteReply TConsoleHost::Confirm(const std::string& Path, const char* WhatIsThere) {
  if (const std::optional<bool> Answer = StandingAnswer()) {
    if (Options_.Overwrite == TOverwrite::Ask && !Options_.Quiet) {
      // Nobody to ask: keep the file, as gzip does, and say so.
      std::lock_guard<std::mutex> Lock(Mutex_);
      ClearProgress();
      Console_.Err << kProgramName << ": " << ShownName(PathInMessages(Path)) << " " << WhatIsThere
                   << "; kept it (use --overwrite to replace it)" << std::endl;
      DrawProgress();
    }
    return *Answer ? TOverwriteReply::Yes : TOverwriteReply::No;
  }
  // After "All" or "None" the question is not asked again, as in unzip.
  if (AnsweredForAll_) return *AnsweredForAll_ ? TOverwriteReply::Yes : TOverwriteReply::No;
  for (;;) {
    {
      std::lock_guard<std::mutex> Lock(Mutex_);
      ClearProgress();
      Asking_ = true;
      Console_.Err << ShownName(PathInMessages(Path)) << ": " << kOverwriteQuestion << " " << kOverwriteChoices
                   << ": " << std::flush;
    }
    std::string Typed;
    const bool Answered = static_cast<bool>(std::getline(Console_.In, Typed));
    std::lock_guard<std::mutex> Lock(Mutex_);
    Asking_ = false;
    if (!Answered) {  // the end of the input keeps the file, and the rest: nobody is left to ask
      AnsweredForAll_ = false;
      return TOverwriteReply::No;
    }
    const std::optional<TOverwriteAnswer> Answer = OverwriteAnswerOf(Typed);
    if (!Answer) continue;  // no answer: asked again
    switch (*Answer) {
      case TOverwriteAnswer::Yes:
        return TOverwriteReply::Yes;
      case TOverwriteAnswer::No:
        return TOverwriteReply::No;
      case TOverwriteAnswer::All:
        AnsweredForAll_ = true;
        return TOverwriteReply::Yes;
      case TOverwriteAnswer::None:
        AnsweredForAll_ = false;
        return TOverwriteReply::No;
    }
  }
}

// [#######.............] 120/2000 files, 35.2 MB/s, 0:42 left
void TConsoleHost::DrawProgress() {
  if (!ShowProgress_ || Asking_) return;
  constexpr std::size_t kWidth = 30;
  const std::size_t Total = Files_.size();
  const std::size_t Done = DoneFiles_ * kWidth / Total;
  LastDraw_ = std::chrono::steady_clock::now();
  const double Seconds = std::chrono::duration<double>(LastDraw_ - Start_).count();
  Console_.Err << "\r[" << std::string(Done, '#') << std::string(kWidth - Done, '.') << "] " << DoneFiles_ << "/"
               << Total << " files";
  if (Seconds > 0.2 && DoneBytes_ > 0) {
    const double Rate = static_cast<double>(DoneBytes_) / Seconds;
    char Text[64];
    std::snprintf(Text, sizeof Text, ", %.1f MB/s, %s left", Rate / 1e6,
                  Clock(static_cast<double>(TotalBytes_ - DoneBytes_) / Rate).c_str());
    Console_.Err << Text;
  }
  Console_.Err << std::flush;
  Drawn_ = true;
}

// A loop only leads back to files already found, and the output folder is
// left out on purpose: with --quiet, only what was left unread is said.
void ReportProblems(const std::vector<TWalkProblem>& Problems, bool Quiet, TConsole& Console) {
  for (const TWalkProblem& Problem : Problems)
    if (!Quiet || (!Problem.Loop && !Problem.InOutput))
      Console.Err << kProgramName << ": " << ShownName(Problem.Path) << ": passed over: " << Problem.Reason
                  << std::endl;
}

std::string Plural(std::size_t Count, const char* One, const char* Many) {
  return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

void ReportSummary(const TBatchCounts& Counts, const std::vector<TBatchFile>& Files, std::size_t Problems,
                   TConsole& Console) {
  Console.Err << kProgramName << ": " << Plural(Files.size(), "file", "files") << ": " << Counts.Converted
              << " converted, " << Counts.Skipped << " skipped, " << Counts.Failed << " failed";
  if (Counts.NotRun) Console.Err << ", " << Counts.NotRun << " not attempted";
  if (Problems) Console.Err << "; " << Plural(Problems, "place", "places") << " passed over";
  Console.Err << std::endl;
  if (Counts.FailedFiles.empty()) return;
  Console.Err << "Failed:" << std::endl;
  for (std::size_t Index : Counts.FailedFiles)
    Console.Err << "  " << ShownName(GivenPath(Files[Index])) << std::endl;
}

}  // namespace

// Without -j: one worker per core, but a run of fewer files than cores gets
// no more than their text keeps busy. Inside a file the readers and the
// writer split their work into pieces of a MiB or more, and a worker that
// finds none only costs its start, which a run of one small file feels as
// much as the conversion itself. An XM file's text is about twelve times
// its size.
unsigned DefaultJobs(const std::vector<TBatchFile>& Files) {
  constexpr std::uint64_t kTextBytesPerWorker = 2u << 20;
  constexpr std::uint64_t kXmTextPerByte = 12;
  const unsigned Cores = HardwareThreads();
  if (Files.size() >= Cores) return Cores;
  std::uint64_t TextBytes = 0;
  for (const TBatchFile& File : Files)
    TextBytes += std::string_view(Directions()[File.Direction].SourceFormat) == "XM" ? File.Bytes * kXmTextPerByte
                                                                                      : File.Bytes;
  const std::uint64_t Workers = std::max<std::uint64_t>(Files.size(), TextBytes / kTextBytesPerWorker);
  return static_cast<unsigned>(std::clamp<std::uint64_t>(Workers, 1, Cores));
}

int RunConsoleBatch(const TBatchOptions& Options, TConsole& Console) {
  if (Options.Recursive) {
    std::error_code Code;
    std::filesystem::create_directories(PathFromUtf8(Options.TargetFolder), Code);
    if (Code) {
      Console.Err << kProgramName << ": cannot make the output folder "
                  << ShownName(PathInMessages(Options.TargetFolder)) << ": " << PathErrorText(Code, Options.TargetFolder)
                  << std::endl;
      return 1;
    }
  }
  const TCollected Collected = CollectFiles(Options);
  ReportProblems(Collected.Problems, Options.Quiet, Console);
  if (Collected.Files.empty()) {
    if (Options.ByExtension) return 1;  // each was named as passed over
    Console.Err << kProgramName << ": " << NoSourceFilesText(*Options.Direction) << std::endl;
    return 1;
  }
  TConsoleHost Host(Options, Console, Collected.Files);
  // -j is the run's one thread budget: the files made side by side and the
  // reading and writing within each share it. Even with -j 1 the disk puts
  // files in place while the next ones are made.
  const unsigned Jobs = Options.Jobs ? Options.Jobs : DefaultJobs(Collected.Files);
  ReserveOpenFiles(MostOpenFilesOfRun(Collected.Files.size(), Jobs));
  TExecutor Executor(Jobs);
  TJobOptions Job = Options.Job;
  Job.Executor = &Executor;
  Job.NamesWithFolders = FromSeveralFolders(Collected.Files);
  Job.ConfineOutputs = Options.Recursive;
  const TEngineOptions Run{TCommitPolicy::Ahead(), std::move(Job)};
  TBatchCounts Counts;
  try {
    Counts = RunBatchEngine(Host, Run);
  } catch (const std::exception& Failure) {  // the run could not start: nothing was converted
    Host.Finish();
    Console.Err << kProgramName << ": " << Failure.what() << std::endl;
    return 1;
  }
  Host.Finish();
  const bool AllConverted = Counts.Failed == 0 && Counts.NotRun == 0;
  if (!Options.Quiet) {
    if (AllConverted) Console.Out << Counts.EndingText() << std::endl;
    if (Collected.Files.size() > 1 || Options.Recursive)
      ReportSummary(Counts, Collected.Files, Collected.Problems.size(), Console);
  }
  return AllConverted && !Collected.FolderUnreadable ? 0 : 1;
}

}  // namespace meshferry
