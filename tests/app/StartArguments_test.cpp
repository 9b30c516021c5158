/*
 * Tests how the program's start arguments become an action. ParseStartArguments turns the words
 * into a kind, paths and a problem text, AnswerOnConsole prints what needs no window and yields an
 * exit status, and OpenOnPaths puts a TForm1 on the given files or folder. The window tests share
 * a fixture that changes the process's current folder, lays out a small tree of files and swaps
 * the form's dialogs for a recorder. What the user would have been told is then read from the
 * recorded texts and the status bar.
 */
#include "app/StartArguments.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStatusBar>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/FileControls.h"
#include "app/Unit1.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"

namespace meshferry {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;
using TKind = TStartArguments::TKind;

// ---- Reading the arguments ----

struct TParseCase {
  // Holds the arguments alone, without a program name in front. The empty list is passed with a
  // count of 0, so the parser may not read through the pointer in that case.
  std::vector<const char*> Words;
  TKind Kind;
  // Stays empty unless the kind is Open: "a.xm" followed by "-h" gives Help and drops the path
  // already read.
  std::vector<std::string> Paths;
  // Filled for UsageError alone, and names the option exactly as typed.
  std::string Problem;
};

TEST(StartArgumentsTest, ReadsPathsOptionsAndTheirEnd) {
  // The cases fix the order of precedence. A lone "-" is a path, the first option that is met
  // decides ("--version" wins over a later "--help"), and "--" is itself dropped while all after
  // it are paths, so "-odd.xm" and even "--help" come through as names.
  const TParseCase Cases[] = {
      {{}, TKind::Open, {}, ""},
      {{"a.xm", "my folder", "-"}, TKind::Open, {"a.xm", "my folder", "-"}, ""},
      {{"--help"}, TKind::Help, {}, ""},
      {{"a.xm", "-h"}, TKind::Help, {}, ""},
      {{"--version", "--help"}, TKind::Version, {}, ""},
      {{"--", "-odd.xm", "--help"}, TKind::Open, {"-odd.xm", "--help"}, ""},
      {{"a.xm", "-x"}, TKind::UsageError, {}, "unknown option -x"},
      {{"--recursive"}, TKind::UsageError, {}, "unknown option --recursive"},
  };
  for (const TParseCase& Case : Cases) {
    // The words are copied to std::string because googletest prints a const char* with its
    // address, which would clutter the trace.
    SCOPED_TRACE(
        ::testing::PrintToString(std::vector<std::string>(Case.Words.begin(), Case.Words.end())));
    const TStartArguments Parsed =
        ParseStartArguments(static_cast<int>(Case.Words.size()), Case.Words.data());
    EXPECT_EQ(Parsed.Kind, Case.Kind);
    EXPECT_EQ(Parsed.Paths, Case.Paths);
    EXPECT_EQ(Parsed.Problem, Case.Problem);
  }
}

// Version gives status 0 on Out, a usage error gives 2 on Err, and Open gives no status at all.
// Err is never reset, so its exact comparison also shows that the version answer wrote nothing
// there.
TEST(StartArgumentsTest, AnswersOnTheConsoleWithTheExitStatus) {
  std::ostringstream Out, Err;
  EXPECT_EQ(AnswerOnConsole({TKind::Version, {}, {}}, Out, Err), 0);
  EXPECT_EQ(Out.str(), std::string("meshferry-gui ") + MESHFERRY_VERSION + "\n");

  // Empties the buffer, or the version line would still be in it when the usage error is checked
  // to leave Out alone.
  Out.str("");
  EXPECT_EQ(AnswerOnConsole({TKind::UsageError, {}, "unknown option -x"}, Out, Err), 2);
  EXPECT_EQ(Out.str(), "");
  EXPECT_EQ(Err.str(), "meshferry-gui: unknown option -x\nRun with --help for more information.\n");

  EXPECT_EQ(AnswerOnConsole({TKind::Open, {"a.xm"}, {}}, Out, Err), std::nullopt);
}

// ---- Opening the window on them ----

class RecordedDialogs : public TDialogs {
 public:
  explicit RecordedDialogs(std::vector<std::string>& Shown) : Shown_(Shown) {}
  // Records the question and answers No without waiting, so a test never blocks on a box nobody
  // can click.
  TOverwriteAnswer AskOverwrite(QWidget*, const QString&, const QString& Question, const QString&,
                                const QString&) override {
    Shown_.push_back("confirm: " + Question.toStdString());
    return TOverwriteAnswer::No;
  }
  void Inform(QWidget*, const QString&, const QString& Text) override {
    Shown_.push_back("inform: " + Text.toStdString());
  }
  void ShowError(QWidget*, const QString&, const QString& Text) override {
    Shown_.push_back("error: " + Text.toStdString());
  }
  // Uses the same "error: " prefix as ShowError, so a recorded text doesn't tell which of the two
  // was called. The false answer means not to go on.
  bool AskGoOnAfterFailure(QWidget*, const QString&, const QString& Text) override {
    Shown_.push_back("error: " + Text.toStdString());
    return false;
  }

