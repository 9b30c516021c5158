#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/InfoCommand.h"
#include "convert/BatchRun.h"
#include "platform/Error.h"

namespace meshferry {

namespace {

constexpr const char* kProgramName = "meshferry";

enum class TOverwrite { Ask, Always, Never };

struct TOptions {
  std::string Mode;
  std::string TargetFolder = ".";
  TOverwrite Overwrite = TOverwrite::Ask;
  bool KeepGoing = false;
  std::vector<std::string> Files;
  TJobOptions Job;
};

class TConsoleHost final : public TBatchHost {
 public:
  TConsoleHost(const TOptions& Options, TConsole& Console) : Options_(Options), Console_(Console) {
    for (const std::string& File : Options.Files) Sources_.push_back(SplitPath(File));
    ShowProgress_ = Console.ErrIsTerminal && Sources_.size() > 1;
  }

  std::vector<TBatchItem> SourceItems() override {
    std::vector<TBatchItem> Items;
    for (const TSplitPath& Source : Sources_) Items.push_back({Source.Name, true});
    return Items;
  }
  std::string ModeText() override { return Options_.Mode; }
  // Each file brings its own folder; the run asks for it as the job starts.
  std::string SourceFolder() override { return Sources_[static_cast<std::size_t>(Current_)].Folder; }
  std::string TargetFolder() override { return Options_.TargetFolder; }

  void SetProgressMax(int Max) override { Max_ = Max; }
  void SetProgressPosition(int Position) override {
    Current_ = Position;
    DrawProgress();
  }
  void SetStatusText(const std::string& Text) override {
    ClearProgress();
    Console_.Out << Text << std::endl;
    DrawProgress();
  }
  void RefreshTargetList() override {}
  bool ConfirmOverwrite(const std::string& Path) override;
  TJobOptions JobOptions() override { return Options_.Job; }
  // On standard error, beside the failures, so the status lines stay as they are.
  void ReportWarning(const std::string& FileName, const std::string&, const std::string& Warning) override {
    ClearProgress();
    Console_.Err << kProgramName << ": " << JoinPath(SourceFolder(), FileName) << ": warning: " << Warning
                 << " (--object NAME|N or --merge chooses what is written)" << std::endl;
    DrawProgress();
  }
  void ShowClosingMessage(const std::string& Text) override {
    ClearProgress();
    ShowProgress_ = false;
    Console_.Out << Text << std::endl;
  }
  bool ContinueAfterFailure(const std::string& FileName, const std::exception& Failure) override {
    ClearProgress();
    Console_.Err << kProgramName << ": " << JoinPath(SourceFolder(), FileName) << ": " << Failure.what()
                 << std::endl;
    if (!Options_.KeepGoing) ShowProgress_ = false;
    return Options_.KeepGoing;
  }
  void Finish() { ClearProgress(); }

 private:
  void DrawProgress() {
    if (!ShowProgress_ || Max_ <= 0) return;
    constexpr int kWidth = 30;
    const int Done = Current_ * kWidth / Max_;
    Console_.Err << "\r[" << std::string(static_cast<std::size_t>(Done), '#')
                 << std::string(static_cast<std::size_t>(kWidth - Done), ' ') << "] " << Current_ + 1 << "/"
                 << Max_ << std::flush;
    Drawn_ = true;
  }
  void ClearProgress() {
    if (!Drawn_) return;
    Console_.Err << "\r\033[K" << std::flush;
    Drawn_ = false;
  }

