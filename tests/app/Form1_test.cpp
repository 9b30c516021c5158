#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/FileControls.h"
#include "app/FolderListing.h"
#include "app/PreviewWindow.h"
#include "app/TitlePicture.h"
#include "app/Unit1.h"
#include "platform/Error.h"
#include "support/SceneFixtures.h"
#include "support/TempDir.h"
#include "support/Utf16.h"
#include "support/XmBytes.h"

namespace meshferry {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;

std::string Title() { return QGuiApplication::applicationDisplayName().toStdString(); }

// ---- Test doubles ----

struct TShownDialog {
  std::string Kind;  // "confirm", "inform" or "error"
  std::string Caption;
  std::string Text;
  int Progress;  // the bar's position while the dialog was up
  bool operator==(const TShownDialog&) const = default;
};
void PrintTo(const TShownDialog& Shown, std::ostream* Out) {
  *Out << Shown.Kind << " \"" << Shown.Text << "\" at " << Shown.Progress;
}

struct TDialogLog {
  std::vector<TShownDialog> Shown;
  std::deque<TOverwriteAnswer> Answers;  // for the overwrite question, in order; then No
  std::deque<bool> GoOn;                 // for a failed file, in order; then Stop
  std::vector<std::string> Details;      // what each overwrite question set side by side
};

class TFakeDialogs : public TDialogs {
 public:
  TFakeDialogs(TDialogLog& Log, const TProgressBar& Bar) : Log_(Log), Bar_(Bar) {}
  TOverwriteAnswer AskOverwrite(QWidget*, const QString& Caption, const QString& Question,
                                const QString& FileName, const QString& Details) override {
    Record("confirm", Caption, Question + "\n" + FileName);
    Log_.Details.push_back(Details.toStdString());
    if (Log_.Answers.empty()) return TOverwriteAnswer::No;
    const TOverwriteAnswer Answer = Log_.Answers.front();
    Log_.Answers.pop_front();
    return Answer;
  }
  void Inform(QWidget*, const QString& Caption, const QString& Text) override {
    Record("inform", Caption, Text);
  }
  void ShowError(QWidget*, const QString& Caption, const QString& Text) override {
    Record("error", Caption, Text);
  }
  bool AskGoOnAfterFailure(QWidget*, const QString& Caption, const QString& Text) override {
    Record("error", Caption, Text);
    if (Log_.GoOn.empty()) return false;
    const bool GoOn = Log_.GoOn.front();
    Log_.GoOn.pop_front();
    return GoOn;
  }

 private:
  void Record(const char* Kind, const QString& Caption, const QString& Text) {
    Log_.Shown.push_back({Kind, Caption.toStdString(), Text.toStdString(), Bar_.Position()});
  }
  TDialogLog& Log_;
  const TProgressBar& Bar_;
};

// What the recording job saw; jobs are plain functions, so this is shared.
// Jobs run on the run's own thread; the test reads the log after the run.
struct TJobCall {
  std::string SourceFolder, FileName, TargetFolder;
  bool operator==(const TJobCall&) const = default;
};
struct TJobLog {
  std::vector<TJobCall> Calls;
  std::string FailOn;  // the name whose job raises
  std::uint64_t ReportBytes = 0;  // read so far, told before During
  // Called in the job of each file, on the run's thread, before it reports.
  std::function<void(const std::string& Name)> During;
};
TJobLog JobLog;

// Runs Action on the window's thread and waits for it, as a user's action
// taken while the job runs.
void OnWindowThread(const std::function<void()>& Action) {
  QMetaObject::invokeMethod(qApp, Action, Qt::BlockingQueuedConnection);
}

// Reports like a real job and writes <name>.ase into the target folder.
void RecordingJob(const std::string& Source, const std::string& Name, const std::string& Target,
                  TJobHost& Host) {
  JobLog.Calls.push_back({Source, Name, Target});
  if (JobLog.ReportBytes) Host.ReportProgress(JobLog.ReportBytes);
  if (JobLog.During) JobLog.During(Name);
  if (Name == JobLog.FailOn) throw Error(Name + " cannot be converted");
  Host.SetStatusText(Name + " Loaded");
  WriteBytes(JoinPath(Target, Name + ".ase"), "converted");
  Host.RefreshTargetList();
}

// Records what a widget shows each time it is painted (repeats dropped).
class TPaintRecorder : public QObject {
 public:
  TPaintRecorder(QWidget* Widget, std::function<std::string()> Read) : Read_(std::move(Read)) {
    Widget->installEventFilter(this);
  }
  std::vector<std::string> Seen;

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint && (Seen.empty() || Seen.back() != Read_()))
      Seen.push_back(Read_());
    return false;
  }

 private:
  std::function<std::string()> Read_;
};

// Answers each real message box as it comes up, from inside its modal loop,
// with the next key; records what it saw.
class TBoxAnswerer : public QObject {
 public:
  struct TSeen {
    std::string Caption, Text, Details;
    QMessageBox::StandardButtons Buttons;
    bool YesIsDefault;
  };
  explicit TBoxAnswerer(std::vector<Qt::Key> Keys) : Keys_(Keys.begin(), Keys.end()) {
    connect(&Timer_, &QTimer::timeout, this, &TBoxAnswerer::Answer);
    Timer_.start(10);
  }
  std::vector<TSeen> Seen;

 private:
  void Answer() {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box || Box->property("answered").toBool()) return;
    Box->setProperty("answered", true);
    Seen.push_back({Box->windowTitle().toStdString(), Box->text().toStdString(),
                    Box->informativeText().toStdString(), Box->standardButtons(),
                    Box->defaultButton() && Box->defaultButton() == Box->button(QMessageBox::Yes)});
    if (Keys_.empty()) {
      Box->done(QMessageBox::Cancel);  // unexpected box: close it rather than hang
      return;
    }
    const Qt::Key Key = Keys_.front();
    Keys_.pop_front();
    QTest::keyClick(Box, Key);
  }
  std::deque<Qt::Key> Keys_;
  QTimer Timer_;
};

// Typing needs the focus, as a user's typing has it: completion works only
// in a focused line edit.
QLineEdit* FocusedModeText(QComboBox* Box) {
  QApplication::setActiveWindow(Box->window());
  EXPECT_TRUE(QTest::qWaitForWindowActive(Box->window()));
  Box->lineEdit()->setFocus();
  return Box->lineEdit();
}

std::vector<std::string> Names(const TFileListBox* List) {
  std::vector<std::string> Names;
  for (const TBatchItem& Item : List->Items()) Names.push_back(Item.FileName);
  return Names;
}

// An XM file of one plain triangle, for the real jobs.
std::string TriangleXm() {
  return TXmBytes()
      .Header(4, 1, 0x20000002, 16, 3, 3)
      .Plain(0, 0, 0)
      .Plain(1, 0, 0)
      .Plain(0, 1, 0)
      .Indices({0, 1, 2})
      .Bytes();
}

// ---- The fixture: a fresh folder as the process's current folder ----

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : PreviousFolder_(fs::current_path()) {
    fs::current_path(Folder.Path());
    JobLog = TJobLog{};
  }
  ~WindowTest() override {
    Form.reset();
    fs::current_path(PreviousFolder_);
  }

  void MakeFiles(std::initializer_list<const char*> Names) {
    for (const char* Name : Names) WriteBytes(Folder / Name, "x");
  }

  enum class TParts { Fakes, RealJobs, RealDialogsAndJobs };

  // The window as the program shows it, with recording jobs and fake
  // dialogs unless the real ones are asked for.
  TForm1& CreateForm(TParts Parts = TParts::Fakes) {
    Form = std::make_unique<TForm1>();
    // The offscreen platform's screen (800 x 600) is smaller than the
    // design; these tests are about a window placed as designed.
    Form->PlaceOn(QRect(0, 0, 1920, 1080));
    if (Parts != TParts::RealDialogsAndJobs)
      Form->SetDialogs(std::make_unique<TFakeDialogs>(Dialogs, *Form->ProgressBar1));
    if (Parts == TParts::Fakes) Form->SetJobs(TBatchJobs{&RecordingJob, &RecordingJob});
    Form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    return *Form;
  }

  void CtrlClick(TFileListBox* List, int Row) {
    List->setFocus(Qt::MouseFocusReason);  // as a real click does first
    List->doItemsLayout();
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      List->visualItemRect(List->item(Row)).center());
  }

  void OpenFolder(TDirectoryListBox* Tree, const std::string& Name) {
    const auto Found =
        Tree->findItems(QString::fromStdString(Name), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(Found.size(), 1) << Name;
    Tree->setCurrentItem(Found.front());
    QTest::keyClick(Tree, Qt::Key_Return);
  }

  // Returns when the run has ended.
  void ClickConvert() {
    Form->Button1->setFocus(Qt::MouseFocusReason);  // as a real click does first
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
  }

  std::string CurrentFolder() const { return fs::canonical(Folder.Path()).string(); }

  TTempDir Folder;
  TDialogLog Dialogs;
  std::unique_ptr<TForm1> Form;

 private:
  fs::path PreviousFolder_;
};