 private:
  // A reference, because the form takes ownership of this object while the test still has to read
  // the texts. The vector must outlive the form.
  std::vector<std::string>& Shown_;
};

// Gives the names in list order, not in the order they were selected or given: opening b.xm and
// then a.xm yields a.xm, b.xm.
std::vector<std::string> SelectedNames(const TFileListBox& List) {
  std::vector<std::string> Names;
  for (const TBatchItem& Item : List.Items())
    if (Item.Selected) Names.push_back(Item.FileName);
  return Names;
}

// The window starts in a folder of its own; the files to open lie in
// another, "meshes", with a subfolder and files of both formats.
class OpenOnPathsTest : public ::testing::Test {
 protected:
  // The old folder is read in the initializer, before the body moves the whole process elsewhere.
  OpenOnPathsTest() : PreviousFolder_(fs::current_path()) {
    fs::current_path(Start.Path());
    // Must come before the loop, which writes sub/f.xm into it. Every file gets the same XM bytes,
    // even d.ase and e.txt, so only their names tell them apart.
    fs::create_directories(Meshes() / "sub");
    for (const char* Name : {"a.xm", "b.xm", "C.XM", "d.ase", "e.txt", "sub/f.xm"})
      WriteBytes(Meshes() / Name, TXmBytes().Header(4, 0, 0, 16, 0, 0).Bytes());
    Form.SetDialogs(std::make_unique<RecordedDialogs>(Shown));
  }
  // Runs before the members are destroyed, so the process has gone back to its old folder when the
  // temporary folders' destructors run.
  ~OpenOnPathsTest() override { fs::current_path(PreviousFolder_); }

  // Resolves symbolic links, so that comparisons hold where the temporary folder is reached
  // through one. Throws if the folder doesn't exist.
  fs::path Meshes() const { return fs::canonical(Files.Path()); }
  // Only the folder is resolved, so Name need not exist, as with missing.xm. An empty Name gives
  // the folder with a separator at its end.
  std::string Path(const char* Name) const { return (Meshes() / Name).string(); }

  TTempDir Start, Files;
  // Declared before Form and so destroyed after it, which keeps the recorder's reference valid for
  // the form's whole life.
  std::vector<std::string> Shown;
  TForm1 Form;