  const TOptions& Options_;
  TConsole& Console_;
  std::vector<TSplitPath> Sources_;
  int Max_ = 0;
  int Current_ = 0;
  bool ShowProgress_ = false;
  bool Drawn_ = false;
};

bool TConsoleHost::ConfirmOverwrite(const std::string& Path) {
  switch (Options_.Overwrite) {
    case TOverwrite::Always:
      return true;
    case TOverwrite::Never:
      return false;
    case TOverwrite::Ask:
      break;
  }
  ClearProgress();
  if (!Console_.InIsTerminal) {
    // Nobody to ask: keep the file, as gzip does, and say so.
    Console_.Err << kProgramName << ": " << Path << " already exists; kept it (use --overwrite to replace it)"
                 << std::endl;
    return false;
  }
  Console_.Err << Path << ": " << kOverwriteQuestion << " [Y/n] " << std::flush;
  std::string Answer;
  if (!std::getline(Console_.In, Answer)) return false;
  return Answer.empty() || Answer[0] == 'y' || Answer[0] == 'Y';
}

void AddConversionOptions(CLI::App& Command, TOptions& Options) {
  Command.add_option("-o,--output", Options.TargetFolder, "Folder to write into (default: current folder)")
      ->check(CLI::ExistingDirectory);
  auto* Overwrite = Command.add_flag_callback(
      "--overwrite", [&Options] { Options.Overwrite = TOverwrite::Always; }, "Replace existing files without asking");
  auto* NoOverwrite = Command.add_flag_callback(
      "--no-overwrite", [&Options] { Options.Overwrite = TOverwrite::Never; }, "Keep existing files without asking");
  Overwrite->excludes(NoOverwrite);
  Command.add_flag("--keep-going", Options.KeepGoing, "Go on with the next file after a failure");
  Command.add_option("FILE", Options.Files, "Source files, converted in the order given")->required();
}

// "--object 2" counts objects, "--object Box01" names one.
TObjectChoice ObjectChoiceOf(const std::string& Value) {
  TObjectChoice Choice;
  const bool Digits = !Value.empty() && std::all_of(Value.begin(), Value.end(), [](char C) { return C >= '0' && C <= '9'; });
  if (!Digits) {
    Choice.Kind = TObjectChoice::TKind::ByName;
    Choice.Name = Value;
    return Choice;
  }
  Choice.Kind = TObjectChoice::TKind::ByNumber;
  const auto [End, Failure] = std::from_chars(Value.data(), Value.data() + Value.size(), Choice.Number);
  if (Failure != std::errc() || End != Value.data() + Value.size())
    throw CLI::ValidationError("--object", "no scene has " + Value + " objects");
  return Choice;
}

// For the directions that write chosen geometry objects.
void AddObjectChoice(CLI::App& Command, TOptions& Options) {
  auto* Object = Command.add_option_function<std::string>(
      "--object", [&Options](const std::string& Value) { Options.Job.Object = ObjectChoiceOf(Value); },
      "Write the geometry object of this *NODE_NAME (the first of that name), or number N counted from 0 in "
      "file order, objects inside groups included; a value of digits only is a number");
  Object->type_name("NAME|N");
  auto* Merge = Command.add_flag_callback(
      "--merge", [&Options] { Options.Job.Object.Kind = TObjectChoice::TKind::Merge; },
      "Write all geometry objects, top level and inside groups, in file order, as one mesh; textured if any "
      "object has texture vertices (U and V 0 for the others)");
  Object->excludes(Merge);
  Command.footer(
      "Without --object or --merge the first geometry object outside groups is written, and a warning names the "
      "objects left out. Vertex positions in ASE files are world positions already: nothing is transformed.");
}

}  // namespace

namespace {

int RunCommands(int ArgCount, const char* const* Arguments, TConsole& Console) {
  CLI::App App{"meshferry: batch converter between XM meshes and ASE scenes", kProgramName};
  App.set_version_flag("--version", std::string(kProgramName) + " " + MESHFERRY_VERSION);
  App.require_subcommand(1);
  // The same options on every system: CLI11 would take "/name" for an option
  // on Windows, where it is also a path from the root of the current drive.
  App.allow_windows_style_options(false);
  TOptions Options;
  for (const TDirection& Direction : Directions()) {
    CLI::App* Command = App.add_subcommand(Direction.Subcommand, Direction.Help);
    AddConversionOptions(*Command, Options);
    if (Direction.ChoosesObjects) AddObjectChoice(*Command, Options);
    Command->callback([&Options, &Direction] { Options.Mode = Direction.ModeText; });
  }
  TInfoOptions Info;
  CLI::App* InfoCommand = App.add_subcommand("info", "Describe XM and ASE files: counts, bounds, warnings, what ase2xm writes");
  AddInfoOptions(*InfoCommand, Info);
  try {
    App.parse(ArgCount, Arguments);
  } catch (const CLI::ParseError& Failure) {
    const int Status = App.exit(Failure, Console.Out, Console.Err);
    return Status == 0 ? 0 : 2;
  }
  if (InfoCommand->parsed()) return RunInfo(Info, Console);
  TConsoleHost Host(Options, Console);
  try {
    const bool AllConverted = RunBatch(Host);
    Host.Finish();
    return AllConverted ? 0 : 1;
  } catch (const std::exception&) {
    // The host has already reported the failure with its file.
    Host.Finish();
    return 1;
  }
}

// A status line or message lost to a full disk or a closed output is a
// failure of the run, never a success a script could rely on.
int FinishOutput(TConsole& Console, int Status) {
  const bool OutFailed = Console.Out.flush().fail();
  if (OutFailed) Console.Err << kProgramName << ": cannot write to standard output" << std::endl;
  const bool ErrFailed = Console.Err.flush().fail();
  return (OutFailed || ErrFailed) && Status == 0 ? 1 : Status;
}

}  // namespace

int RunCommandLine(int ArgCount, const char* const* Arguments, TConsole& Console) {
  return FinishOutput(Console, RunCommands(ArgCount, Arguments, Console));
}

}  // namespace meshferry
