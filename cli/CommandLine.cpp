/*
 * Turns the program's arguments into a single run, either a batch conversion or a description of
 * files, and returns the exit status. RunCommandLine hands the arguments to RunCommands, which
 * first applies the Windows habits where they are on, then builds a subcommand for each row of
 * Directions() plus "info", and parses. The direction subcommands all write into the same
 * TBatchOptions, and the callback of the one parsed records its row there before RunConsoleBatch
 * gets the options. Usage errors end with 2. Whatever the outcome, FinishOutput flushes both
 * streams last and may turn a success into a failure.
 */
#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/ConsoleBatch.h"
#include "cli/InfoCommand.h"
#include "cli/WindowsHabits.h"
#include "platform/FileSystemPath.h"
#include "platform/ShownName.h"

namespace meshferry {

namespace {

constexpr const char* kProgramName = "meshferry";

// Binds the options common to the conversion subcommands. Options is held by reference in the
// bindings and lambdas, so it must outlive the parse.
void AddConversionOptions(CLI::App& Command, TBatchOptions& Options) {
  Command
      .add_option("-o,--output", Options.TargetFolder,
                  "Folder to write into (default: current folder); made with -r when missing")
      ->type_name("TEXT:DIR");
  // With neither flag given, Options.Overwrite keeps its default. The two exclude each other, so
  // giving both is a usage error and does not depend on which came last.
  auto* Overwrite = Command.add_flag_callback(
      "--overwrite", [&Options] { Options.Overwrite = TOverwrite::Always; }, "Replace existing files without asking");
  auto* NoOverwrite = Command.add_flag_callback(
      "--no-overwrite", [&Options] { Options.Overwrite = TOverwrite::Never; }, "Keep existing files without asking");
  Overwrite->excludes(NoOverwrite);
  Command.add_flag("--keep-going", Options.KeepGoing, "Go on with the next file after a failure");
  Command.add_flag("-r,--recursive", Options.Recursive,
                   "FILEs may be folders: convert every source file under them, at any depth, into the same "
                   "relative folder under the output folder");
  Command.add_flag("--hidden", Options.Hidden, "With -r, also take files and folders whose names begin with '.' (and, on Windows, those marked Hidden or "
                   "System)");
  // A negative count is refused during the parse; 0 passes this check.
  Command.add_option("-j,--jobs", Options.Jobs, "Files converted at once (default: one per core); output as with 1")
      ->check(CLI::NonNegativeNumber);
  Command.add_flag("-q,--quiet", Options.Quiet, "Print failures only");
  Command.add_option("FILE", Options.Sources, "Source files (or folders with -r), converted in the order given")
      ->required();
}

// "--object 2" counts objects, "--object Box01" names one.
TObjectChoice ObjectChoiceOf(const std::string& Value) {
  TObjectChoice Choice;
  // An empty value counts as a name, as do "-1" and "2a": one character other than 0 to 9 is
  // enough. An object whose name is all digits can therefore not be chosen by name.
  const bool Digits =
      !Value.empty() && std::all_of(Value.begin(), Value.end(), [](char C) { return C >= '0' && C <= '9'; });
  if (!Digits) {
    Choice.Kind = TObjectChoice::TKind::ByName;
    Choice.Name = Value;
    return Choice;
  }
  Choice.Kind = TObjectChoice::TKind::ByNumber;
  // Leading zeros are harmless: "007" gives 7. Digits too many for Number, such as
  // "99999999999999999999", make from_chars report out of range, and the error thrown here leaves
  // through App.parse as a usage error.
  const auto [End, Failure] = std::from_chars(Value.data(), Value.data() + Value.size(), Choice.Number);
  if (Failure != std::errc() || End != Value.data() + Value.size())
    throw CLI::ValidationError("--object", "no scene has " + Value + " objects");
  return Choice;
}

// How the options of object choice speak of each format's objects.
struct TChoiceHelp {
  const char* Object;
  const char* Merge;
  const char* Footer;
};

constexpr TChoiceHelp kAseChoiceHelp{
    "Write the geometry object of this *NODE_NAME (the first of that name), or number N counted from 0 in "
    "file order, objects inside groups included; a value of digits only is a number",
    "Write all geometry objects, top level and inside groups, in file order, as one mesh; textured if any "
    "object has texture vertices (U and V 0 for the others)",
    "Without --object or --merge the first geometry object outside groups is written, and a warning names the "
    "objects left out. Vertex positions in ASE files are world positions already: nothing is transformed."};

constexpr TChoiceHelp kGltfChoiceHelp{
    "Write the object (a node with a mesh) of this name (the first of that name), or number N counted from 0 in "
    "scene order, as info lists them; a value of digits only is a number",
    "Write all objects, in scene order, as one mesh; textured if any object has texture coordinates (U and V 0 "
    "for the others)",
    "Without --object or --merge the first object is written, and a warning names the objects left out. Node "
    "transforms are applied: positions are world positions."};

constexpr TChoiceHelp kObjChoiceHelp{
    "Write the object of this \"o\" name (\"g\" in a file without \"o\" lines; the first of that name), or "
    "number N counted from 0 in file order, as info lists them; a value of digits only is a number",
    "Write every face of the file as one mesh; textured if any face has texture coordinates (U and V 0 for the "
    "others)",
    "Without --object or --merge the first object is written, and a warning names the objects left out."};

// Finds the row by pointer distance from the start of the table, so Direction must be an element
// of Directions() itself; a copy would give a meaningless row. Rows without a branch here get the
// ASE wording, so a new direction that chooses objects needs a text of its own if that does not
// fit.
const TChoiceHelp& ChoiceHelpOf(const TDirection& Direction) {
  const std::size_t Row = static_cast<std::size_t>(&Direction - Directions().data());
  if (Row == kGltfToXmRow) return kGltfChoiceHelp;
  if (Row == kObjToXmRow) return kObjChoiceHelp;
  return kAseChoiceHelp;
}

// For the directions that write chosen objects.
void AddObjectChoice(CLI::App& Command, TBatchOptions& Options, const TChoiceHelp& Help) {
  auto* Object = Command.add_option_function<std::string>(
      "--object", [&Options](const std::string& Value) { Options.Job.Object = ObjectChoiceOf(Value); },
      Help.Object);
  Object->type_name("NAME|N");
  // This sets Kind alone, while --object replaces the whole choice. Excluding one another keeps
  // either from undoing the other.
  auto* Merge = Command.add_flag_callback(
      "--merge", [&Options] { Options.Job.Object.Kind = TObjectChoice::TKind::Merge; }, Help.Merge);
  Object->excludes(Merge);
  Command.footer(Help.Footer);
}

// For the direction that can write its output as a pair of files.
void AddSeparateOption(CLI::App& Command, TBatchOptions& Options) {
  Command.add_flag("--separate", Options.Job.SeparateGltf,
                   "Write NAME.gltf (JSON text) with its buffer in NAME.bin beside it, not one binary NAME.glb; "
                   "an existing NAME.bin is asked about as NAME.gltf is");
}

}  // namespace

namespace {

std::vector<std::string> CommandNames() {
  // "info" has no row in Directions(), so it is listed by hand; the conversion names follow the
  // table.
  std::vector<std::string> Names{"info"};
  for (const TDirection& Direction : Directions()) Names.emplace_back(Direction.Subcommand);
  return Names;
}

bool ExistsAsGiven(const std::string& Path) {
  // The error code keeps exists() from throwing: a path that cannot be examined counts as absent.
  std::error_code Unreadable;
  return std::filesystem::exists(PathFromUtf8(Path), Unreadable);
}

// Files dropped on the program: each converted by its extension, beside itself.
int RunDroppedFiles(std::vector<std::string> Files, TConsole& Console) {
  TBatchOptions Options;
  Options.ByExtension = true;
  Options.Sources = std::move(Files);
  return RunConsoleBatch(Options, Console);
}

// Windows' ways with a command line (WindowsHabits.h), before the parse:
// a usage error's status, or the dropped files' run, when one decides the
// run; the arguments to parse otherwise, "/?" given as "--help".
std::optional<int> TakeWindowsHabits(std::vector<std::string>& Given, TConsole& Console) {
  // This check comes before anything is replaced or run, so a command line with a misread quote
  // converts nothing.
  if (const std::string Text = QuoteAfterBackslashText(Given); !Text.empty()) {
    Console.Err << kProgramName << ": " << Text << "\n"
                << "Run with --help for more information." << std::endl;
    return 2;
  }
  std::replace_if(Given.begin(), Given.end(), AsksForHelp, std::string("--help"));
  std::vector<std::string> Dropped = DroppedFiles(Given, CommandNames(), ExistsAsGiven);
  if (!Dropped.empty()) return RunDroppedFiles(std::move(Dropped), Console);
  return std::nullopt;
}

// Returns 2 for a usage error, 0 after --help or --version, and otherwise the status of the run it
// started.
int RunCommands(int ArgCount, const char* const* Arguments, TConsole& Console) {
  std::vector<std::string> Given(Arguments, Arguments + ArgCount);
  if (kWindowsHabits)
    if (const std::optional<int> Status = TakeWindowsHabits(Given, Console)) return *Status;
  std::vector<const char*> Parsed;
  // These pointers lead into the strings of Given, so they are taken after the Windows habits have
  // changed it, and Given must stay untouched until the parse is over.
  for (const std::string& Argument : Given) Parsed.push_back(Argument.c_str());
  CLI::App App{"meshferry: batch converter between XM meshes and ASE scenes, glTF and OBJ files", kProgramName};
  App.set_version_flag("--version", std::string(kProgramName) + " " + MESHFERRY_VERSION);
  // Exactly one subcommand must be given. That lets the subcommands share Options, and means a
  // direction has been set whenever "info" was not the one parsed.
  App.require_subcommand(1);
  // The same options on every system: CLI11 would take "/name" for an option
  // on Windows, where it is also a path from the root of the current drive.
  App.allow_windows_style_options(false);
  TBatchOptions Options;
  for (const TDirection& Direction : Directions()) {
    CLI::App* Command = App.add_subcommand(Direction.Subcommand, Direction.Help);
    if (kWindowsHabits) Command->ignore_case();  // Windows' commands are "XCOPY" as well as "xcopy"
    AddConversionOptions(*Command, Options);
    if (Direction.ChoosesObjects) AddObjectChoice(*Command, Options, ChoiceHelpOf(Direction));
    if (Direction.SeparateExtension) AddSeparateOption(*Command, Options);
    // Runs inside App.parse, after this loop has ended. Direction refers to the table's row, not
    // to a local copy, so the stored pointer remains good.
    Command->callback([&Options, &Direction] { Options.Direction = &Direction; });
  }
  TInfoOptions Info;
  CLI::App* InfoCommand =
      App.add_subcommand("info", "Describe XM, ASE, glTF and OBJ files: counts, bounds, warnings, what the conversion to XM writes");
  AddInfoOptions(*InfoCommand, Info);
  if (kWindowsHabits) InfoCommand->ignore_case();
  try {
    App.parse(static_cast<int>(Parsed.size()), Parsed.data());
  } catch (const CLI::ParseError& Failure) {
    // CLI11 reports --help and --version as exceptions too, with status 0 and their text on Out.
    // Its various codes for real errors are all reduced to 2.
    const int Status = App.exit(Failure, Console.Out, Console.Err);
    return Status == 0 ? 0 : 2;
  }
  if (InfoCommand->parsed()) return RunInfo(Info, Console);
  std::error_code Unreadable;  // a folder closed to the user is no folder to write into either
  // Checked after the parse because -r may follow -o on the command line, and with -r a missing
  // folder is made instead of refused.
  if (!Options.Recursive && !std::filesystem::is_directory(PathFromUtf8(Options.TargetFolder), Unreadable)) {
    Console.Err << "--output: Directory does not exist: " << ShownName(Options.TargetFolder) << "\n"
                << "Run with --help for more information." << std::endl;
    return 2;
  }
  return RunConsoleBatch(Options, Console);
}

// A status line or message lost to a full disk or a closed output is a
// failure of the run, never a success a script could rely on.
int FinishOutput(TConsole& Console, int Status) {
  // Out is flushed first so that its failure can still be told on Err. Stream errors stay set, so
  // this also catches a write that failed earlier in the run.
  const bool OutFailed = Console.Out.flush().fail();
  if (OutFailed) Console.Err << kProgramName << ": cannot write to standard output" << std::endl;
  const bool ErrFailed = Console.Err.flush().fail();
  // A lost message turns 0 into 1, but a status that already tells of a failure, such as 2, is
  // kept.
  return (OutFailed || ErrFailed) && Status == 0 ? 1 : Status;
}

}  // namespace

int RunCommandLine(int ArgCount, const char* const* Arguments, TConsole& Console) {
  return FinishOutput(Console, RunCommands(ArgCount, Arguments, Console));
}

}  // namespace meshferry