TEST_F(WindowTest, StartsInTheCurrentFolderInXmToAseMode) {
  MakeFiles({"a.xm", "b.ase", "c.txt"});
  fs::create_directory(Folder / "d.xm");  // a folder, whatever its name
  TForm1& Window = CreateForm();

  EXPECT_EQ(Names(Window.FileListBox1), std::vector<std::string>{"a.xm"});
  EXPECT_EQ(Names(Window.FileListBox2), std::vector<std::string>{"b.ase"});
  EXPECT_EQ(Window.ComboBox1->currentText(), "XM to ASE");
  EXPECT_EQ(Window.ComboBox1->currentIndex(), 0);
  EXPECT_EQ(Window.ProgressBar1->Position(), 0);
  EXPECT_EQ(Window.ProgressBar1->Max(), 100);
  EXPECT_TRUE(Window.StatusBar1->currentMessage().isEmpty());
  for (TDirectoryListBox* Tree : {Window.DirectoryListBox1, Window.DirectoryListBox2}) {
    EXPECT_EQ(Tree->Directory(), CurrentFolder());
    EXPECT_EQ(Tree->currentItem()->child(0)->text(0), "d.xm");
  }
  for (TDriveComboBox* Drives : {Window.DriveComboBox1, Window.DriveComboBox2})
    EXPECT_EQ(static_cast<std::size_t>(Drives->currentIndex()),
              DriveOfFolder(Drives->Drives(), CurrentFolder()));
  EXPECT_EQ(Window.FileListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(Window.FileListBox2->selectionMode(), QAbstractItemView::SingleSelection);
}

// Ways a user reaches "ASE to XM": pick it from the list, or type its first
// letter and let completion do the rest.
struct TModeChoice {
  const char* How;
  std::function<void(QComboBox*)> Choose;
};
void PrintTo(const TModeChoice& Case, std::ostream* Out) { *Out << Case.How; }

class ChooseModeTest : public WindowTest, public ::testing::WithParamInterface<TModeChoice> {};

TEST_P(ChooseModeTest, AseToXmSwapsTheMasks) {
  MakeFiles({"a.xm", "b.ase", "c.txt"});
  TForm1& Window = CreateForm();

  GetParam().Choose(Window.ComboBox1);

  EXPECT_EQ(Window.ComboBox1->currentText(), "ASE to XM");
  EXPECT_EQ(Window.FileListBox1->Mask(), "*.ase");
  EXPECT_EQ(Window.FileListBox2->Mask(), "*.xm");
  EXPECT_EQ(Names(Window.FileListBox1), std::vector<std::string>{"b.ase"});
  EXPECT_EQ(Names(Window.FileListBox2), std::vector<std::string>{"a.xm"});
}

INSTANTIATE_TEST_SUITE_P(Ways, ChooseModeTest,
                         ::testing::Values(TModeChoice{"Pick",
                                                       [](QComboBox* Box) {
                                                         QTest::keyClick(Box, Qt::Key_Down);
                                                       }},
                                           TModeChoice{"Complete",
                                                       [](QComboBox* Box) {
                                                         QLineEdit* Text = FocusedModeText(Box);
                                                         Text->selectAll();
                                                         QTest::keyClicks(Text, "A");
                                                       }}),
                         [](const auto& Info) { return std::string(Info.param.How); });

// The mode box lists every direction in the table's order, the first two as
// they always were; each mode lists the files of its own masks.
TEST_F(WindowTest, ModeBoxListsSixModesEachWithItsMasks) {
  MakeFiles({"a.xm", "b.ase", "c.glb", "d.GLTF", "e.obj", "f.bin", "g.txt"});
  TForm1& Window = CreateForm();
  struct TMode {
    const char* Text;
    std::vector<std::string> Sources, Targets;
  };
  const std::vector<TMode> Modes = {
      {"XM to ASE", {"a.xm"}, {"b.ase"}},          {"ASE to XM", {"b.ase"}, {"a.xm"}},
      {"XM to glTF", {"a.xm"}, {"c.glb", "d.GLTF"}}, {"glTF to XM", {"c.glb", "d.GLTF"}, {"a.xm"}},
      {"XM to OBJ", {"a.xm"}, {"e.obj"}},          {"OBJ to XM", {"e.obj"}, {"a.xm"}},
  };
  ASSERT_EQ(Window.ComboBox1->count(), static_cast<int>(Modes.size()));
  for (int Row = 0; Row < Window.ComboBox1->count(); ++Row) {
    SCOPED_TRACE(Modes[Row].Text);
    EXPECT_EQ(Window.ComboBox1->itemText(Row).toStdString(), Modes[Row].Text);
    if (Row > 0) QTest::keyClick(Window.ComboBox1, Qt::Key_Down);
    EXPECT_EQ(Window.ModeText(), Modes[Row].Text);
    EXPECT_EQ(Names(Window.FileListBox1), Modes[Row].Sources);
    EXPECT_EQ(Names(Window.FileListBox2), Modes[Row].Targets);
  }
}

// Edits of the mode text "ASE to XM" that leave a text naming neither mode;
// the run's button click then takes the focus from the box, which must not
// turn the text into a mode either.
struct TMismatchEdit {
  const char* How;
  std::function<void(QLineEdit*)> Edit;
  const char* Result;
};
void PrintTo(const TMismatchEdit& Case, std::ostream* Out) { *Out << Case.How; }

class MismatchedModeTest : public WindowTest,
                           public ::testing::WithParamInterface<TMismatchEdit> {};

TEST_P(MismatchedModeTest, KeepsMasksRelistsAndConvertsNothing) {
  MakeFiles({"a.xm", "b.ase"});
  TForm1& Window = CreateForm();
  QTest::keyClick(Window.ComboBox1, Qt::Key_Down);  // "ASE to XM"
  MakeFiles({"e.xm", "f.ase"});                     // only a new listing shows these

  QLineEdit* Text = FocusedModeText(Window.ComboBox1);
  QTest::keyClick(Text, Qt::Key_End);
  GetParam().Edit(Text);

  EXPECT_EQ(Window.ModeText(), GetParam().Result);
  CtrlClick(Window.FileListBox1, 0);  // takes the focus from the mode box
  CtrlClick(Window.FileListBox1, 1);

  EXPECT_EQ(Window.ModeText(), GetParam().Result);
  EXPECT_EQ(Window.ComboBox1->count(), static_cast<int>(kDirectionCount)) << "typed texts are not added as items";
  EXPECT_EQ(Window.FileListBox1->Mask(), "*.ase");
  EXPECT_EQ(Window.FileListBox2->Mask(), "*.xm");
  EXPECT_EQ(Names(Window.FileListBox1), (std::vector<std::string>{"b.ase", "f.ase"}));
  EXPECT_EQ(Names(Window.FileListBox2), (std::vector<std::string>{"a.xm", "e.xm"}));

  ClickConvert();
  EXPECT_TRUE(JobLog.Calls.empty());
  // Nothing runs, and the box says why.
  EXPECT_EQ(Dialogs.Shown,
            (std::vector<TShownDialog>{{"inform", Title(),
                                        std::string("The mode \"") + GetParam().Result +
                                            "\" names no conversion: choose one from the mode box's list.",
                                        0}}));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, MismatchedModeTest,
    ::testing::Values(TMismatchEdit{"LastLetterDeletedThenEnter",
                                    [](QLineEdit* T) {
                                      QTest::keyClick(T, Qt::Key_Backspace);
                                      QTest::keyClick(T, Qt::Key_Return);
                                    },
                                    "ASE to X"},
                      TMismatchEdit{"BlankAppendedThenEnter",
                                    [](QLineEdit* T) {
                                      QTest::keyClicks(T, " ");
                                      QTest::keyClick(T, Qt::Key_Return);
                                    },
                                    "ASE to XM "},
                      TMismatchEdit{"LowerCase",
                                    [](QLineEdit* T) {
                                      T->selectAll();
                                      QTest::keyClicks(
                                          T, "xm to ase");  // the other mode's name, in lower case
                                    },
                                    "xm to ase"}),
    [](const auto& Info) { return std::string(Info.param.How); });

TEST_F(WindowTest, RunConvertsSelectedItemsInListOrderShowingEachStep) {
  MakeFiles({"a.xm", "b.xm", "c.xm", "d.xm", "e.xm"});
  fs::create_directory(Folder / "out");
  TForm1& Window = CreateForm();
  OpenFolder(Window.DirectoryListBox2, "out");
  CtrlClick(Window.FileListBox1, 3);  // selected bottom-up; converted top-down
  CtrlClick(Window.FileListBox1, 1);
  TPaintRecorder Progress(Window.ProgressBar1,
                          [&] { return std::to_string(Window.ProgressBar1->Position()); });
  TPaintRecorder Status(Window.StatusBar1,
                        [&] { return Window.StatusBar1->currentMessage().toStdString(); });
  TPaintRecorder Target(Window.FileListBox2->viewport(),
                        [&] { return std::to_string(Window.FileListBox2->count()); });

  ClickConvert();

  const std::string Out = CurrentFolder() + "/out";
  EXPECT_EQ(JobLog.Calls, (std::vector<TJobCall>{{CurrentFolder(), "b.xm", Out},
                                                 {CurrentFolder(), "d.xm", Out}}));
  // The bar is full when the run has ended, and stays so.
  EXPECT_EQ(Dialogs.Shown,
            (std::vector<TShownDialog>{{"inform", Title(), "All files converted!", 5}}));
  EXPECT_EQ(Window.ProgressBar1->Max(), 5);
  EXPECT_EQ(Window.ProgressBar1->Position(), 5);
  EXPECT_EQ(Window.ProgressBar1->value(), Window.ProgressBar1->maximum());
  // Each step painted as it came, in the order the run made it.
  EXPECT_EQ(Progress.Seen, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
  std::erase(Status.Seen, "");  // the bar as it was, painted as the focus moved
  EXPECT_EQ(Status.Seen, (std::vector<std::string>{"b.xm Loaded", "d.xm Loaded"}));
  // (The empty "out" may still have been waiting for its first paint.)
  std::erase(Target.Seen, "0");
  EXPECT_EQ(Target.Seen, (std::vector<std::string>{"1", "2"})) << "the target list grew visibly";
  EXPECT_EQ(Names(Window.FileListBox2), (std::vector<std::string>{"b.xm.ase", "d.xm.ase"}));
}

TEST_F(WindowTest, FailureEndsTheRunAtTheFailingItemAndWindowStaysUsable) {
  MakeFiles({"a.xm", "b.xm", "c.xm", "d.xm", "e.xm"});
  TForm1& Window = CreateForm();
  QTest::keyClick(Window.FileListBox1, Qt::Key_A, Qt::ControlModifier);  // select all
  JobLog.FailOn = "c.xm";

  ClickConvert();

  ASSERT_EQ(JobLog.Calls.size(), 3u);
  EXPECT_EQ(JobLog.Calls.back().FileName, "c.xm");
  EXPECT_EQ(ListFiles(CurrentFolder(), "*.ase"),
            (std::vector<std::string>{"a.xm.ase", "b.xm.ase"}));
  // Stop, the box's default, ends the run there; the status says what
  // failed, not what was saved before.
  EXPECT_EQ(Dialogs.Shown,
            (std::vector<TShownDialog>{{"error", Title(), "c.xm\nc.xm cannot be converted", 2}}));
  EXPECT_EQ(Window.ProgressBar1->Position(), 5);
  EXPECT_EQ(Window.StatusBar1->currentMessage(), "c.xm: c.xm cannot be converted");

  // Pressed again, the button runs afresh from the top, the bar from 0.
  JobLog = TJobLog{};
  Dialogs.Shown.clear();
  TPaintRecorder Progress(Window.ProgressBar1, [&] { return std::to_string(Window.ProgressBar1->Position()); });
  ClickConvert();
  EXPECT_EQ(JobLog.Calls.size(), 5u);
  EXPECT_EQ(Dialogs.Shown,
            (std::vector<TShownDialog>{{"inform", Title(), "All files converted!", 5}}));
  while (!Progress.Seen.empty() && Progress.Seen.front() == "5") Progress.Seen.erase(Progress.Seen.begin());
  ASSERT_FALSE(Progress.Seen.empty());
  EXPECT_EQ(Progress.Seen.front(), "0") << "reset before the run";
  EXPECT_EQ(Window.ProgressBar1->Position(), 5);
}

// The bar moves within a file as its job tells the bytes it has read, and
// stands at its end when the run has ended.
TEST_F(WindowTest, TheBarMovesWithinAFileAndEndsFull) {
  WriteBytes(Folder / "a.xm", std::string(1000, 'x'));
  WriteBytes(Folder / "b.xm", std::string(4000, 'x'));
  TForm1& Window = CreateForm();
  QTest::keyClick(Window.FileListBox1, Qt::Key_A, Qt::ControlModifier);
  JobLog.ReportBytes = 1000;
  std::vector<int> Within;
  JobLog.During = [&](const std::string&) { OnWindowThread([&] { Within.push_back(Window.ProgressBar1->value()); }); };

  ClickConvert();

  EXPECT_EQ(Window.ProgressBar1->maximum(), 2 * 1000);
  // All of a.xm read: as near its end as the bar goes; a quarter of b.xm.
  EXPECT_EQ(Within, (std::vector<int>{999, 1000 + 249}));
  EXPECT_EQ(Window.ProgressBar1->value(), Window.ProgressBar1->maximum());
}

// Skip and Go On: the failed file is passed, the rest converted, and the
// ending says how many of each and which failed.
TEST_F(WindowTest, SkipAndGoOnAfterAFailureConvertsTheRest) {
  MakeFiles({"a.xm", "b.xm", "c.xm", "d.xm", "e.xm"});
  TForm1& Window = CreateForm();
  QTest::keyClick(Window.FileListBox1, Qt::Key_A, Qt::ControlModifier);
  JobLog.FailOn = "c.xm";
  Dialogs.GoOn = {true};
  std::string StatusAfterFailure;
  JobLog.During = [&](const std::string& Name) {
    if (Name == "d.xm") OnWindowThread([&] { StatusAfterFailure = Window.StatusBar1->currentMessage().toStdString(); });
  };

  ClickConvert();

  EXPECT_EQ(JobLog.Calls.size(), 5u);
  EXPECT_EQ(ListFiles(CurrentFolder(), "*.ase"),
            (std::vector<std::string>{"a.xm.ase", "b.xm.ase", "d.xm.ase", "e.xm.ase"}));
  EXPECT_EQ(StatusAfterFailure, "c.xm: c.xm cannot be converted");
  EXPECT_EQ(Dialogs.Shown,
            (std::vector<TShownDialog>{{"error", Title(), "c.xm\nc.xm cannot be converted", 2},
                                       {"inform", Title(), "4 files converted, 1 failed\n\nFailed:\n  c.xm", 5}}));
  EXPECT_EQ(Window.ProgressBar1->Position(), 5);
}

// The failure box names the file, then the line under it, then the message
// word for word; a fault written as it stands goes to the status bar after
// "Saved", as the warning of objects left out does.
TEST_F(WindowTest, TheFailureBoxShowsTheLineUnderTheFileName) {
  WriteBytes(Folder / "a.ase",
             "*GEOMOBJECT {\n*NODE_NAME \"Tri\"\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 2\n"
             "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 0 1 0\n}\n"
             "*MESH_FACE_LIST {\n*MESH_FACE 1: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1\n}\n}\n}\n");
  WriteBytes(Folder / "b.ase",
             "*GEOMOBJECT {\r\n*MESH {\r\n*MESH_NUMVERTEX 1\r\n*MESH_VERTEX_LIST {\r\n"
             "*MESH_VERTEX 0 1 abc 3\r\n}\r\n}\r\n}\r\n");
  TForm1& Window = CreateForm(TParts::RealJobs);
  QTest::keyClick(Window.ComboBox1, Qt::Key_Down);  // "ASE to XM"
  QTest::keyClick(Window.FileListBox1, Qt::Key_A, Qt::ControlModifier);
  TPaintRecorder Status(Window.StatusBar1, [&] { return Window.StatusBar1->currentMessage().toStdString(); });

  ClickConvert();

  std::erase(Status.Seen, "");  // the bar as it was, painted as the focus moved
  EXPECT_EQ(Status.Seen, (std::vector<std::string>{"a.ase Loaded", "a.xm Saved",
                                                   "a.xm Saved - a.ase: 1 of the 2 faces written has no *MESH_FACE "
                                                   "line (the first: face 0) and was written as zeros",
                                                   "b.ase:5: 'abc' is not a valid floating point value"}));
  EXPECT_EQ(
      Dialogs.Shown,
      (std::vector<TShownDialog>{{"error", Title(), "b.ase\nline 5\n'abc' is not a valid floating point value", 1}}));
}

// A scene of several objects: the status bar says "Saved", then, after it,
// which object of how many was written.
TEST_F(WindowTest, SceneOfSeveralObjectsIsSavedWithAWarningAfterTheStatus) {
  WriteBytes(Folder / "yard.ase", testing::AsUtf16(testing::ThreeObjectScene(), true, true));
  TForm1& Window = CreateForm(TParts::RealJobs);
  QTest::keyClick(Window.ComboBox1, Qt::Key_Down);  // "ASE to XM"
  QTest::keyClick(Window.FileListBox1, Qt::Key_A, Qt::ControlModifier);
  TPaintRecorder Status(Window.StatusBar1,
                        [&] { return Window.StatusBar1->currentMessage().toStdString(); });

  ClickConvert();

  std::erase(Status.Seen, "");  // the bar as it was, painted as the focus moved
  EXPECT_EQ(
      Status.Seen,
      (std::vector<std::string>{
          "yard.ase Loaded", "yard.xm Saved",
          "yard.xm Saved - yard.ase: the scene has 3 geometry objects; only geometry object 0 "
          "\"Floor\" was written"}));
  EXPECT_EQ(ReadBytes(Folder / "yard.xm").size(), 78u);
  EXPECT_EQ(Dialogs.Shown,
            (std::vector<TShownDialog>{{"inform", Title(), "All files converted!", 1}}));
  // The whole warning, however narrow the bar.
  EXPECT_EQ(Window.StatusBar1->toolTip(), Window.StatusBar1->currentMessage());
}

// One choice of objects for the whole run, passed to the jobs as the
// command line's --object and --merge are: nothing is left out, so no
// warning follows "Saved".
TEST_F(WindowTest, TheWindowsChoiceOfObjectsReachesTheJobs) {
  WriteBytes(Folder / "yard.ase", testing::AsUtf16(testing::ThreeObjectScene(), true, true));
  TForm1& Window = CreateForm(TParts::RealJobs);
  QTest::keyClick(Window.ComboBox1, Qt::Key_Down);  // "ASE to XM"
  QTest::keyClick(Window.FileListBox1, Qt::Key_A, Qt::ControlModifier);
  // Chosen from the button's menu: first, by name or number, all merged.
  ASSERT_NE(Window.ObjectButton->menu(), nullptr);
  ASSERT_EQ(Window.ObjectButton->menu()->actions().size(), 3);
  EXPECT_TRUE(Window.ObjectButton->menu()->actions()[0]->isChecked()) << "the first object by default";
  Window.ObjectButton->menu()->actions()[2]->trigger();
  EXPECT_EQ(Window.ObjectChoice().Kind, TObjectChoice::TKind::Merge);
  EXPECT_TRUE(Window.ObjectButton->menu()->actions()[2]->isChecked());
  EXPECT_EQ(Window.ObjectButton->toolTip(), "Objects of a scene: all objects merged");
  // The preview shows what the run would write.
  const TPreviewWindow* Preview = Window.OpenPreview(Window.FileListBox1, 0);
  ASSERT_NE(Preview, nullptr);
  EXPECT_EQ(Preview->Objects->text().toStdString(), "Objects (the run writes all objects, merged):");

  ClickConvert();

  EXPECT_EQ(Window.StatusBar1->currentMessage(), "yard.xm Saved");
  EXPECT_GT(ReadBytes(Folder / "yard.xm").size(), 78u) << "more than the first object's triangle";
  EXPECT_EQ(Dialogs.Shown, (std::vector<TShownDialog>{{"inform", Title(), "All files converted!", 1}}));
}

// The ending box of each kind of run, in the one box: "All files
// converted!" only for a run that converted every selected file.
struct TEndingCase {
  const char* How;
  std::vector<const char*> Files;      // in the folder; the .xm ones are listed
  std::vector<int> Selected;           // rows of the source list
  std::vector<const char*> Targets;    // there already, so the run asks
  std::function<void(TForm1&)> Before;  // a change made before the run
  std::string Ending;
  std::size_t AseFilesAfter;  // in the folder when the run has ended
};
void PrintTo(const TEndingCase& Case, std::ostream* Out) { *Out << Case.How; }

class EndingTest : public WindowTest, public ::testing::WithParamInterface<TEndingCase> {};

TEST_P(EndingTest, TheBoxSaysWhatTheRunDid) {
  for (const char* Name : GetParam().Files) WriteBytes(Folder / Name, TriangleXm());
  for (const char* Name : GetParam().Targets) WriteBytes(Folder / Name, "old");
  TForm1& Window = CreateForm(TParts::RealJobs);
  for (int Row : GetParam().Selected) CtrlClick(Window.FileListBox1, Row);
  if (GetParam().Before) GetParam().Before(Window);
  Dialogs.Shown.clear();
  Dialogs.GoOn = {true};  // past a failed file

  ClickConvert();

  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_EQ(Dialogs.Shown.back().Kind, "inform");
  EXPECT_EQ(Dialogs.Shown.back().Caption, Title());
  EXPECT_EQ(Dialogs.Shown.back().Text, GetParam().Ending);
  EXPECT_EQ(ListFiles(CurrentFolder(), "*.ase").size(), GetParam().AseFilesAfter);
  // Qt shows a busy bar when minimum and maximum are equal.
  EXPECT_LT(Window.ProgressBar1->minimum(), Window.ProgressBar1->maximum());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EndingTest,
    ::testing::Values(
        TEndingCase{"AllConverted", {"a.xm", "b.xm"}, {0, 1}, {}, nullptr, "All files converted!", 2},
        TEndingCase{"SomeSkipped", {"a.xm", "b.xm"}, {0, 1}, {"a.ase"}, nullptr, "1 file converted, 1 skipped", 2},
        TEndingCase{"OneFailed",
                    {"a.xm", "b.xm", "c.xm"},
                    {0, 1, 2},
                    {},
                    [](TForm1&) { WriteBytes("b.xm", "broken"); },
                    "2 files converted, 1 failed\n\nFailed:\n  b.xm",
                    2},
        TEndingCase{"NothingSelected", {"a.xm", "b.xm"}, {}, {}, nullptr, "No files selected", 0},
        TEndingCase{"EmptyList", {}, {}, {}, nullptr, "No XM files found", 0},
        TEndingCase{"ModeNamesNoDirection",
                    {"a.xm"},
                    {0},
                    {},
                    [](TForm1& W) { W.ComboBox1->setEditText("foo"); },
                    "The mode \"foo\" names no conversion: choose one from the mode box's list.",
                    0}),
    [](const auto& Info) { return std::string(Info.param.How); });

TEST_F(WindowTest, RunKeepsWindowPaintedAndIgnoresItsInput) {
  MakeFiles({"a.xm", "b.xm", "c.xm"});
  TForm1& Window = CreateForm();
  CtrlClick(Window.FileListBox1, 0);
  CtrlClick(Window.FileListBox1, 2);
  std::atomic<int> Paints = 0;
  TPaintRecorder Picture(Window.Image1, [&] { return std::to_string(++Paints); });
  std::vector<bool> PaintedDuringJob;
  JobLog.During = [&](const std::string& Name) {
    // As a window moved away from ours: a part of it wants painting again,
    // and a user clicks and types meanwhile.
    const int Before = Paints;
    OnWindowThread([&] {
      Window.Image1->update();
      QTest::keyClick(Window.ComboBox1, Qt::Key_Down);
      QTest::keyClick(Window.FileListBox1, Qt::Key_A, Qt::ControlModifier);
      QTest::mouseClick(Window.FileListBox1->viewport(), Qt::LeftButton, {},
                        Window.FileListBox1->visualItemRect(Window.FileListBox1->item(1)).center());
    });
    bool Painted = false;
    for (int Wait = 0; Wait < 500 && !Painted; ++Wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Painted = Paints > Before;
    }
    PaintedDuringJob.push_back(Painted);
    (void)Name;
  };

  ClickConvert();

  EXPECT_EQ(PaintedDuringJob, (std::vector<bool>{true, true}));
  EXPECT_EQ(Window.ModeText(), "XM to ASE");
  const std::vector<TBatchItem> Items = Window.FileListBox1->Items();
  EXPECT_TRUE(Items[0].Selected && !Items[1].Selected && Items[2].Selected);
  ASSERT_EQ(JobLog.Calls.size(), 2u);
  EXPECT_EQ(Dialogs.Shown,
            (std::vector<TShownDialog>{{"inform", Title(), "All files converted!", 3}}));
}

// The window's side of the batch run, logged as each call reaches it.
struct TCallLog {
  std::vector<std::string> Calls;
  void Add(const std::string& Call) { Calls.push_back(Call); }
};

class TCallLogForm : public TForm1 {
 public:
  explicit TCallLogForm(TCallLog& Log) : Log_(Log) {}
  std::vector<TBatchItem> SourceItems() override {
    Log_.Add("items");
    return TForm1::SourceItems();
  }
  std::string ModeText() override {
    Log_.Add("mode");
    return TForm1::ModeText();
  }
  std::string SourceFolder() override {
    Log_.Add("source folder");
    return TForm1::SourceFolder();
  }
  std::string TargetFolder() override {
    Log_.Add("target folder");
    return TForm1::TargetFolder();
  }
  void SetProgressMax(int Max) override {
    Log_.Add("max " + std::to_string(Max));
    TForm1::SetProgressMax(Max);
  }
  void SetProgressPosition(int Position) override {
    Log_.Add("position " + std::to_string(Position));
    TForm1::SetProgressPosition(Position);
  }
  void ShowClosingMessage(const std::string& Text) override {
    Log_.Add("closing " + Text);
    TForm1::ShowClosingMessage(Text);
  }
  void SetStatusText(const std::string& Text) override {
    Log_.Add("status " + Text);
    TForm1::SetStatusText(Text);
  }
  void RefreshTargetList() override {
    Log_.Add("refresh");
    TForm1::RefreshTargetList();
  }
  TOverwriteReply AnswerOverwrite(const std::string& Path) override {
    Log_.Add("confirm " + fs::path(Path).filename().string());
    return TForm1::AnswerOverwrite(Path);
  }

 private:
  TCallLog& Log_;
};

// The same run on the run's own thread, as the reference for the order.
class TCallLogHost : public TBatchHost {
 public:
  TCallLogHost(TCallLog& Log, std::vector<TBatchItem> Items, std::string Folder)
      : Log_(Log), Items_(std::move(Items)), Folder_(std::move(Folder)) {}
  std::vector<TBatchItem> SourceItems() override {
    Log_.Add("items");
    return Items_;
  }
  std::string ModeText() override {
    Log_.Add("mode");
    return kModeXmToAse;
  }
  std::string SourceFolder() override {
    Log_.Add("source folder");
    return Folder_;
  }
  std::string TargetFolder() override {
    Log_.Add("target folder");
    return Folder_;
  }
  void SetProgressMax(int Max) override { Log_.Add("max " + std::to_string(Max)); }
  void SetProgressPosition(int Position) override {
    Log_.Add("position " + std::to_string(Position));
  }
  void ShowClosingMessage(const std::string& Text) override { Log_.Add("closing " + Text); }
  void SetStatusText(const std::string& Text) override { Log_.Add("status " + Text); }
  void RefreshTargetList() override { Log_.Add("refresh"); }
  bool ConfirmOverwrite(const std::string& Path) override {
    Log_.Add("confirm " + fs::path(Path).filename().string());
    return true;
  }

 private:
  TCallLog& Log_;
  std::vector<TBatchItem> Items_;
  std::string Folder_;
};

TEST_F(WindowTest, HostCallsReachTheWindowInTheOrderOfARunOnItsOwnThread) {
  TTempDir Reference;
  for (const std::string& In : {Folder.Path(), Reference.Path()}) {
    for (const char* Name : {"a.xm", "b.xm", "c.xm", "d.xm"})
      WriteBytes(In + "/" + Name, TriangleXm());
    WriteBytes(In + "/b.ase", "old");
  }
  TCallLog Seen;
  auto Window = std::make_unique<TCallLogForm>(Seen);
  Window->SetDialogs(std::make_unique<TFakeDialogs>(Dialogs, *Window->ProgressBar1));
  Dialogs.Answers = {TOverwriteAnswer::Yes};
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  for (int Row : {0, 1, 3}) {
    Window->FileListBox1->doItemsLayout();
    QTest::mouseClick(
        Window->FileListBox1->viewport(), Qt::LeftButton, Qt::ControlModifier,
        Window->FileListBox1->visualItemRect(Window->FileListBox1->item(Row)).center());
  }
  const std::vector<TBatchItem> Items = Window->FileListBox1->Items();
  Seen.Calls.clear();

  Window->Button1Click();

  TCallLog Expected;
  TCallLogHost Host(Expected, Items, Reference.Path());
  RunBatch(Host);
  EXPECT_EQ(Seen.Calls, Expected.Calls);
  EXPECT_NE(std::find(Seen.Calls.begin(), Seen.Calls.end(), "confirm b.ase"), Seen.Calls.end());
  EXPECT_EQ(ListFiles(CurrentFolder(), "*.ase"), ListFiles(Reference.Path(), "*.ase"));
}

// Ways of stopping a run while it converts its second of four files.
struct TStopCase {
  const char* How;
  std::function<void(TForm1&)> Stop;
  bool WindowStaysOpen;
};
void PrintTo(const TStopCase& Case, std::ostream* Out) { *Out << Case.How; }

class StopTest : public WindowTest, public ::testing::WithParamInterface<TStopCase> {};

TEST_P(StopTest, StopsAfterTheCurrentFileWhichIsWrittenWhole) {
  MakeFiles({"a.xm", "b.xm", "c.xm", "d.xm", "e.xm"});
  TForm1& Window = CreateForm();
  for (int Row : {0, 1, 3, 4}) CtrlClick(Window.FileListBox1, Row);
  bool ConvertEnabled = true, StopEnabled = false;
  JobLog.During = [&](const std::string& Name) {
    if (Name != "b.xm") return;
    OnWindowThread([&] {
      ConvertEnabled = Window.Button1->isEnabled();
      StopEnabled = Window.StopButton->isEnabled();
      GetParam().Stop(Window);
    });
  };

  EXPECT_FALSE(Window.StopButton->isEnabled());
  ClickConvert();

  EXPECT_FALSE(ConvertEnabled) << "Convert looks disabled during a run";
  EXPECT_TRUE(StopEnabled);
  EXPECT_TRUE(Window.Button1->isEnabled());
  EXPECT_FALSE(Window.StopButton->isEnabled());
  EXPECT_EQ(ListFiles(CurrentFolder(), "*.ase"),
            (std::vector<std::string>{"a.xm.ase", "b.xm.ase"}));
  EXPECT_EQ(ReadBytes(Folder / "b.xm.ase"), "converted");
  EXPECT_EQ(JobLog.Calls.size(), 2u);
  EXPECT_TRUE(Dialogs.Shown.empty()) << "a stopped run does not claim all files converted";
  EXPECT_EQ(Window.StatusBar1->currentMessage(),
            "Run stopped: d.xm and the files after it were not converted.");
  EXPECT_EQ(Window.isVisible(), GetParam().WindowStaysOpen);
  EXPECT_FALSE(Window.Running());

  if (!GetParam().WindowStaysOpen) return;
  JobLog = TJobLog{};
  ClickConvert();  // the stop was for that run only
  EXPECT_EQ(JobLog.Calls.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StopTest,
    ::testing::Values(TStopCase{"Escape",
                                [](TForm1& W) { QTest::keyClick(W.FileListBox1, Qt::Key_Escape); },
                                true},
                      TStopCase{"StopButton",
                                [](TForm1& W) { QTest::mouseClick(W.StopButton, Qt::LeftButton); },
                                true},
                      TStopCase{"CloseButton", [](TForm1& W) { W.close(); }, false}),
    [](const auto& Info) { return std::string(Info.param.How); });

// Answers to the overwrite question over three files whose targets exist.
struct TOverwriteAllCase {
  const char* How;
  std::vector<TOverwriteAnswer> Answers;
  std::vector<std::string> Asked;  // the files named by the questions
  std::vector<bool> Overwritten;   // per file
};
void PrintTo(const TOverwriteAllCase& Case, std::ostream* Out) { *Out << Case.How; }

class OverwriteAllTest : public WindowTest,
                         public ::testing::WithParamInterface<TOverwriteAllCase> {};

TEST_P(OverwriteAllTest, AnswerForAllHoldsForTheRestOfTheRun) {
  const std::string Mesh = TriangleXm();
  const std::vector<std::string> Stems{"a", "b", "c"};
  for (const std::string& Stem : Stems) {
    WriteBytes(Folder / (Stem + ".xm"), Mesh);
    WriteBytes(Folder / (Stem + ".ase"), "old");
  }
  TForm1& Window = CreateForm(TParts::RealJobs);
  QTest::keyClick(Window.FileListBox1, Qt::Key_A, Qt::ControlModifier);
  Dialogs.Answers.assign(GetParam().Answers.begin(), GetParam().Answers.end());

  ClickConvert();

  std::vector<std::string> Asked;
  for (const TShownDialog& Shown : Dialogs.Shown)
    if (Shown.Kind == "confirm") Asked.push_back(Shown.Text.substr(Shown.Text.find('\n') + 1));
  EXPECT_EQ(Asked, GetParam().Asked);
  // Each question sets the file there beside the source of the new one.
  for (const std::string& Details : Dialogs.Details) {
    EXPECT_EQ(Details.rfind("There now: 3 bytes, modified ", 0), 0u) << Details;
    EXPECT_NE(Details.find("\nNew, from "), std::string::npos) << Details;
  }
  if (GetParam().Answers.back() == TOverwriteAnswer::Cancel) {
    EXPECT_EQ(Window.StatusBar1->currentMessage(), "Run stopped: b.xm and the files after it were not converted.");
    EXPECT_TRUE(std::none_of(Dialogs.Shown.begin(), Dialogs.Shown.end(),
                             [](const TShownDialog& Shown) { return Shown.Kind == "inform"; }));
  }
  for (std::size_t I = 0; I < Stems.size(); ++I)
    EXPECT_EQ(ReadBytes(Folder / (Stems[I] + ".ase")) != "old", GetParam().Overwritten[I])
        << Stems[I];

  // The next run asks afresh.
  Dialogs.Shown.clear();
  ClickConvert();
  EXPECT_EQ(Dialogs.Shown.front().Kind, "confirm");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OverwriteAllTest,
    ::testing::Values(
        TOverwriteAllCase{"YesToAll", {TOverwriteAnswer::YesToAll}, {"a.ase"}, {true, true, true}},
        TOverwriteAllCase{"NoToAllAfterYes",
                          {TOverwriteAnswer::Yes, TOverwriteAnswer::NoToAll},
                          {"a.ase", "b.ase"},
                          {true, false, false}},
        TOverwriteAllCase{"EachOnItsOwn",
                          {TOverwriteAnswer::No, TOverwriteAnswer::Yes, TOverwriteAnswer::No},
                          {"a.ase", "b.ase", "c.ase"},
                          {false, true, false}},
        // Cancel keeps the file and ends the run there.
        TOverwriteAllCase{"CancelAfterYes",
                          {TOverwriteAnswer::Yes, TOverwriteAnswer::Cancel},
                          {"a.ase", "b.ase"},
                          {true, false, false}}),
    [](const auto& Info) { return std::string(Info.param.How); });

// A shown folder moved away: whether the watcher notices first or the mode
// changes first, both lists are emptied, the user is told once, and a run
// converts nothing.
struct TStaleCase {
  const char* How;
  std::function<void(TForm1&)> Then;
};
void PrintTo(const TStaleCase& Case, std::ostream* Out) { *Out << Case.How; }

class StaleListTest : public WindowTest, public ::testing::WithParamInterface<TStaleCase> {};

TEST_P(StaleListTest, FolderGoneEmptiesItsListsAndARunConvertsNothing) {
  fs::create_directory(Folder / "sub");
  WriteBytes(Folder / "sub/a.xm", "x");
  WriteBytes(Folder / "sub/b.ase", "x");
  TForm1& Window = CreateForm();
  OpenFolder(Window.DirectoryListBox1, "sub");
  OpenFolder(Window.DirectoryListBox2, "sub");
  CtrlClick(Window.FileListBox1, 0);
  fs::rename(Folder / "sub", Folder / "elsewhere");

  GetParam().Then(Window);
  QTest::qWait(300);  // whatever else the watcher has to say

  EXPECT_TRUE(Window.FileListBox1->Items().empty());
  EXPECT_TRUE(Window.FileListBox2->Items().empty());
  EXPECT_EQ(
      Dialogs.Shown,
      (std::vector<TShownDialog>{
          {"error", Title(),
           "Cannot read folder \"" + CurrentFolder() + "/sub\". No such file or directory", 0}}));
  // The folder gone leaves the trees for the one above it, whose list says
  // why it is empty.
  for (int Wait = 0; Wait < 300 && Window.SourceFolder() != CurrentFolder(); ++Wait) QTest::qWait(10);
  EXPECT_EQ(Window.SourceFolder(), CurrentFolder());
  EXPECT_EQ(Window.TargetFolder(), CurrentFolder());
  EXPECT_TRUE(Window.DirectoryListBox1->findItems("sub", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
  EXPECT_EQ(Window.FileListBox1->EmptyText().toStdString(), "No " + Window.FileListBox1->Mask() + " files in this folder");
  Dialogs.Shown.clear();
  ClickConvert();
  EXPECT_TRUE(JobLog.Calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, StaleListTest,
                         ::testing::Values(TStaleCase{"WatcherNotices",
                                                      [](TForm1& W) {
                                                        for (int Wait = 0;
                                                             Wait < 500 &&
                                                             W.FileListBox1->count() > 0;
                                                             ++Wait)
                                                          QTest::qWait(10);
                                                      }},
                                           TStaleCase{"ModeChanged",
                                                      [](TForm1& W) {
                                                        QTest::keyClick(W.ComboBox1, Qt::Key_Down);
                                                        EXPECT_EQ(W.FileListBox1->Mask(), "*.ase");
                                                        EXPECT_EQ(W.FileListBox2->Mask(), "*.xm");
                                                      }}),
                         [](const auto& Info) { return std::string(Info.param.How); });

TEST_F(WindowTest, ListsFollowTheDiskAndF5ListsBothSidesAnew) {
  MakeFiles({"a.xm", "b.ase"});
  TForm1& Window = CreateForm();
  CtrlClick(Window.FileListBox1, 0);

  MakeFiles({"c.xm", "d.ase"});  // written by another program
  fs::remove(Folder / "b.ase");
  for (int Wait = 0; Wait < 500 && Window.FileListBox1->count() < 2; ++Wait) QTest::qWait(10);
  QTest::qWait(100);

  EXPECT_EQ(Names(Window.FileListBox1), (std::vector<std::string>{"a.xm", "c.xm"}));
  EXPECT_EQ(Names(Window.FileListBox2), std::vector<std::string>{"d.ase"});
  EXPECT_TRUE(Window.FileListBox1->Items()[0].Selected) << "the selection stays";

  // F5 acts at once, before the watcher's word has come.
  MakeFiles({"e.xm", "f.ase"});
  QTest::keyClick(&Window, Qt::Key_F5);
  EXPECT_EQ(Names(Window.FileListBox1), (std::vector<std::string>{"a.xm", "c.xm", "e.xm"}));
  EXPECT_EQ(Names(Window.FileListBox2), (std::vector<std::string>{"d.ase", "f.ase"}));
  EXPECT_TRUE(Dialogs.Shown.empty());
}

// The overwrite question through the window's own message boxes, answered
// with the keys a user would press, on a real conversion.
struct TOverwriteKey {
  const char* How;
  Qt::Key Key;
  bool Overwritten;
};
void PrintTo(const TOverwriteKey& Case, std::ostream* Out) { *Out << Case.How; }

class OverwriteTest : public WindowTest, public ::testing::WithParamInterface<TOverwriteKey> {};

TEST_P(OverwriteTest, QuestionWithYesDefaultAndEscapeForNo) {
  WriteBytes(Folder / "box.xm", TriangleXm());
  WriteBytes(Folder / "box.ase", "old");
  TForm1& Window = CreateForm(TParts::RealDialogsAndJobs);
  CtrlClick(Window.FileListBox1, 0);
  TBoxAnswerer Answerer({GetParam().Key, Qt::Key_Return});

  QTest::mouseClick(Window.Button1, Qt::LeftButton);

  ASSERT_EQ(Answerer.Seen.size(), 2u);
  EXPECT_EQ(Answerer.Seen[0].Text, "File Already exists! do you wish to overwrite it?\nbox.ase");
  EXPECT_EQ(Answerer.Seen[0].Buttons, QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No |
                                         QMessageBox::NoToAll | QMessageBox::Cancel);
  EXPECT_EQ(Answerer.Seen[0].Details.rfind("There now: 3 bytes", 0), 0u) << Answerer.Seen[0].Details;
  EXPECT_TRUE(Answerer.Seen[0].YesIsDefault);
  EXPECT_EQ(Answerer.Seen[1].Caption, Title());
  // A file kept by a No is no file converted, and the closing box says so.
  EXPECT_EQ(Answerer.Seen[1].Text, GetParam().Overwritten ? "All files converted!" : "0 files converted, 1 skipped");
  EXPECT_EQ(Answerer.Seen[1].Buttons, QMessageBox::Ok);
  const std::string Written = ReadBytes(Folder / "box.ase");
  if (GetParam().Overwritten)
    EXPECT_EQ(Written.substr(0, 21), "*3DSMAX_ASCIIEXPORT\t2");
  else
    EXPECT_EQ(Written, "old");
  EXPECT_EQ(Names(Window.FileListBox2), std::vector<std::string>{"box.ase"});
}

INSTANTIATE_TEST_SUITE_P(Answers, OverwriteTest,
                         ::testing::Values(TOverwriteKey{"EnterTakesYes", Qt::Key_Return, true},
                                           TOverwriteKey{"EscapeAnswersNo", Qt::Key_Escape, false}),
                         [](const auto& Info) { return std::string(Info.param.How); });

// The failure box through the window's own message boxes: Enter and Escape
// both stop, the default; the keys of Skip and Go On go on.
struct TFailureKey {
  const char* How;
  Qt::Key Key;
  bool GoesOn;
};
void PrintTo(const TFailureKey& Case, std::ostream* Out) { *Out << Case.How; }

class FailureBoxTest : public WindowTest, public ::testing::WithParamInterface<TFailureKey> {};

TEST_P(FailureBoxTest, StopIsTheDefaultAndSkipGoesOn) {
  WriteBytes(Folder / "a.xm", "broken");
  WriteBytes(Folder / "b.xm", TriangleXm());
  TForm1& Window = CreateForm(TParts::RealDialogsAndJobs);
  QTest::keyClick(Window.FileListBox1, Qt::Key_A, Qt::ControlModifier);
  TBoxAnswerer Answerer({GetParam().Key, Qt::Key_Return});

  QTest::mouseClick(Window.Button1, Qt::LeftButton);

  ASSERT_GE(Answerer.Seen.size(), 1u);
  EXPECT_EQ(Answerer.Seen[0].Text.rfind("a.xm\n", 0), 0u) << Answerer.Seen[0].Text;
  const bool WentOn = GetParam().GoesOn;
  EXPECT_EQ(fs::exists(Folder / "b.ase"), WentOn);
  ASSERT_EQ(Answerer.Seen.size(), WentOn ? 2u : 1u);
  if (WentOn) {
    EXPECT_EQ(Answerer.Seen[1].Text, "1 file converted, 1 failed\n\nFailed:\n  a.xm");
  }
  EXPECT_EQ(Window.StatusBar1->currentMessage().toStdString().rfind("a.xm: ", 0), WentOn ? std::string::npos : 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, FailureBoxTest,
                         ::testing::Values(TFailureKey{"EnterStops", Qt::Key_Return, false},
                                           TFailureKey{"EscapeStops", Qt::Key_Escape, false},
                                           TFailureKey{"SkipGoesOn", Qt::Key_S, true}),
                         [](const auto& Info) { return std::string(Info.param.How); });

// At the design's size every component stands where the design puts it;
// larger, the trees and lists take the room and the middle column keeps its
// size between the halves; smaller, the lists end above the status bar.
TEST_F(WindowTest, ComponentsStandAtTheDesignSizeAndListsGrowWithTheWindow) {
  TForm1& Window = CreateForm();
  const std::pair<const char*, QRect> Places[] = {
      {"Image1", {176, 8, 209, 105}},         {"Bevel1", {176, 8, 209, 105}},
      {"DriveComboBox1", {8, 8, 161, 19}},    {"DirectoryListBox1", {8, 32, 161, 161}},
      {"FileListBox1", {8, 200, 273, 481}},   {"ComboBox1", {208, 120, 153, 21}},
      {"Button1", {224, 144, 121, 25}},       {"ProgressBar1", {176, 176, 209, 17}},
      {"DriveComboBox2", {392, 8, 161, 19}},  {"DirectoryListBox2", {392, 32, 161, 161}},
      {"FileListBox2", {280, 200, 273, 481}}, {"StatusBar1", {0, 682, 560, 22}},
  };
  const auto Place = [&](const char* Name) {
    const auto* Component = Window.findChild<QWidget*>(Name);
    EXPECT_NE(Component, nullptr) << Name;
    return Component ? Component->geometry() : QRect();
  };
  EXPECT_EQ(Window.size(), QSize(560, 704));
  for (const auto& [Name, Design] : Places) EXPECT_EQ(Place(Name), Design) << Name;
  // What was added stands clear of the design's components.
  for (const char* Added : {"StopButton", "ObjectButton"})
    for (const auto& [Name, Design] : Places)
      if (std::string(Name) != "Image1" && std::string(Name) != "Bevel1") {
        EXPECT_FALSE(Place(Added).intersects(Design)) << Added << " over " << Name;
      }

  const QSize Larger(1200, 1000);
  Window.resize(Larger);
  for (int Wait = 0; Wait < 100 && Window.size() != Larger; ++Wait) QTest::qWait(10);
  ASSERT_EQ(Window.size(), Larger);
  const QRect Left = Place("FileListBox1"), Right = Place("FileListBox2");
  EXPECT_EQ(Left.width() + Right.width(), 273 * 2 + 640);
  EXPECT_EQ(Left.right(), Right.left()) << "the lists still share their border column";
  EXPECT_EQ(Right.right(), 1200 - 8);
  EXPECT_EQ(Left.bottom(), 1000 - 22 - 2) << "one row clear of the status bar";
  EXPECT_GT(Left.height(), 481);
  EXPECT_GT(Place("DirectoryListBox1").height(), 161);
  EXPECT_EQ(Place("DirectoryListBox2").right(), 1200 - 8);
  EXPECT_EQ(Place("Button1").size(), QSize(121, 25));
  EXPECT_EQ(Place("Button1").left() - Place("DirectoryListBox1").right(), 224 - 168) << "beside the source half";
  EXPECT_EQ(Place("DirectoryListBox2").left() - Place("Button1").right(), 392 - 344);
  EXPECT_EQ(Place("StatusBar1"), QRect(0, 1000 - 22, 1200, 22));

  // Dragged, the handle between the lists takes the lists' border with it.
  auto* Handle = Window.findChild<QWidget*>("SplitHandle");
  ASSERT_NE(Handle, nullptr);
  EXPECT_TRUE(Handle->isVisible());
  const QPoint To = Window.mapToGlobal(QPoint(800, 600));
  QMouseEvent Drag(QEvent::MouseMove, Handle->mapFromGlobal(To), To, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Handle, &Drag);
  EXPECT_EQ(Place("FileListBox1").right(), 800);
  EXPECT_EQ(Place("FileListBox2").right(), 1200 - 8);
  // The handle between the lists gives the source half more of the room.
  Window.SetSplit(0.75);
  EXPECT_EQ(Place("FileListBox1").width(), 273 + 480);
  EXPECT_EQ(Place("FileListBox2").width(), 273 + 160);
  EXPECT_EQ(Place("FileListBox1").right(), Place("FileListBox2").left());

  const QSize Smaller(520, 640);
  Window.resize(Smaller);
  for (int Wait = 0; Wait < 100 && Window.size() != Smaller; ++Wait) QTest::qWait(10);
  ASSERT_EQ(Window.size(), Smaller);
  EXPECT_EQ(Place("StatusBar1"), QRect(0, 640 - 22, 520, 22));
  EXPECT_EQ(Place("FileListBox1"), QRect(8, 200, 273, 417));
  EXPECT_EQ(Place("FileListBox2"), QRect(280, 200, 273, 417));
  EXPECT_EQ(Place("Button1"), QRect(224, 144, 121, 25));

  EXPECT_EQ(Window.windowTitle().toStdString(), kApplicationTitle);
  // The desktop's font, the caption with its mnemonic.
  EXPECT_EQ(Window.font(), QApplication::font());
  EXPECT_TRUE(Window.Button1->font().bold());
  EXPECT_FALSE(Window.FileListBox1->font().bold());
  EXPECT_EQ(Window.Button1->text(), "&Convert Selected");
  EXPECT_EQ(Window.Image1->Picture().size(), QSize(kTitlePictureWidth, kTitlePictureHeight));
  EXPECT_EQ(Window.Image1->Picture().depth(), 24);
  // Every control has a name for a screen reader.
  for (QWidget* Control : Window.findChildren<QWidget*>())
    if (Control->focusPolicy() != Qt::NoFocus && Control->isVisibleTo(&Window) && Control->parentWidget() == &Window) {
      EXPECT_FALSE(Control->accessibleName().isEmpty()) << Control->objectName().toStdString();
    }
  EXPECT_EQ(Window.FileListBox1->Header()->model()->headerData(0, Qt::Horizontal).toString(), "Source");
  EXPECT_EQ(Window.FileListBox2->Header()->model()->headerData(0, Qt::Horizontal).toString(), "Target");
}

// Alt+C presses "Convert Selected".
TEST_F(WindowTest, AltCConverts) {
  MakeFiles({"a.xm"});
  TForm1& Window = CreateForm();
  QApplication::setActiveWindow(&Window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  CtrlClick(Window.FileListBox1, 0);
  QTest::keyClick(Window.FileListBox1, Qt::Key_C, Qt::AltModifier);
  // A mnemonic presses the button as a click does, after a moment.
  for (int Wait = 0; Wait < 300 && Dialogs.Shown.empty(); ++Wait) QTest::qWait(10);
  EXPECT_EQ(JobLog.Calls.size(), 1u);
  EXPECT_EQ(Dialogs.Shown, (std::vector<TShownDialog>{{"inform", Title(), "All files converted!", 1}}));
}

// The folders, the mode, the size and the share of the halves of one
// window are where the next one starts.
TEST_F(WindowTest, SettingsAreRememberedAcrossTwoWindows) {
  fs::create_directories(Folder / "in");
  fs::create_directories(Folder / "out");
  MakeFiles({"in/a.ase", "out/b.xm"});
  {
    TForm1& Window = CreateForm();
    OpenFolder(Window.DirectoryListBox1, "in");
    OpenFolder(Window.DirectoryListBox2, "out");
    QTest::keyClick(Window.ComboBox1, Qt::Key_Down);  // "ASE to XM"
    // Kept as they change, not only at the end: a session killed keeps them.
    EXPECT_EQ(QSettings().value("SourceFolder").toString().toStdString(), CurrentFolder() + "/in");
    EXPECT_EQ(QSettings().value("Mode").toString(), "ASE to XM");
    Window.resize(900, 800);
    for (int Wait = 0; Wait < 100 && Window.size() != QSize(900, 800); ++Wait) QTest::qWait(10);
    Window.SetSplit(0.25);
    Form.reset();
  }
  TForm1& Again = CreateForm();
  EXPECT_EQ(Again.SourceFolder(), CurrentFolder() + "/in");
  EXPECT_EQ(Again.TargetFolder(), CurrentFolder() + "/out");
  EXPECT_EQ(Again.ModeText(), "ASE to XM");
  EXPECT_EQ(Names(Again.FileListBox1), std::vector<std::string>{"a.ase"});
  EXPECT_EQ(Names(Again.FileListBox2), std::vector<std::string>{"b.xm"});
  EXPECT_DOUBLE_EQ(Again.Split(), 0.25);

  // A remembered folder that is gone: the process's folder instead.
  Form.reset();
  fs::remove_all(Folder / "in");
  TForm1& Third = CreateForm();
  EXPECT_EQ(Third.SourceFolder(), CurrentFolder());
  EXPECT_EQ(Third.TargetFolder(), CurrentFolder() + "/out");
}

// A folder typed or pasted over a tree is opened with Enter.
TEST_F(WindowTest, AFolderTypedOverTheTreeIsOpened) {
  fs::create_directories(Folder / "deep/er");
  MakeFiles({"deep/er/a.xm"});
  TForm1& Window = CreateForm();
  QLineEdit* Path = Window.DirectoryListBox1->PathEdit();
  EXPECT_EQ(Path->text().toStdString(), CurrentFolder());
  Path->setText(QString::fromStdString(CurrentFolder() + "/deep/er/"));
  QTest::keyClick(Path, Qt::Key_Return);
  EXPECT_EQ(Window.SourceFolder(), CurrentFolder() + "/deep/er");
  EXPECT_EQ(Names(Window.FileListBox1), std::vector<std::string>{"a.xm"});
  EXPECT_EQ(Window.TargetFolder(), CurrentFolder()) << "the other side stays";

  Path->setText("nowhere");
  QTest::keyClick(Path, Qt::Key_Return);
  EXPECT_EQ(Window.SourceFolder(), CurrentFolder() + "/deep/er");
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Kind, "error");
  EXPECT_EQ(Path->text().toStdString(), CurrentFolder() + "/deep/er");
}

// Size and date beside each name; a click on a column's head sorts by it.
TEST_F(WindowTest, ListsShowSizeAndDateAndSortByThem) {
  WriteBytes(Folder / "a.xm", std::string(300, 'x'));
  WriteBytes(Folder / "b.xm", std::string(10, 'x'));
  WriteBytes(Folder / "c.xm", std::string(2000, 'x'));
  TForm1& Window = CreateForm();
  CtrlClick(Window.FileListBox1, 0);
  Window.FileListBox1->SortBy(TFileListBox::SizeColumn, Qt::AscendingOrder);
  EXPECT_EQ(Names(Window.FileListBox1), (std::vector<std::string>{"b.xm", "a.xm", "c.xm"}));
  EXPECT_TRUE(Window.FileListBox1->Items()[1].Selected) << "the selection goes with its row";
  Window.FileListBox1->SortBy(TFileListBox::SizeColumn, Qt::DescendingOrder);
  EXPECT_EQ(Names(Window.FileListBox1), (std::vector<std::string>{"c.xm", "a.xm", "b.xm"}));
  Window.FileListBox1->SortBy(TFileListBox::NameColumn, Qt::AscendingOrder);
  EXPECT_EQ(Names(Window.FileListBox1), (std::vector<std::string>{"a.xm", "b.xm", "c.xm"}));
  // A click on a column's head sorts by it, a second the other way.
  QHeaderView* Header = Window.FileListBox1->Header();
  const QPoint OnSize(Header->sectionViewportPosition(TFileListBox::SizeColumn) + 5, Header->height() / 2);
  QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, OnSize);
  const std::vector<std::string> FirstClick = Names(Window.FileListBox1);
  EXPECT_TRUE(FirstClick == (std::vector<std::string>{"b.xm", "a.xm", "c.xm"}) ||
              FirstClick == (std::vector<std::string>{"c.xm", "a.xm", "b.xm"}))
      << FirstClick.front();
  QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, OnSize);
  std::vector<std::string> SecondClick = Names(Window.FileListBox1);
  std::reverse(SecondClick.begin(), SecondClick.end());
  EXPECT_EQ(SecondClick, FirstClick);
}

// An empty list says why; F5 says what it did.
TEST_F(WindowTest, EmptyListsSayWhyAndF5SaysWhatItDid) {
  MakeFiles({"a.xm"});
  TForm1& Window = CreateForm();
  EXPECT_EQ(Window.FileListBox2->EmptyText(), "No *.ase files in this folder");
  QTest::keyClick(&Window, Qt::Key_F5);
  EXPECT_EQ(Window.StatusBar1->currentMessage(), "Listed both sides anew: 1 source, 0 target files");
}

// Screens' areas free of panels, and where the window's client area goes:
// the frame around it is 4 pixels wide with a caption of 30.
struct TScreenCase {
  const char* How;
  QRect Available;
  QRect Client;
};
void PrintTo(const TScreenCase& Case, std::ostream* Out) { *Out << Case.How; }

class PlacementTest : public WindowTest, public ::testing::WithParamInterface<TScreenCase> {};

TEST_P(PlacementTest, WholeWindowOnTheScreenListsClearOfTheStatusBar) {
  TForm1& Window = CreateForm();

  const QRect Client = TForm1::ClientAreaOn(GetParam().Available);
  EXPECT_EQ(Client, GetParam().Client);
  EXPECT_TRUE(GetParam().Available.contains(Client.marginsAdded({4, 30, 4, 4})));
  // Where the window really lands is the platform's business (the offscreen
  // one keeps windows on its own screen); its size is ours.
  Window.PlaceOn(GetParam().Available);
  for (int Wait = 0; Wait < 100 && Window.size() != Client.size(); ++Wait) QTest::qWait(10);
  ASSERT_EQ(Window.size(), Client.size());
  const QRect Status = Window.StatusBar1->geometry();
  EXPECT_EQ(Status.bottom(), Window.height() - 1);
  for (const TFileListBox* List : {Window.FileListBox1, Window.FileListBox2}) {
    EXPECT_LT(List->geometry().bottom(), Status.top()) << List->objectName().toStdString();
    EXPECT_EQ(List->geometry().top(), 200);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PlacementTest,
    ::testing::Values(
        TScreenCase{"RoomyCentred", {0, 0, 1920, 1080}, {680, 201, 560, 704}},
        TScreenCase{"Lines800Centred", {0, 0, 1280, 800}, {360, 61, 560, 704}},
        TScreenCase{"Lines768WithPanelShrunk", {0, 0, 1366, 736}, {403, 30, 560, 702}},
        TScreenCase{"At1024x600NotAgainstTheEdge", {0, 0, 1024, 600}, {232, 30, 560, 566}},
        TScreenCase{"Scale2On1280x1024", {0, 0, 640, 488}, {40, 30, 560, 454}},
        TScreenCase{"SecondScreenOnTheLeft", {-1024, 0, 1024, 768}, {-791, 45, 560, 704}}),
    [](const auto& Info) { return std::string(Info.param.How); });

TEST_F(WindowTest, DoubleClickOrEnterOnAListedFileOpensItsPreview) {
  MakeFiles({"a.xm", "b.ase"});
  TForm1& Window = CreateForm();
  const auto Previews = [&] {
    std::vector<std::string> Paths;
    for (const TPreviewWindow* Preview : Window.findChildren<TPreviewWindow*>())
      Paths.push_back(Preview->Path());
    return Paths;
  };

  Window.FileListBox1->doItemsLayout();
  const QPoint OnA = Window.FileListBox1->visualItemRect(Window.FileListBox1->item(0)).center();
  QTest::mouseClick(Window.FileListBox1->viewport(), Qt::LeftButton, {}, OnA);
  QTest::mouseDClick(Window.FileListBox1->viewport(), Qt::LeftButton, {}, OnA);
  EXPECT_EQ(Previews(), std::vector<std::string>{CurrentFolder() + "/a.xm"});

  Window.FileListBox2->setFocus();
  Window.FileListBox2->setCurrentRow(0);
  QTest::keyClick(Window.FileListBox2, Qt::Key_Return);
  EXPECT_EQ(Previews(),
            (std::vector<std::string>{CurrentFolder() + "/a.xm", CurrentFolder() + "/b.ase"}));
  for (TPreviewWindow* Preview : Window.findChildren<TPreviewWindow*>()) {
    EXPECT_TRUE(Preview->isWindow());
    EXPECT_TRUE(Preview->isVisible());
  }
}

TEST_F(WindowTest, TabKeyVisitsComponentsInTabOrder) {
  TForm1& Window = CreateForm();
  QApplication::setActiveWindow(&Window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  // The progress bar has its place in the order but takes no focus.
  // The design's order, then what was added (Stop only during a run).
  const std::vector<std::string> Expected{"FileListBox1", "DriveComboBox1", "DirectoryListBox1", "Button1",
                                          "DriveComboBox2", "DirectoryListBox2", "FileListBox2", "ComboBox1",
                                          "ObjectButton", "PathEdit1", "PathEdit2", "FileListBox1"};
  std::vector<std::string> Visited;
  for (std::size_t Step = 0; Step < Expected.size(); ++Step) {
    QWidget* Focus = QApplication::focusWidget();
    ASSERT_NE(Focus, nullptr);
    if (Focus == Window.ComboBox1->lineEdit()) Focus = Window.ComboBox1;
    Visited.push_back(Focus->objectName().toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(Visited, Expected);
}

}  // namespace
}  // namespace meshferry