 private:
  fs::path PreviousFolder_;
};

TEST_F(OpenOnPathsTest, AFolderOpensOnBothSidesWithNothingSelected) {
  // The added slash, and any link in the path, must be gone from the folders the form reports.
  OpenOnPaths(Form, {Files.Path() + "/"});
  EXPECT_EQ(Form.DirectoryListBox1->Directory(), Meshes().string());
  EXPECT_EQ(Form.DirectoryListBox2->Directory(), Meshes().string());
  EXPECT_EQ(Form.ComboBox1->currentText(), "XM to ASE");
  // The three are a.xm, b.xm and C.XM: the extension matches in either case, the other formats are
  // left out, and f.xm in the subfolder isn't counted.
  EXPECT_EQ(Form.FileListBox1->Items().size(), 3u);
  EXPECT_TRUE(SelectedNames(*Form.FileListBox1).empty());
  EXPECT_TRUE(Form.StatusBar1->currentMessage().isEmpty());
  EXPECT_TRUE(Shown.empty());
}

TEST_F(OpenOnPathsTest, TheFirstFileSetsTheModeAndAllGivenFilesOfItAreSelected) {
  struct TCase {
    std::vector<const char*> Names;
    const char* Mode;
    std::vector<std::string> Selected;  // in list order
    // The first file given, even where it isn't first in the list: b.xm then a.xm selects both but
    // makes b.xm current.
    const char* Current;
  };
  const TCase Cases[] = {
      {{"d.ase"}, "ASE to XM", {"d.ase"}, "d.ase"},
      {{"b.xm", "a.xm"}, "XM to ASE", {"a.xm", "b.xm"}, "b.xm"},
      {{"C.XM"}, "XM to ASE", {"C.XM"}, "C.XM"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Names.front());
    // Each case starts from the other mode, so the choice is the file's.
    Form.ComboBox1->setCurrentIndex(Form.ComboBox1->currentText() == "XM to ASE" ? 1 : 0);
    std::vector<std::string> Paths;
    for (const char* Name : Case.Names) Paths.push_back(Path(Name));
    OpenOnPaths(Form, Paths);
    EXPECT_EQ(Form.ComboBox1->currentText(), Case.Mode);
    EXPECT_EQ(SelectedNames(*Form.FileListBox1), Case.Selected);
    // Stops the test here on null, since the next line reads through the pointer.
    ASSERT_NE(Form.FileListBox1->currentItem(), nullptr);
    EXPECT_EQ(Form.FileListBox1->currentItem()->text(), Case.Current);
    // The target list follows the mode: the other format, same folder.
    EXPECT_EQ(Form.FileListBox2->Directory(), Meshes().string());
    // The std::string makes this a comparison of text; two const char* would be compared by
    // address.
    EXPECT_EQ(Form.FileListBox2->Mask(), Case.Mode == std::string("XM to ASE") ? "*.ase" : "*.xm");
  }
}

TEST_F(OpenOnPathsTest, RelativePathsAreTakenFromTheCurrentFolder) {
  // From "sub", "../a.xm" is a.xm in the parent, and the folder shown must have no ".." left in
  // it. The fixture's destructor undoes this change too.
  fs::current_path(Meshes() / "sub");
  OpenOnPaths(Form, {"../a.xm"});
  EXPECT_EQ(Form.DirectoryListBox1->Directory(), Meshes().string());
  EXPECT_EQ(SelectedNames(*Form.FileListBox1), std::vector<std::string>{"a.xm"});
}

TEST_F(OpenOnPathsTest, NamesWhatItCannotSelect) {
  OpenOnPaths(Form,
              {Path("a.xm"), Path("d.ase"), Path("sub/f.xm"), Path("missing.xm"), Path("sub")});
  EXPECT_EQ(Form.ComboBox1->currentText(), "XM to ASE");
  EXPECT_EQ(SelectedNames(*Form.FileListBox1), std::vector<std::string>{"a.xm"});
  // The order isn't the one given: sub/f.xm and the folder sub come ahead of d.ase, which has the
  // other format, and missing.xm, which doesn't exist.
  EXPECT_EQ(Form.StatusBar1->currentMessage().toStdString(),
            "Not listed here: " + Path("sub/f.xm") + ", " + Path("sub") + ", " + Path("d.ase") +
                ", " + Path("missing.xm"));
}

TEST_F(OpenOnPathsTest, AFileNoModeListsKeepsTheModeAndSaysSo) {
  OpenOnPaths(Form, {Path("e.txt")});
  EXPECT_EQ(Form.ComboBox1->currentText(), "XM to ASE");
  // The folder still changes to the file's own, though the file can't be listed in it.
  EXPECT_EQ(Form.DirectoryListBox1->Directory(), Meshes().string());
  EXPECT_TRUE(SelectedNames(*Form.FileListBox1).empty());
  EXPECT_EQ(Form.StatusBar1->currentMessage().toStdString(), "Not listed here: " + Path("e.txt"));
}

TEST_F(OpenOnPathsTest, AFolderThatCannotBeReadIsReportedAndTheWindowStaysWhereItWas) {
  const std::string StartFolder = Form.DirectoryListBox1->Directory();
  OpenOnPaths(Form, {Path("gone/a.xm")});
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find("error: Cannot read folder \"" + Path("gone") + "\""), std::string::npos)
      << Shown[0];
  EXPECT_EQ(Form.DirectoryListBox1->Directory(), StartFolder);
  EXPECT_EQ(Form.DirectoryListBox2->Directory(), StartFolder);
}

// A path the system refuses to look into (here a name longer than any
// folder may hold, which even root cannot enter) is reported, not thrown.
TEST_F(OpenOnPathsTest, APathThatCannotBeLookedIntoIsReportedNotThrown) {
  // Path("") ends in a separator, so the 300 letters form one folder name, over the usual limit of
  // 255. Unlike a folder that is merely missing, this makes the throwing filesystem queries raise
  // an error.
  const std::string TooLong = Path("") + std::string(300, 'n') + "/a.xm";
  const std::string StartFolder = Form.DirectoryListBox1->Directory();
  EXPECT_NO_THROW(OpenOnPaths(Form, {TooLong}));
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find("Cannot read folder"), std::string::npos) << Shown[0];
  EXPECT_EQ(Form.DirectoryListBox1->Directory(), StartFolder);
}

TEST_F(OpenOnPathsTest, ConvertSelectedThenConvertsExactlyTheFilesGiven) {
  OpenOnPaths(Form, {Path("b.xm"), Path("C.XM")});
  Form.Button1Click();
  // Comparing the whole vector also shows that no question or error came up on the way.
  EXPECT_EQ(Shown, std::vector<std::string>{"inform: All files converted!"});
  EXPECT_TRUE(fs::exists(Meshes() / "b.ase"));
  EXPECT_TRUE(fs::exists(Meshes() / "C.ase"));
  // a.xm is in the same list but wasn't given, so it must stay unconverted.
  EXPECT_FALSE(fs::exists(Meshes() / "a.ase"));
  EXPECT_NE(ReadBytes(Path("b.ase")).find("*3DSMAX_ASCIIEXPORT"), std::string::npos);
}

}  // namespace
}  // namespace meshferry
