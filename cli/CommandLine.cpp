#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <ostream>
#include <string>

#include "cli/ConsoleBatch.h"
#include "cli/InfoCommand.h"
#include "platform/ShownName.h"

namespace meshferry {

namespace {

constexpr const char* kProgramName = "meshferry";

void AddConversionOptions(CLI::App& Command, TBatchOptions& Options) {
  Command
      .add_option("-o,--output", Options.TargetFolder,
                  "Folder to write into (default: current folder); made with -r when missing")
      ->type_name("TEXT:DIR");
  auto* Overwrite = Command.add_flag_callback(
      "--overwrite", [&Options] { Options.Overwrite = TOverwrite::Always; }, "Replace existing files without asking");
  auto* NoOverwrite = Command.add_flag_callback(
      "--no-overwrite", [&Options] { Options.Overwrite = TOverwrite::Never; }, "Keep existing files without asking");
  Overwrite->excludes(NoOverwrite);
  Command.add_flag("--keep-going", Options.KeepGoing, "Go on with the next file after a failure");
  Command.add_flag("-r,--recursive", Options.Recursive,
                   "FILEs may be folders: convert every source file under them, at any depth, into the same "
                   "relative folder under the output folder");
  Command.add_flag("--hidden", Options.Hidden, "With -r, also take files and folders whose names begin with '.'");
  Command.add_option("-j,--jobs", Options.Jobs, "Files converted at once (default: one per core); output as with 1")
      ->check(CLI::NonNegativeNumber);
  Command.add_flag("-q,--quiet", Options.Quiet, "Print failures only");
  Command.add_option("FILE", Options.Sources, "Source files (or folders with -r), converted in the order given")
      ->required();
}

// "--object 2" counts objects, "--object Box01" names one.
TObjectChoice ObjectChoiceOf(const std::string& Value) {
  TObjectChoice Choice;
  const bool Digits =
      !Value.empty() && std::all_of(Value.begin(), Value.end(), [](char C) { return C >= '0' && C <= '9'; });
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
void AddObjectChoice(CLI::App& Command, TBatchOptions& Options) {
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
  TBatchOptions Options;
  for (const TDirection& Direction : Directions()) {
    CLI::App* Command = App.add_subcommand(Direction.Subcommand, Direction.Help);
    AddConversionOptions(*Command, Options);
    if (Direction.ChoosesObjects) AddObjectChoice(*Command, Options);
    Command->callback([&Options, &Direction] { Options.Direction = &Direction; });
  }
  TInfoOptions Info;
  CLI::App* InfoCommand =
      App.add_subcommand("info", "Describe XM and ASE files: counts, bounds, warnings, what ase2xm writes");
  AddInfoOptions(*InfoCommand, Info);
  try {
    App.parse(ArgCount, Arguments);
  } catch (const CLI::ParseError& Failure) {
    const int Status = App.exit(Failure, Console.Out, Console.Err);
    return Status == 0 ? 0 : 2;
  }
  if (InfoCommand->parsed()) return RunInfo(Info, Console);
  std::error_code Unreadable;  // a folder closed to the user is no folder to write into either
  if (!Options.Recursive && !std::filesystem::is_directory(Options.TargetFolder, Unreadable)) {
    Console.Err << "--output: Directory does not exist: " << ShownName(Options.TargetFolder) << "\n"
                << "Run with --help for more information." << std::endl;
    return 2;
  }
  return RunConsoleBatch(Options, Console);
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
