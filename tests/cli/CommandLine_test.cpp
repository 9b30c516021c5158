/*
 * Runs the program's command line inside the test process and checks what a user would see: exit
 * status, standard output, standard error and the files left on disk. RunCli turns a list of
 * arguments into argv, hands RunCommandLine string streams in place of the console and returns
 * what came out as a TRun. The base fixture gives a test its own source and target folders with
 * small XM files; a derived one adds a folder tree for runs with -r. Many messages are compared
 * word for word, so a change of wording in the program has to be matched here.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#ifdef _WIN32
#include <windows.h>

#include "platform/WideText.h"
#endif

#include "cli/CommandLine.h"
#include "platform/File.h"
#include "platform/FileSystemPath.h"
#include "support/SceneFixtures.h"
#include "support/TempDir.h"
#include "support/Utf16.h"
#include "support/XmBytes.h"

namespace meshferry {
namespace {

using testing::ReadBytes;
using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;

struct TRun {
  // As expected by these tests: 0 when the run did its work, even if it kept existing files; 1
  // when a file failed or nothing was found to convert; 2 for a command line that is itself wrong.
  int Status;
  std::string Out;
  std::string Err;
};

// Arguments come without the program's name, which is put in front here. Input is what the user
// would type. Terminal decides whether the overwrite question can be asked, ErrTerminal whether
// progress is drawn; both are off by default, so a plain call behaves like a run from a script.
TRun RunCli(std::vector<std::string> Arguments, const std::string& Input = "", bool Terminal = false,
           bool ErrTerminal = false) {
  Arguments.insert(Arguments.begin(), "meshferry");
  // Argv only borrows the strings' characters, so it is filled after the insert above: inserting
  // moves the strings and could leave earlier pointers dangling. The by-value parameter keeps them
  // alive until RunCommandLine has returned.
  std::vector<const char*> Argv;
  for (const std::string& Argument : Arguments) Argv.push_back(Argument.c_str());
  std::ostringstream Out, Err;
  std::istringstream In(Input);
  TConsole Console{Out, Err, In, Terminal, ErrTerminal};
  const int Status = RunCommandLine(static_cast<int>(Argv.size()), Argv.data(), Console);
  return {Status, Out.str(), Err.str()};
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(Source / "sub");
    // A header alone, with zero vertices and zero indices, is a complete XM file of 24 bytes. The
    // fourth value is the size of one vertex: 16 here and 24 for sub/b.xm, whose larger layout is
    // what puts texture vertices into its ASE.
    WriteBytes(Source / "a.xm", TXmBytes().Header(4, 0, 0, 16, 0, 0).Bytes());
    WriteBytes(Source / "sub/b.xm", TXmBytes().Header(4, 0, 0, 24, 0, 0).Bytes());
    // Five bytes, fewer than the 24 of the header, so reading this file fails at once. Tests that
    // need a failing source use it.
    WriteBytes(Source / "bad.xm", "short");
  }
  // Dividing a folder by a name gives the joined path as a string. As / binds tighter than +,
  // Target / "b.ase" + " Saved\n" appends to the finished path and needs no parentheses.
  TTempDir Source, Target;
};

// Files of several folders are named by their paths as given, as their
// names alone could be the same.
TEST_F(CommandLineTest, ConvertsFilesFromAnyFolderInTheOrderGiven) {
  // In the system's own form: Windows names a path with its backslashes.
  const std::string SubB = (std::filesystem::path(Source / "sub") / "b.xm").string();
  // The file of the subfolder goes first, the reverse of alphabetical order, so a run that sorted
  // its sources would fail the comparison below.
  TRun R = RunCli({"xm2ase", "-o", Target.Path(), SubB, Source / "a.xm"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Out, SubB + " Loaded\n" + Target / "b.ase" + " Saved\n" + Source / "a.xm" +
                       " Loaded\n" + Target / "a.ase" + " Saved\nAll files converted!\n");
  // b.xm has 24-byte vertices, so a texture vertex list must appear in its ASE even though it
  // holds no vertex.
  EXPECT_NE(ReadBytes(Target / "b.ase").find("*MESH_TVERTLIST {"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(Target / "a.ase"));
}

TEST_F(CommandLineTest, SourcesGivenByAbsolutePathsWithEitherSlashKeepTheirNames) {
  // On Windows the system's form has backslashes, and a forward slash works
  // there too; elsewhere both are the same path.
  const std::string Absolute = AbsolutePath(Source / "sub/b.xm");
  std::string Forward = Absolute;
  std::replace(Forward.begin(), Forward.end(), '\\', '/');
  for (const std::string& Path : {Absolute, Forward}) {
    // The second pass finds the b.ase of the first, and there is no terminal to ask at; without
    // --overwrite it would be skipped instead of saved.
    TRun R = RunCli({"xm2ase", "--overwrite", "-o", Target.Path(), Path});
    EXPECT_EQ(R.Status, 0) << Path << ": " << R.Err;
    // One source means one folder, so the bare names are printed although the path was given in
    // full.
    EXPECT_EQ(R.Out, "b.xm Loaded\nb.ase Saved\nAll files converted!\n") << Path;
  }
}

TEST_F(CommandLineTest, Ase2xmWritesTheXmFileBeside) {
  WriteBytes(Source / "tri.ase",
             "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 1\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 1 2 3\n}\n}\n}\n");
  TRun R = RunCli({"ase2xm", "-o", Target.Path(), Source / "tri.ase"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Out, "tri.ase Loaded\ntri.xm Saved\nAll files converted!\n");
  // One vertex at 1 2 3 and no texture vertices give the 16-byte layout: vertex count 1, index
  // count 0, 24 + 16 = 40 bytes. The leading 0 of the *MESH_VERTEX line is the vertex's index and
  // is not written.
  EXPECT_EQ(ReadBytes(Target / "tri.xm"),
            TXmBytes().Header(4, 0, 0x20000002, 16, 1, 0).Plain(1, 2, 3).Bytes());
}

TEST_F(CommandLineTest, AFailureEndsTheRunUnlessKeepGoing) {
  // The bad file stands first, so the empty output shows that a.xm behind it was not even loaded.
  // Standard error names the file by its full path, where standard output would use the bare name.
  TRun Stop = RunCli({"xm2ase", "-o", Target.Path(), Source / "bad.xm", Source / "a.xm"});
  EXPECT_EQ(Stop.Status, 1);
  EXPECT_EQ(Stop.Out, "");
  EXPECT_EQ(Stop.Err.rfind("meshferry: " + (Source / "bad.xm") + ": \"", 0), 0u) << Stop.Err;
  EXPECT_NE(Stop.Err.find("is 5 bytes long"), std::string::npos);

  // The same two files again: now a.xm is converted, but the earlier failure still decides the
  // exit status and withholds the closing "All files converted!".
  TRun Go = RunCli({"xm2ase", "--keep-going", "-o", Target.Path(), Source / "bad.xm", Source / "a.xm"});
  EXPECT_EQ(Go.Status, 1);
  EXPECT_EQ(Go.Out, "a.xm Loaded\na.ase Saved\n");
}

TEST_F(CommandLineTest, ExistingFilesFollowTheOverwriteChoice) {
  // Each row gives the flags, the typed answer, whether there is a terminal, whether a.ase must be
  // replaced, and a text to be found in standard error. In the fourth row the empty line is no
  // answer, so the question comes again and takes the "y".
  struct {
    std::vector<std::string> Flags;
    std::string Answer;
    bool Terminal;
    bool Replaced;
    const char* ErrPart;
  } Cases[] = {
      {{"--overwrite"}, "", false, true, ""},
      {{"--no-overwrite"}, "", false, false, ""},
      {{}, "", false, false, "already exists; kept it"},  // nobody to ask
      {{}, "\ny\n", true, true, "File Already exists! do you wish to overwrite it? [y]es, [n]o, [A]ll, [N]one: "},
      {{}, "n\n", true, false, "File Already exists!"},
  };
  for (const auto& Case : Cases) {
    // Put back for every row, since a row that replaces the file would otherwise leave new content
    // for the next and "old" would prove nothing.
    WriteBytes(Target / "a.ase", "old");
    std::vector<std::string> Arguments{"xm2ase", "-o", Target.Path()};
    Arguments.insert(Arguments.end(), Case.Flags.begin(), Case.Flags.end());
    Arguments.push_back(Source / "a.xm");
    TRun R = RunCli(Arguments, Case.Answer, Case.Terminal);
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(ReadBytes(Target / "a.ase") != "old", Case.Replaced) << R.Err;
    // An empty ErrPart is found at position 0, so rows with "" ask nothing of standard error.
    EXPECT_NE(R.Err.find(Case.ErrPart), std::string::npos) << R.Err;
    EXPECT_NE(R.Out.find(Case.Replaced ? "a.ase Saved" : "a.ase Skipped"), std::string::npos) << R.Out;
  }
}

// unzip's answers: All and None stand for the rest of the run, and what is
// no answer (an empty line, another language's yes) asks again.
TEST_F(CommandLineTest, TheOverwriteQuestionTakesUnzipsAnswers) {
  // The letter case counts: "N" keeps the rest of the run, "n" only the file asked about. In
  // "ja\n\nn\nyes\nall\n" the first two lines are no answers and "n" keeps c1 after three
  // questions; "yes" replaces c2 and "all" replaces c3, giving "-++" and five questions.
  const struct {
    const char* Typed;
    const char* Replaced;  // of c1, c2, c3, '+' replaced
    std::size_t Asked;
  } Cases[] = {
      {"A\n", "+++", 1},
      {"N\n", "---", 1},
      {"y\nNone\n", "+--", 2},
      {"ja\n\nn\nyes\nall\n", "-++", 5},
      {"y\n", "+--", 2},  // the end of the input keeps the rest, asked once more
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Typed);
    std::vector<std::string> Arguments{"xm2ase", "-j", "1", "-o", Target.Path()};
    for (const char* Name : {"c1", "c2", "c3"}) {
      // Sources and targets are written anew for every row, so the pattern of '+' and '-' shows
      // this row's answers and nothing left from the one before.
      WriteBytes(Source / (std::string(Name) + ".xm"), TXmBytes().Header(4, 0, 0, 16, 0, 0).Bytes());
      WriteBytes(Target / (std::string(Name) + ".ase"), "old");
      Arguments.push_back(Source / (std::string(Name) + ".xm"));
    }
    const TRun R = RunCli(Arguments, Case.Typed, true);
    EXPECT_EQ(R.Status, 0) << R.Err;
    std::string Replaced;
    for (const char* Name : {"c1", "c2", "c3"})
      Replaced += ReadBytes(Target / (std::string(Name) + ".ase")) == "old" ? '-' : '+';
    EXPECT_EQ(Replaced, Case.Replaced) << R.Err;
    std::size_t Asked = 0;
    // Counts the questions by the fixed text they end with. The search resumes one character past
    // the last hit, so it finds the next question and cannot stay on the same one.
    for (std::size_t At = R.Err.find("[y]es, [n]o, [A]ll, [N]one: "); At != std::string::npos;
         At = R.Err.find("[y]es, [n]o, [A]ll, [N]one: ", At + 1))
      ++Asked;
    EXPECT_EQ(Asked, Case.Asked) << R.Err;
  }
}

TEST_F(CommandLineTest, UsageErrorsExitWithTwo) {
  // In order: no arguments, a command without files, two flags that contradict each other, an
  // unknown command, and an output folder that does not exist. The last is an error only because
  // -r is missing: a run with -r makes its output folder.
  for (std::vector<std::string> Arguments : std::vector<std::vector<std::string>>{
           {}, {"xm2ase"}, {"xm2ase", "--overwrite", "--no-overwrite", "a.xm"}, {"frobnicate", "a.xm"},
           {"xm2ase", "-o", "/no/such/folder", "a.xm"}})
    EXPECT_EQ(RunCli(Arguments).Status, 2);
}

// A scene of three objects as newer 3ds Max versions write it (UTF-16 with
// a mark): the first is written, and standard error says so once.
TEST_F(CommandLineTest, Ase2xmWarnsOfTheObjectsItLeftOut) {
  WriteBytes(Source / "yard.ase", testing::AsUtf16(testing::ThreeObjectScene(), false, true));
  TRun R = RunCli({"ase2xm", "-o", Target.Path(), Source / "yard.ase"});
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, "yard.ase Loaded\nyard.xm Saved\nAll files converted!\n");
  // Compared as a whole, so a warning said twice, or a second one, fails here too.
  EXPECT_EQ(R.Err, "meshferry: " + (Source / "yard.ase") +
                       ": warning: the scene has 3 geometry objects; only geometry object 0 \"Floor\" was written "
                       "(--object NAME|N or --merge chooses what is written)\n");
  // Floor alone: 24 bytes of header, three vertices of 16 bytes and three 2-byte indices, 24 + 48
  // + 6 = 78. Any of the other two objects added to it would make the file longer.
  EXPECT_EQ(ReadBytes(Target / "yard.xm").size(), 78u);
}

// ASE failures name the line as compilers do, XM failures the byte and the
// field; the message itself stays word for word. So too in info.
TEST_F(CommandLineTest, FailuresSayWhereInTheFileTheyArose) {
  WriteBytes(Source / "broken.ase", "*GEOMOBJECT {\r\n*MESH {\r\n*MESH_NUMVERTEX x\r\n}\r\n}\r\n");
  // The header is a row of 4-byte fields with the vertex count at byte 16 and the index count at
  // byte 20. Here the index count is -3, so the message must name byte 20.
  WriteBytes(Source / "range.xm", TXmBytes().Header(4, 0, 0, 16, 0, -3).Bytes());
  // 0x7FFFFFFF vertices of 24 bytes would need about 51 GB, while the file ends after its header.
  // The count has to be refused as a range error at byte 16 rather than acted on.
  WriteBytes(Source / "huge.xm", TXmBytes().Header(4, 0, 0, 24, 0x7FFFFFFF, 0).Bytes());
  const TRun Ase = RunCli({"ase2xm", "-o", Target.Path(), Source / "broken.ase"});
  EXPECT_EQ(Ase.Status, 1);
  EXPECT_EQ(Ase.Err, "meshferry: " + (Source / "broken.ase") + ":3: 'x' is not a valid integer value\n");
  // With --keep-going both files are tried, so both messages must appear. They are searched for
  // and not compared whole, as the summary of the batch is in the same text.
  const TRun Xm =
      RunCli({"xm2ase", "--keep-going", "-j", "3", "-o", Target.Path(), Source / "range.xm", Source / "huge.xm"});
  EXPECT_NE(Xm.Err.find("meshferry: " + (Source / "range.xm") + ": byte 20 (index count): Range check error\n"),
            std::string::npos)
      << Xm.Err;
  EXPECT_NE(Xm.Err.find("meshferry: " + (Source / "huge.xm") + ": byte 16 (vertex count): Range check error\n"),
            std::string::npos)
      << Xm.Err;
  {
    // A name given without a folder is named as it was given, as compilers do.
    const std::filesystem::path Previous = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is changed for this one run and put
    // back before the checks; tests that follow resolve relative paths as before.
    std::filesystem::current_path(Source.Path());
    const TRun Bare = RunCli({"ase2xm", "--keep-going", "-o", Target.Path(), "broken.ase", "missing.ase"});
    std::filesystem::current_path(Previous);
    EXPECT_NE(Bare.Err.find("meshferry: broken.ase:3: 'x' is not a valid integer value\n"), std::string::npos)
        << Bare.Err;
    EXPECT_NE(Bare.Err.find("meshferry: missing.ase: Cannot open file"), std::string::npos) << Bare.Err;
    EXPECT_NE(Bare.Err.find("Failed:\n  broken.ase\n  missing.ase\n"), std::string::npos) << Bare.Err;
  }
  // For info a file that cannot be read is part of the report: the reason goes to standard output,
  // indented under the file, while the exit status is still 1.
  const TRun Info = RunCli({"info", Source / "broken.ase", Source / "range.xm"});
  EXPECT_EQ(Info.Status, 1);
  EXPECT_NE(Info.Out.find("  cannot be read: " + (Source / "broken.ase") + ":3: 'x' is not a valid integer value\n"),
            std::string::npos)
      << Info.Out;
  EXPECT_NE(
      Info.Out.find("  cannot be read: " + (Source / "range.xm") + ": byte 20 (index count): Range check error\n"),
      std::string::npos)
      << Info.Out;
}

// A fault of the file itself is warned of once, without the advice of the
// objects left out, whether the file is made ahead or in its turn; a file
// kept is warned of nothing.
TEST_F(CommandLineTest, FaultsWrittenAsTheyStandAreWarnedOf) {
  // Two faces are declared but only face 1 has a line, so face 0 is the gap: "1 of the 2 faces",
  // the first of them face 0.
  WriteBytes(Source / "gap.ase",
             "*GEOMOBJECT {\n*NODE_NAME \"Tri\"\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 2\n"
             "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 0 1 0\n}\n"
             "*MESH_FACE_LIST {\n*MESH_FACE 1: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1\n}\n}\n}\n");
  const std::string Said = "meshferry: " + (Source / "gap.ase") +
                           ": warning: 1 of the 2 faces written has no *MESH_FACE line (the first: face 0) and was "
                           "written as zeros\n";
  for (const char* Jobs : {"1", "4"}) {
    SCOPED_TRACE(Jobs);
    // The jobs of the second pass meet the gap.xm of the first, so --overwrite is needed for the
    // file to be written, and warned of, both times.
    const TRun R = RunCli({"ase2xm", "--overwrite", "-j", Jobs, "-o", Target.Path(), Source / "gap.ase"});
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Out, "gap.ase Loaded\ngap.xm Saved\nAll files converted!\n");
    EXPECT_EQ(R.Err, Said);
  }
  // Relies on the gap.xm left by the loop above: the target exists, so it is kept and nothing is
  // said of a file that was not written. Moved before the loop, this run would write the file and
  // warn.
  const TRun Kept = RunCli({"ase2xm", "--no-overwrite", "-o", Target.Path(), Source / "gap.ase"});
  EXPECT_EQ(Kept.Err, "");
  const TRun Quiet = RunCli({"ase2xm", "--overwrite", "--quiet", "-o", Target.Path(), Source / "gap.ase"});
  EXPECT_EQ(Quiet.Err, "");
}

TEST_F(CommandLineTest, Ase2xmObjectAndMergeChooseWhatIsWritten) {
  WriteBytes(Source / "yard.ase", testing::ThreeObjectScene());
  // The sizes tell the objects apart by layout. Crate has 24-byte vertices, 24 + 72 + 6 = 102
  // bytes; Pole has 16-byte ones, 24 + 48 + 6 = 78, and is chosen once by number and once by name.
  // Merged, all nine vertices take the larger layout: 24 + 216 + 18 = 258.
  struct {
    std::vector<std::string> Flags;
    std::size_t Bytes;  // header, vertices of the layout, indices
  } const Cases[] = {
      {{"--object", "Crate"}, 24 + 3 * 24 + 6},
      {{"--object", "2"}, 24 + 3 * 16 + 6},
      {{"--object=Pole"}, 24 + 3 * 16 + 6},
      {{"--merge"}, 24 + 9 * 24 + 18},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Flags[0]);
    std::vector<std::string> Arguments{"ase2xm", "--overwrite", "-o", Target.Path()};
    Arguments.insert(Arguments.end(), Case.Flags.begin(), Case.Flags.end());
    Arguments.push_back(Source / "yard.ase");
    TRun R = RunCli(Arguments);
    EXPECT_EQ(R.Status, 0);
    // Once the user has chosen, the objects left out are no surprise, so the warning of the plain
    // run must be absent.
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(ReadBytes(Target / "yard.xm").size(), Case.Bytes);
  }
  // An unknown name is a failure of this file, status 1, and not of the command line, as only the
  // scene can tell which names exist. The message lists them with their numbers.
  TRun Missing = RunCli({"ase2xm", "-o", Target.Path(), "--object", "Lamp", Source / "yard.ase"});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_EQ(Missing.Out, "");
  EXPECT_EQ(Missing.Err, "meshferry: " + (Source / "yard.ase") +
                             ": The file has no geometry object named \"Lamp\": it has 0 \"Floor\", 1 \"Crate\" "
                             "(in group \"Props\"), 2 \"Pole\"\n");
}

TEST_F(CommandLineTest, ObjectChoicesAreUsageErrorsWhereTheyDoNotApply) {
  // --object and --merge exclude each other and belong to ase2xm alone. The long row of digits is
  // too large for an integer and must be refused, neither wrapped round to some object nor looked
  // up as a name; the last row lacks its value.
  for (std::vector<std::string> Arguments : std::vector<std::vector<std::string>>{
           {"ase2xm", "--object", "1", "--merge", "a.ase"},
           {"xm2ase", "--merge", "a.xm"},
           {"xm2ase", "--object", "0", "a.xm"},
           {"ase2xm", "--object", "99999999999999999999999", "a.ase"},
           {"ase2xm", "--object"}}) {
    SCOPED_TRACE(::testing::PrintToString(Arguments));
    EXPECT_EQ(RunCli(Arguments).Status, 2);
  }
  const std::string Help = RunCli({"ase2xm", "--help"}).Out;
  EXPECT_NE(Help.find("--object NAME|N"), std::string::npos);
  EXPECT_NE(Help.find("world positions already: nothing is transformed"), std::string::npos);
}

TEST_F(CommandLineTest, HelpAndVersionExitWithZero) {
  TRun Help = RunCli({"--help"});
  EXPECT_EQ(Help.Status, 0);
  EXPECT_NE(Help.Out.find("xm2ase"), std::string::npos);
  TRun Version = RunCli({"--version"});
  EXPECT_EQ(Version.Status, 0);
  // The two literals are joined by the compiler, so MESHFERRY_VERSION has to be defined as a
  // quoted string.
  EXPECT_NE(Version.Out.find("meshferry " MESHFERRY_VERSION), std::string::npos);
}

#ifndef _WIN32
// (Links, and the messages' "/" paths, are this system's.)
// A game dump: files of any letter case at several depths, a broken one in
// the middle, a hidden folder and files of other kinds.
class RecursiveRunTest : public CommandLineTest {
 protected:
  // The base files are made first and stay outside dump, so runs over Dump() do not meet them.
  // Four meshes there are not hidden: a.xm, levels/broken.xm, levels/one/Tower.XM and
  // props/crate.xm, in the order the runs take them. The summaries below count on this number and
  // order.
  void SetUp() override {
    CommandLineTest::SetUp();
    for (const char* Folder : {"dump/levels/one", "dump/.backup", "dump/props"})
      std::filesystem::create_directories(Source / Folder);
    const std::string Mesh = TXmBytes().Header(4, 1, 0, 16, 3, 3).Plain(0, 0, 0).Plain(1, 0, 0).Plain(0, 1, 0)
                                 .Indices({0, 1, 2}).Bytes();
    for (const char* File : {"dump/a.xm", "dump/levels/one/Tower.XM", "dump/props/crate.xm", "dump/.backup/old.xm"})
      WriteBytes(Source / File, Mesh);
    WriteBytes(Source / "dump/levels/broken.xm", "short");
    WriteBytes(Source / "dump/readme.txt", "not a mesh");
  }
  std::string Dump() const { return Source / "dump"; }
  // Not made by SetUp: runs with -r create it, and tests that need something in it beforehand make
  // it themselves.
  std::string Out() const { return Target / "out"; }
};

TEST_F(RecursiveRunTest, MirrorsTheTreeAndSummarisesWithTheFailureListed) {
  TRun R = RunCli({"xm2ase", "-r", "--keep-going", "-o", Out(), Dump()});
  EXPECT_EQ(R.Status, 1);
  // Names are shown relative to the folder given, and Tower.XM shows that the extension is matched
  // in any letter case. broken.xm comes between a.xm and Tower.XM but leaves no line here.
  EXPECT_EQ(R.Out,
            "a.xm Loaded\na.ase Saved\nlevels/one/Tower.XM Loaded\nlevels/one/Tower.ase Saved\n"
            "props/crate.xm Loaded\nprops/crate.ase Saved\n");
  EXPECT_EQ(R.Err, "meshferry: " + Dump() + "/levels/broken.xm: \"" + Dump() +
                       "/levels/broken.xm\" is 5 bytes long, too short for the 24-byte XM header\n"
                       "meshferry: 4 files: 3 converted, 0 skipped, 1 failed\nFailed:\n  " +
                       Dump() + "/levels/broken.xm\n");
  for (const char* File : {"a.ase", "levels/one/Tower.ase", "props/crate.ase"})
    EXPECT_TRUE(std::filesystem::is_regular_file(Out() + "/" + File)) << File;
  EXPECT_FALSE(std::filesystem::exists(Out() + "/.backup"));

  // Repeats the run over the first one's output, hence --overwrite. Now .backup is entered as
  // well, and --quiet takes away the lines of the files and the summary, so the one line break
  // belongs to the failure of broken.xm.
  TRun Hidden = RunCli({"xm2ase", "-r", "--hidden", "--overwrite", "-q", "-o", Out(), Dump()});
  EXPECT_TRUE(std::filesystem::is_regular_file(Out() + "/.backup/old.ase"));
  EXPECT_EQ(Hidden.Out, "");
  EXPECT_EQ(Hidden.Err.find("meshferry: " + Dump() + "/levels/broken.xm: "), 0u) << Hidden.Err;
  EXPECT_EQ(std::count(Hidden.Err.begin(), Hidden.Err.end(), '\n'), 1) << "--quiet prints only the failure";
}

TEST_F(RecursiveRunTest, FindsAndMirrorsNamesOfAnyAlphabet) {
  // Greek and German, in UTF-8: on Windows beyond the narrow code page.
  const std::string Folder = "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xBF\xCF\x82";
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
  // "be" of "ber" would be read as part of \xBC.
  const std::string Name = "\xC3\xBC" "ber.xm";
  std::filesystem::create_directories(PathFromUtf8(Dump() + "/" + Folder));
  std::ofstream(PathFromUtf8(Dump() + "/" + Folder + "/" + Name), std::ios::binary)
      << TXmBytes().Header(4, 0, 0, 16, 0, 0).Bytes();
  TRun R = RunCli({"xm2ase", "-r", "--keep-going", "-o", Out(), Dump()});
  EXPECT_NE(R.Out.find(Folder + "/" + Name + " Loaded\n" + Folder + "/\xC3\xBC" "ber.ase Saved\n"), std::string::npos)
      << R.Out;
  EXPECT_TRUE(std::filesystem::is_regular_file(PathFromUtf8(Out() + "/" + Folder + "/\xC3\xBC" "ber.ase")));
}

TEST_F(RecursiveRunTest, AFailureEndsTheRunAndNothingAfterItIsWritten) {
  for (const char* Jobs : {"1", "8"}) {
    SCOPED_TRACE(std::string("-j ") + Jobs);
    // A folder for each number of jobs, so the files of the first pass can neither block the
    // second nor pass for its output.
    const std::string Into = Target / (std::string("j") + Jobs);
    TRun R = RunCli({"xm2ase", "-r", "-j", Jobs, "-o", Into, Dump()});
    EXPECT_EQ(R.Status, 1);
    // a.xm comes before broken.xm and is saved; Tower.XM and crate.xm come after it. That makes 1
    // converted, 1 failed and 2 not attempted of 4, and with eight jobs too, nothing behind the
    // failure may reach the disk.
    EXPECT_EQ(R.Out, "a.xm Loaded\na.ase Saved\n");
    EXPECT_NE(R.Err.find("4 files: 1 converted, 0 skipped, 1 failed, 2 not attempted"), std::string::npos) << R.Err;
    EXPECT_FALSE(std::filesystem::exists(Into + "/levels/one/Tower.ase"));
    EXPECT_FALSE(std::filesystem::exists(Into + "/props/crate.ase"));
  }
}

TEST_F(RecursiveRunTest, SerialAndParallelRunsPrintAndWriteTheSame) {
  // More files, so that jobs really overlap.
  for (int I = 0; I < 40; ++I)
    WriteBytes(Dump() + "/props/p" + std::to_string(I) + ".xm",
               TXmBytes().Header(4, 0, 0, 24, 1, 0).Textured(float(I), 0.5f, -1, 0.25f, 0.75f).Bytes());
  // The outputs go to different folders, yet the texts can be compared as they are: standard
  // output names files relative to the output folder, and the failure of broken.xm names only the
  // source. Each added mesh has its own x coordinate, so results swapped between jobs would show
  // in the files.
  TRun One = RunCli({"xm2ase", "-r", "--keep-going", "-j", "1", "-o", Target / "one", Dump()});
  TRun Many = RunCli({"xm2ase", "-r", "--keep-going", "-j", "8", "-o", Target / "many", Dump()});
  EXPECT_EQ(Many.Status, One.Status);
  EXPECT_EQ(Many.Out, One.Out);
  EXPECT_EQ(Many.Err, One.Err);
  std::size_t Compared = 0;
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(Target / "one")) {
    if (!Entry.is_regular_file()) continue;
    const std::string Relative = std::filesystem::relative(Entry.path(), Target / "one").string();
    EXPECT_EQ(ReadBytes(Target / "many/" + Relative), ReadBytes(Entry.path().string())) << Relative;
    ++Compared;
  }
  // The 40 files added here and the three good ones of the fixture. Without this count the loop
  // would also pass if it had found nothing to compare.
  EXPECT_EQ(Compared, 43u);
}

TEST_F(RecursiveRunTest, NothingIsWrittenThroughALinkOutOfTheOutputFolder) {
  TTempDir Elsewhere;
  std::filesystem::create_directories(Out());
  // props in the output is a link to another folder, so props/crate.ase would land in Elsewhere.
  // The file counts as skipped, not failed: a.xm and Tower.XM are converted and broken.xm is the
  // one failure.
  std::filesystem::create_directory_symlink(Elsewhere.Path(), Out() + "/props");
  TRun R = RunCli({"xm2ase", "-r", "--keep-going", "-o", Out(), Dump()});
  EXPECT_EQ(R.Status, 1) << "levels/broken.xm fails";
  EXPECT_NE(R.Err.find("meshferry: " + Dump() + "/props/crate.xm: passed over: " + Out() + "/props leads to " +
                       Elsewhere.Path() + ", outside " + Out() + "; nothing is written there\n"),
            std::string::npos)
      << R.Err;
  EXPECT_NE(R.Err.find("4 files: 2 converted, 1 skipped, 1 failed"), std::string::npos) << R.Err;
  EXPECT_TRUE(std::filesystem::is_empty(Elsewhere.Path()));
  EXPECT_TRUE(std::filesystem::exists(Out() + "/levels/one/Tower.ase"));
}

// A link that loops in the source tree and a folder of the output that
// leads out of it are alike: each is reported and passed over, the run goes
// on without --keep-going, and the exit status is the same.
TEST_F(RecursiveRunTest, ALoopAndALinkOutOfTheOutputFolderArePassedOverAlike) {
  // Without the broken file the places passed over are the only thing out of the ordinary, so
  // status 0 shows that they do not count as failures.
  std::filesystem::remove(Dump() + "/levels/broken.xm");
  const struct {
    const char* Case;
    bool Loop, LinkOut;
  } Cases[] = {{"a loop", true, false}, {"a link out", false, true}, {"both", true, true}, {"neither", false, false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Case);
    TTempDir Into, Elsewhere;
    const std::string Loop = Dump() + "/levels/back";
    // Takes away the link of the row before; it removes the link, not the folder behind it, and
    // does nothing when there is none. Into needs no such step, being new in each row.
    std::filesystem::remove(Loop);
    // The target is relative to the folder of the link, so levels/back leads to dump itself and
    // following it would go round without end.
    if (Case.Loop) std::filesystem::create_directory_symlink("..", Loop);
    if (Case.LinkOut) std::filesystem::create_directory_symlink(Elsewhere.Path(), Into / "props");
    TRun R = RunCli({"xm2ase", "-r", "-o", Into.Path(), Dump()});
    EXPECT_EQ(R.Status, 0) << R.Err;
    // Whether the message is there is compared with the row's flag, so rows without the link
    // demand its absence.
    EXPECT_EQ(R.Err.find(Loop + ": passed over: a link that leads back into ") != std::string::npos, Case.Loop)
        << R.Err;
    EXPECT_EQ(R.Err.find("props/crate.xm: passed over: " + Into / "props" + " leads to ") != std::string::npos,
              Case.LinkOut)
        << R.Err;
    EXPECT_TRUE(std::filesystem::is_empty(Elsewhere.Path()));
    EXPECT_TRUE(std::filesystem::exists(Into / "levels/one/Tower.ase")) << "the run went on";
    EXPECT_TRUE(std::filesystem::exists(Into / "a.ase"));
  }
}

// A target that is a link to a file is written through when that file lies
// beneath the output folder, and passed over when it lies outside.
TEST_F(RecursiveRunTest, ALinkAtATargetIsWrittenThroughOnlyBeneathTheOutputFolder) {
  TTempDir Elsewhere;
  std::filesystem::create_directories(Out() + "/props");
  WriteBytes(Out() + "/kept.ase", "old");
  WriteBytes(Elsewhere / "outside.ase", "outside");
  // Read from the link's own folder, ../kept.ase is kept.ase in the output folder, hence beneath
  // it. a.ase, by contrast, leads to a file in Elsewhere.
  std::filesystem::create_symlink("../kept.ase", Out() + "/props/crate.ase");
  std::filesystem::create_symlink(Elsewhere / "outside.ase", Out() + "/a.ase");
  TRun R = RunCli({"xm2ase", "-r", "--keep-going", "--overwrite", "-o", Out(), Dump()});
  EXPECT_EQ(R.Status, 1) << "levels/broken.xm fails";
  EXPECT_NE(R.Err.find("meshferry: " + Dump() + "/a.xm: passed over: " + Out() + "/a.ase leads to " +
                       Elsewhere / "outside.ase" + ", outside " + Out() + "; nothing is written there\n"),
            std::string::npos)
      << R.Err;
  EXPECT_EQ(ReadBytes(Elsewhere / "outside.ase"), "outside");
  EXPECT_NE(ReadBytes(Out() + "/kept.ase"), "old") << "a link to a file beneath the folder is written through";
  // The link must still be a link afterwards: the content goes into kept.ase, and the link is not
  // replaced by a new file.
  EXPECT_TRUE(std::filesystem::is_symlink(Out() + "/props/crate.ase"));
  EXPECT_NE(R.Out.find("props/crate.ase Saved"), std::string::npos) << R.Out;
}

TEST_F(RecursiveRunTest, ALinkThatLoopsIsSaidOnceAndPassedOver) {
  std::filesystem::create_directory_symlink("..", Dump() + "/props/up");
  TRun R = RunCli({"xm2ase", "-r", "--keep-going", "-o", Out(), Dump()});
  const std::string Said = "meshferry: " + Dump() + "/props/up: passed over: a link that leads back into ";
  EXPECT_EQ(R.Err.find(Said), 0u) << R.Err;
  // Searching from position 1 leaves out the hit at the very start, so any further hit would be a
  // second report of the same link.
  EXPECT_EQ(R.Err.find(Said, 1), std::string::npos) << R.Err;
  // The link is a place and not a file: it has its own count after the semicolon and the files
  // still add up to four.
  EXPECT_NE(R.Err.find("4 files: 3 converted, 0 skipped, 1 failed; 1 place passed over"), std::string::npos) << R.Err;
  EXPECT_FALSE(std::filesystem::exists(Out() + "/props/up"));
  TRun Quiet = RunCli({"xm2ase", "-r", "-q", "--overwrite", "--keep-going", "-o", Out(), Dump()});
  EXPECT_EQ(Quiet.Err.find("passed over"), std::string::npos) << "a loop is no failure";
}

// "All files converted!" closes only a run that converted every file; a
// run that kept some says how many, and one that found nothing to convert
// says so and fails, naming the sources it passed over in the output folder.
TEST_F(RecursiveRunTest, TheLastLineSaysWhatTheRunDid) {
  // Tree contains Inside, which serves as source and output folder at once in some rows, so its
  // two meshes are found and then passed over.
  const std::string Tree = Target / "t", Inside = Target / "t/d", Empty = Target / "empty";
  std::filesystem::create_directories(Inside);
  std::filesystem::create_directories(Empty);
  for (const char* Name : {"a.xm", "b.xm"}) WriteBytes(Inside + "/" + Name, ReadBytes(Source / "a.xm"));
  const std::string Kept = Target / "kept";
  std::filesystem::create_directories(Kept);
  WriteBytes(Kept + "/a.ase", "old");
  const std::string PassedOver = "meshferry: " + Inside + "/a.xm: passed over: in the output folder " + Inside +
                                 "\nmeshferry: " + Inside + "/b.xm: passed over: in the output folder " + Inside + "\n";
  // The rows share their folders and run in order: Kept/a.ase must stay "old" through both rows
  // that use it, which is checked after the loop. The count on standard error comes with the row
  // of two files and is absent where there is only one.
  struct {
    const char* Name;
    std::vector<std::string> Arguments;
    int Status;
    std::string LastOut;  // the last line of standard output, or none
    std::string Err;      // all of standard error, when given
  } Cases[] = {
      {"every file converted", {"xm2ase", "-o", Target.Path(), Source / "a.xm"}, 0, "All files converted!", ""},
      {"one kept by --no-overwrite", {"xm2ase", "--no-overwrite", "-o", Kept, Source / "a.xm", Source / "sub/b.xm"},
       0, "1 file converted, 1 skipped", "meshferry: 2 files: 1 converted, 1 skipped, 0 failed\n"},
      {"kept with nobody to ask", {"xm2ase", "-o", Kept, Source / "a.xm"}, 0, "0 files converted, 1 skipped",
       "meshferry: " + Kept + "/a.ase already exists; kept it (use --overwrite to replace it)\n"},
      {"a folder with no source", {"xm2ase", "-r", "-o", Target / "none", Empty}, 1, "",
       "meshferry: No XM files found\n"},
      {"no source of the other format", {"ase2xm", "-r", "-o", Target / "none", Dump()}, 1, "",
       "meshferry: No ASE files found\n"},
      {"sources only in the output folder", {"xm2ase", "-r", "-o", Inside, Tree}, 1, "",
       PassedOver + "meshferry: No XM files found\n"},
      {"the output folder is the source", {"xm2ase", "-r", "-o", Inside, Inside}, 1, "",
       PassedOver + "meshferry: No XM files found\n"},
      {"--quiet still says nothing was found", {"xm2ase", "-r", "-q", "-o", Inside, Tree}, 1, "",
       "meshferry: No XM files found\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TRun R = RunCli(Case.Arguments);
    EXPECT_EQ(R.Status, Case.Status) << R.Err;
    if (Case.LastOut.empty()) {
      EXPECT_EQ(R.Out, "");
    } else {
      // Tests that the output ends with LastOut and a line break. "All files converted!" has 20
      // characters, so the last 21 are compared. The size is checked first because the subtraction
      // would wrap round on a shorter output.
      EXPECT_TRUE(R.Out.size() > Case.LastOut.size() &&
                  R.Out.compare(R.Out.size() - Case.LastOut.size() - 1, std::string::npos, Case.LastOut + "\n") == 0)
          << R.Out;
    }
    EXPECT_EQ(R.Out.find("All files converted!") != std::string::npos, Case.LastOut == "All files converted!");
    // A row that succeeds and gives no Err leaves standard error unchecked; a row that fails has
    // it compared in full.
    if (!Case.Err.empty() || Case.Status != 0) {
      EXPECT_EQ(R.Err, Case.Err);
    }
  }
  EXPECT_EQ(ReadBytes(Kept + "/a.ase"), "old");
  EXPECT_FALSE(std::filesystem::exists(Inside + "/a.ase"));
}

// Files of several folders are named by their paths as given, and a target
// that an earlier file of the run wrote is said to be that, whatever -j.
TEST_F(CommandLineTest, TwoFilesOfOneNameFromTwoFoldersAreToldApart) {
  for (const char* Folder : {"d1", "d2"}) {
    std::filesystem::create_directory(Source / Folder);
    WriteBytes(Source / Folder + "/m.xm", ReadBytes(Source / "a.xm"));
  }
  for (const char* Jobs : {"1", "8"}) {
    SCOPED_TRACE(std::string("-j ") + Jobs);
    const std::string Into = Target / (std::string("j") + Jobs);
    // Without -r the output folder has to exist already.
    std::filesystem::create_directory(Into);
    const TRun R = RunCli({"xm2ase", "-j", Jobs, "-o", Into, Source / "d1/m.xm", Source / "d2/m.xm"});
    EXPECT_EQ(R.Status, 0);
    // Both sources map to Into/m.ase. The first wins and the second is skipped, and with eight
    // jobs the outcome must not depend on which is ready first.
    EXPECT_EQ(R.Out, Source / "d1/m.xm" + " Loaded\n" + Into + "/m.ase Saved\n" + Source / "d2/m.xm" + " Loaded\n" +
                         Into + "/m.ase Skipped\n1 file converted, 1 skipped\n");
    EXPECT_EQ(R.Err, "meshferry: " + Into +
                         "/m.ase was written earlier in this run; kept it (use --overwrite to replace it)\n"
                         "meshferry: 2 files: 1 converted, 1 skipped, 0 failed\n");
  }
  // One folder: the names alone, as ever.
  const TRun One = RunCli({"xm2ase", "-o", Target.Path(), Source / "d1/m.xm"});
  EXPECT_EQ(One.Out, "m.xm Loaded\nm.ase Saved\nAll files converted!\n");
}

// A name can hold what a terminal acts on: such a name is quoted wherever it
// is shown, as the GNU tools quote it; the JSON of info keeps it exact.
TEST_F(CommandLineTest, NamesWithControlCharactersAreShownQuoted) {
  const std::string Name = "a\nb\x1B[31m";
  // Begins with a quote but has none at its end, so an extension and the closing quote can be
  // added. Where a folder stands in front, the opening quote moves before the folder and substr(1)
  // drops this one. The escape byte 0x1B is written in octal, 033.
  const std::string Quoted = "'a'$'\\n''b'$'\\033''[31m";
  WriteBytes(Source / Name + ".xm", ReadBytes(Source / "a.xm"));
  const TRun First = RunCli({"xm2ase", "-o", Target.Path(), Source / Name + ".xm"});
  EXPECT_EQ(First.Out, Quoted + ".xm' Loaded\n" + Quoted + ".ase' Saved\nAll files converted!\n");
  const TRun Again = RunCli({"xm2ase", "-o", Target.Path(), Source / Name + ".xm"});
  EXPECT_EQ(Again.Err, "meshferry: '" + Target.Path() + "/" + Quoted.substr(1) +
                           ".ase' already exists; kept it (use --overwrite to replace it)\n");
  WriteBytes(Source / Name + "bad.xm", "short");
  const TRun Failed = RunCli({"xm2ase", "-o", Target.Path(), Source / Name + "bad.xm"});
  EXPECT_EQ(Failed.Err.rfind("meshferry: '" + Source.Path() + "/" + Quoted.substr(1) + "bad.xm': ", 0), 0u)
      << Failed.Err;
  // The name itself holds a line break, so a single one at the very end proves that it was not
  // printed raw anywhere in the message.
  EXPECT_EQ(Failed.Err.find('\n'), Failed.Err.size() - 1) << "the reason names the file quoted too";
  const TRun Text = RunCli({"info", Source / Name + ".xm"});
  EXPECT_EQ(Text.Out.rfind("'" + Source.Path() + "/" + Quoted.substr(1) + ".xm': XM\n", 0), 0u) << Text.Out;
  const TRun Json = RunCli({"info", "--json", Source / Name + ".xm"});
  EXPECT_NE(Json.Out.find("\"path\": \"" + Source.Path() + "/a\\nb\\u001b[31m.xm\""), std::string::npos) << Json.Out;
  // Only names with an extension were written, so Source / Name alone does not exist and the
  // complaint about the output folder has to quote it.
  const TRun Missing = RunCli({"xm2ase", "-o", Source / Name, Source / "a.xm"});
  const std::string MissingSaid = "--output: Directory does not exist: '" + Source.Path() + "/" + Quoted.substr(1);
  EXPECT_EQ(Missing.Err.rfind(MissingSaid + "'\n", 0), 0u) << Missing.Err;
}

TEST_F(RecursiveRunTest, ATerminalShowsTheProgressOfTheBatch) {
  // The first flag, for the terminal that can be asked, stays off and only standard error is a
  // terminal. The count reaches 4/4 although one file fails, so it counts files dealt with and not
  // files converted.
  TRun R = RunCli({"xm2ase", "-r", "--keep-going", "-o", Out(), Dump()}, "", false, true);
  EXPECT_NE(R.Err.find("] 4/4 files"), std::string::npos) << R.Err;
  TRun Quiet = RunCli({"xm2ase", "-r", "-q", "--overwrite", "--keep-going", "-o", Out(), Dump()}, "", false, true);
  EXPECT_EQ(Quiet.Err.find(" files"), std::string::npos) << Quiet.Err;
}

#endif

// The JSON of info is written a piece at a time; laid out, it must be what
// the library itself gives for the whole document: parsed and dumped again,
// it comes back byte for byte. The files have every shape of value: empty
// and full lists, nulls, a failure, bytes that are not UTF-8, a long name, and several
// files, each with several objects and materials.
TEST_F(CommandLineTest, InfoJsonIsLaidOutAsTheLibraryDumpsIt) {
  WriteBytes(Source / "scene.ase", testing::ThreeObjectScene());
  // \xe9 is a lone byte and not valid UTF-8, so it must come out as the replacement character
  // U+FFFD. The materials are numbered 0 and 2, and the submaterial lies inside the first, which
  // makes two entries in the list.
  WriteBytes(Source / "materials.ase",
             "*MATERIAL_LIST {\n*MATERIAL 0 {\n*MATERIAL_NAME \"Caf\xe9\"\n*MAP_DIFFUSE {\n*BITMAP \"a.tga\"\n}\n"
             "*MAP_BUMP {\n*BITMAP \"b.tga\"\n}\n*SUBMATERIAL 0 {\n}\n}\n*MATERIAL 2 {\n}\n}\n");
  WriteBytes(Source / "empty.ase", "");
  // A name longer than the pieces the text is handed over in.
  WriteBytes(Source / "long.ase", "*GEOMOBJECT {\n*NODE_NAME \"" + std::string(100000, 'n') + "\xff\"\n}\n");
  WriteBytes(Source / "broken.ase", "*GEOMOBJECT {\n*NODE_NAME \"half\"\n*MESH {\n");
  // notes.txt is not written in this test, yet it takes its place in the report like the others:
  // eight arguments, eight entries.
  const TRun R = RunCli({"info", "--json", Source / "scene.ase", Source / "materials.ase", Source / "a.xm",
                         Source / "empty.ase", Source / "long.ase", Source / "broken.ase", Source / "bad.xm",
                         Source / "notes.txt"});
  EXPECT_EQ(R.Status, 1);
  // The ordered type keeps the keys as they stand in the text; the library's plain json type would
  // sort them, and the dump would then differ from the output even if the layout were right.
  const auto Document = nlohmann::ordered_json::parse(R.Out);
  EXPECT_EQ(R.Out, Document.dump(2) + "\n");
  ASSERT_EQ(Document["files"].size(), 8u);
  EXPECT_EQ(Document["files"][0]["ase"]["objects"].size(), 3u);
  EXPECT_EQ(Document["files"][1]["ase"]["materials"].size(), 2u);
  EXPECT_EQ(Document["files"][1]["ase"]["materials"][0]["name"], "Caf\uFFFD");
}

#ifdef _WIN32
// The command line at home on Windows (run under Wine): folders of any
// name, the failures of targets named with Windows' reasons, dropped files,
// Windows' ways of asking and its Hidden attribute.

void WriteUtf8(const std::string& Path, const std::string& Bytes) {
  std::ofstream(PathFromUtf8(Path), std::ios::binary) << Bytes;
}
std::string ReadUtf8(const std::string& Path) {
  // A file that cannot be opened reads as an empty string, so a missing output shows up as a
  // failed comparison with the expected bytes.
  std::ifstream In(PathFromUtf8(Path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}
std::set<std::string> NamesUtf8(const std::string& Folder) {
  std::set<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(PathFromUtf8(Folder)))
    Names.insert(Utf8FromPath(Entry.path().filename()));
  return Names;
}
// A handle as another program holds the file: Access and the sharing it allows.
HANDLE HoldOpen(const std::string& Path, DWORD Access, DWORD Sharing) {
  // OPEN_EXISTING does not create the file: if it is missing the result is INVALID_HANDLE_VALUE,
  // which callers check. The caller also closes the handle; until then the sharing given here
  // binds every later open of the file.
  return ::CreateFileW(WideFromUtf8(Path).c_str(), Access, Sharing, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST_F(CommandLineTest, WindowsFoldersOfAnyNameTakeOutputsAndTrees) {
  TRun Plain = RunCli({"xm2ase", "-o", Target.Path(), Source / "a.xm"});
  ASSERT_EQ(Plain.Status, 0) << Plain.Err;
  // The ASE made in a folder with a plain name is the measure: the name of a folder must not
  // change a byte of what is written.
  const std::string Expected = ReadBytes(Target / "a.ase");
  // German, Japanese, an emoji beyond the 16-bit plane.
  for (const std::string Name : {"Ausgabe \xC3\xBC", "\xE5\x87\xBA\xE5\x8A\x9B", "\xF0\x9F\x98\x80 out"}) {
    SCOPED_TRACE(Name);
    TTempDir Out;
    std::filesystem::create_directory(PathFromUtf8(Out / Name));
    const TRun Given = RunCli({"xm2ase", "-o", Out / Name, Source / "a.xm"});
    EXPECT_EQ(Given.Status, 0) << Given.Err;
    EXPECT_EQ(ReadUtf8(Out / Name + "\\a.ase"), Expected);
    // A tree of that name, into a folder of that name that -r makes.
    std::filesystem::create_directories(PathFromUtf8(Source / ("tree " + Name) + "\\sub"));
    WriteUtf8(Source / ("tree " + Name) + "\\sub\\s.xm", ReadBytes(Source / "a.xm"));
    const TRun Tree = RunCli({"xm2ase", "-r", "-o", Out / ("new " + Name), Source / ("tree " + Name)});
    EXPECT_EQ(Tree.Status, 0) << Tree.Err;
    EXPECT_EQ(Tree.Out, "sub\\s.xm Loaded\nsub\\s.ase Saved\nAll files converted!\n");  // Windows' separator
    EXPECT_EQ(ReadUtf8(Out / ("new " + Name) + "\\sub\\s.ase"), Expected);
    // Compares the whole set of names, so a folder made under a garbled spelling would be noticed
    // as one too many.
    EXPECT_EQ(NamesUtf8(Out.Path()), (std::set<std::string>{Name, "new " + Name}));  // no stray folder
  }
}

TEST_F(CommandLineTest, WindowsTargetFailuresNameTheTargetWithTheReason) {
  WriteBytes(Target / "a.ase", "old");
  const std::string Shown = AbsolutePath(Target / "a.ase");
  const std::string Prefix = "meshferry: " + (Source / "a.xm") + ": ";
  {
    // A viewer that lets others read the file, not write it.
    const HANDLE Viewer = HoldOpen(Target / "a.ase", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(Viewer, INVALID_HANDLE_VALUE);
    // Run while the handle is open; it is closed before the checks, so the next block finds the
    // file free.
    const TRun R = RunCli({"xm2ase", "--overwrite", "-o", Target.Path(), Source / "a.xm"});
    ::CloseHandle(Viewer);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, Prefix + "I/O error 32 (the file is in use by another program): " + Shown + "\n");
  }
  {
    ::SetFileAttributesW(WideFromUtf8(Target / "a.ase").c_str(), FILE_ATTRIBUTE_READONLY);
    const TRun R = RunCli({"xm2ase", "--overwrite", "-o", Target.Path(), Source / "a.xm"});
    ::SetFileAttributesW(WideFromUtf8(Target / "a.ase").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, Prefix + "File access denied (the file is read-only): " + Shown + "\n");
  }
  {
    // The file has to go before a folder can take its name. The read-only attribute was cleared
    // above, as it would stand in the way of the removal.
    std::filesystem::remove(Target / "a.ase");
    std::filesystem::create_directory(Target / "a.ase");
    const TRun R = RunCli({"xm2ase", "--overwrite", "-o", Target.Path(), Source / "a.xm"});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, Prefix + "File access denied (a folder has this name): " + Shown + "\n");
  }
  EXPECT_EQ(ReadBytes(Target / "a.xm"), "");
}

TEST_F(CommandLineTest, WindowsSourcesHeldOpenBySharingProgramsAreRead) {
  // A program that writes the file and lets others read and write it too.
  const HANDLE Writer = HoldOpen(Source / "a.xm", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(Writer, INVALID_HANDLE_VALUE);
  // Windows checks sharing both ways: the writer lets others read, but the reader must in turn
  // allow the write access already held. Opening the source without sharing for writing would fail
  // here.
  const TRun Shared = RunCli({"xm2ase", "-o", Target.Path(), Source / "a.xm"});
  ::CloseHandle(Writer);
  EXPECT_EQ(Shared.Status, 0) << Shared.Err;
  // One that lets nobody read it is still refused, with the reason.
  const HANDLE Locker = HoldOpen(Source / "a.xm", GENERIC_READ, 0);
  ASSERT_NE(Locker, INVALID_HANDLE_VALUE);
  const TRun Locked = RunCli({"xm2ase", "--overwrite", "-o", Target.Path(), Source / "a.xm"});
  ::CloseHandle(Locker);
  EXPECT_EQ(Locked.Status, 1);
  EXPECT_EQ(Locked.Err, "meshferry: " + (Source / "a.xm") + ": Cannot open file \"" + AbsolutePath(Source / "a.xm") +
                            "\". The file is in use by another program\n");
}

TEST_F(CommandLineTest, WindowsPathsThatCannotBeAreSaidInWindowsWords) {
  char Drive = 0;
  // Takes the first letter from Q to Z that has no drive. GetLogicalDrives sets bit 0 for A, so Q
  // is bit 16. If all ten are in use Drive stays 0 and the assertion below ends the test.
  for (char Letter = 'Q'; Letter <= 'Z' && Drive == 0; ++Letter)
    if (!(::GetLogicalDrives() & (1u << (Letter - 'A')))) Drive = Letter;
  ASSERT_NE(Drive, 0);
  const std::string Missing = std::string(1, Drive) + ":\\meshes\\cube.xm";
  WriteBytes(Source / "afile", "x");
  // Four paths that fail for different reasons: a drive that does not exist as source and as
  // output folder, a file used as if it were a folder, and a pattern that matches nothing. Each
  // must give its own reason, with status 1.
  const struct {
    std::vector<std::string> Arguments;
    std::string Err;
  } Cases[] = {
      {{"xm2ase", "-o", Target.Path(), Missing},
       "meshferry: " + Missing + ": Cannot open file \"" + Missing + "\". The drive " + Drive + ": does not exist\n"},
      {{"xm2ase", "-r", "-o", std::string(1, Drive) + ":\\out", Source / "a.xm"},
       "meshferry: cannot make the output folder " + std::string(1, Drive) + ":\\out: the drive " + Drive +
           ": does not exist\n"},
      {{"xm2ase", "-o", Target.Path(), Source / "afile\\a.xm"},
       "meshferry: " + (Source / "afile\\a.xm") + ": Cannot open file \"" + AbsolutePath(Source / "afile\\a.xm") +
           "\". " + AbsolutePath(Source / "afile") + " is a file, not a folder\n"},
      {{"xm2ase", "-o", Target.Path(), Source / "*.obj"},
       "meshferry: " + (Source / "*.obj") + ": Cannot open file \"" + AbsolutePath(Source / "*.obj") +
           "\". No file matches this pattern\n"},
  };
  for (const auto& Case : Cases) {
    const TRun R = RunCli(Case.Arguments);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, Case.Err);
  }
}

TEST_F(CommandLineTest, WindowsFilesDroppedWithoutACommandAreConvertedBesideThemselves) {
  TRun Reference = RunCli({"xm2ase", "-o", Target.Path(), Source / "a.xm"});
  ASSERT_EQ(Reference.Status, 0);
  WriteBytes(Source / "notes.txt", "not a mesh");
  const TRun R = RunCli({Source / "a.xm", Source / "sub\\b.xm", Source / "notes.txt"});
  EXPECT_EQ(R.Status, 1);
  // The files lie in two folders, so full paths are shown. notes.txt makes the status 1, while the
  // last line speaks only of the two files that were converted.
  EXPECT_EQ(R.Out, (Source / "a.xm") + " Loaded\n" + (Source / "a.ase") + " Saved\n" + (Source / "sub\\b.xm") +
                       " Loaded\n" + (Source / "sub\\b.ase") + " Saved\nAll files converted!\n");
  EXPECT_EQ(R.Err.rfind("meshferry: " + (Source / "notes.txt") +
                            ": passed over: not a file of XM, ASE, glTF or OBJ by its extension\n",
                        0),
            0u)
      << R.Err;
  EXPECT_EQ(ReadBytes(Source / "a.ase"), ReadBytes(Target / "a.ase"));
  // And back, ASE to XM, by the extension alone.
  std::filesystem::remove(Source / "a.xm");
  // a.xm was removed just above, so finding it again afterwards shows that this run wrote it. A
  // single file is back to bare names.
  const TRun Back = RunCli({Source / "a.ase"});
  EXPECT_EQ(Back.Status, 0) << Back.Err;
  EXPECT_EQ(Back.Out, "a.ase Loaded\na.xm Saved\nAll files converted!\n");
  EXPECT_TRUE(std::filesystem::exists(Source / "a.xm"));
}

TEST_F(CommandLineTest, WindowsWaysOfAskingAreTaken) {
  for (const std::vector<std::string>& Help :
       {std::vector<std::string>{"/?"}, {"-?"}, {"xm2ase", "/?"}, {"XM2ASE", "-?"}}) {
    const TRun R = RunCli(Help);
    EXPECT_EQ(R.Status, 0);
    EXPECT_NE(R.Out.find("Usage: meshferry"), std::string::npos) << R.Out;
  }
  const TRun Capitals = RunCli({"XM2ASE", "-o", Target.Path(), Source / "a.xm"});
  EXPECT_EQ(Capitals.Status, 0) << Capitals.Err;
  EXPECT_EQ(RunCli({"Info", Source / "a.xm"}).Status, 0);
  // The one argument that arrives when a quoted folder ends in a backslash: Windows programs read
  // \" as a literal quote, so the folder, the quote and the next path run together.
  const TRun Quote = RunCli({"xm2ase", "-o", Target.Path() + "\" " + (Source / "a.xm")});
  EXPECT_EQ(Quote.Status, 2);
  EXPECT_NE(Quote.Err.find("drop the trailing backslash (\"" + Target.Path() + "\""), std::string::npos) << Quote.Err;
}

TEST_F(CommandLineTest, WindowsHiddenAndSystemFilesAndFoldersArePassedOverByRecursiveRuns) {
  for (const char* Folder : {"tree\\hid", "tree\\shown"}) std::filesystem::create_directories(Source / Folder);
  const std::string Mesh = ReadBytes(Source / "a.xm");
  for (const char* File : {"tree\\hid\\h.xm", "tree\\shown\\s.xm", "tree\\sys.xm", "tree\\plain.xm"})
    WriteBytes(Source / File, Mesh);
  ::SetFileAttributesW(WideFromUtf8(Source / "tree\\hid").c_str(), FILE_ATTRIBUTE_HIDDEN);
  ::SetFileAttributesW(WideFromUtf8(Source / "tree\\sys.xm").c_str(), FILE_ATTRIBUTE_SYSTEM);
  const TRun R = RunCli({"xm2ase", "-r", "-q", "-o", Target / "out", Source / "tree"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  // The hidden folder is absent as a whole, so h.xm within it is passed over with it, and the
  // system file is treated alike. --hidden brings both back in the run below.
  EXPECT_EQ(NamesUtf8(Target / "out"), (std::set<std::string>{"plain.ase", "shown"}));
  const TRun All = RunCli({"xm2ase", "-r", "-q", "--hidden", "-o", Target / "all", Source / "tree"});
  EXPECT_EQ(All.Status, 0) << All.Err;
  EXPECT_EQ(NamesUtf8(Target / "all"), (std::set<std::string>{"hid", "plain.ase", "shown", "sys.ase"}));
  ::SetFileAttributesW(WideFromUtf8(Source / "tree\\sys.xm").c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

}  // namespace
}  // namespace meshferry
