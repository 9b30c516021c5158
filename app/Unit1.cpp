#include "app/Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFocusFrame>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QToolButton>
#include <QRect>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iterator>
#include <tuple>

#include "app/BackgroundRun.h"
#include "app/Drives.h"
#include "app/Failures.h"
#include "app/FileControls.h"
#include "app/FolderListing.h"
#include "app/Placement.h"
#include "app/PreviewWindow.h"
#include "app/RunRate.h"
#include "app/TitlePicture.h"
#include "convert/BatchEngine.h"
#include "platform/Error.h"
#include "platform/Path.h"
#include "platform/ShownName.h"

namespace meshferry {

namespace {

// The layout was made for 96 dpi; positions and sizes are pixels of the
// client area.
constexpr QPoint kWindowPosition(486, 187);
constexpr QSize kClientSize(560, 704);
// The border and caption the layout was made for: an outer size of 568 x 738.
constexpr QMargins kDesignFrame(4, 30, 4, 4);
constexpr int kStatusBarHeight = 22;
// The file lists: where they start, and the least they shrink to when the
// window is made smaller than the design.
constexpr int kListsTop = 200;
constexpr int kListsLeastHeight = 4 * 13;

const char* const kConfirmCaption = "Confirm";

// What the window remembers between sessions.
const char* const kSourceFolderKey = "SourceFolder";
const char* const kTargetFolderKey = "TargetFolder";
const char* const kModeKey = "Mode";
const char* const kGeometryKey = "Geometry";
const char* const kSplitKey = "Split";

// Volumes come and go without a word to us; a look at the mount table every
// few seconds costs next to nothing.
constexpr int kMountPollMilliseconds = 2000;

// An icon of the desktop's theme, the style's own where the theme has none.
QIcon Themed(const char* Name, QStyle::StandardPixmap Fallback, const QWidget& For) {
  return QIcon::fromTheme(Name, For.style()->standardIcon(Fallback, nullptr, &For));
}

QString Decoded(const std::string& Bytes) { return QFile::decodeName(QByteArray::fromStdString(Bytes)); }

// "3 bytes, modified 26/12/2026 10:40" of the file at Path; empty when
// there is none.
QString SizeAndDate(const QString& Path) {
  const QFileInfo File(Path);
  if (!File.exists()) return {};
  const QLocale Locale;
  return Locale.formattedDataSize(File.size(), 1, QLocale::DataSizeTraditionalFormat) + ", modified " +
         Locale.toString(File.lastModified(), QLocale::ShortFormat);
}

// "first object", "object "Crate"", "object 2", "all objects merged".
QString ChoiceText(const TObjectChoice& Choice) {
  switch (Choice.Kind) {
    case TObjectChoice::TKind::FirstTopLevel:
      return "the first object";
    case TObjectChoice::TKind::ByName:
      return "the object \"" + Decoded(Choice.Name) + "\"";
    case TObjectChoice::TKind::ByNumber:
      return QString("object %1").arg(Choice.Number);
    case TObjectChoice::TKind::Merge:
      return "all objects merged";
  }
  return {};
}

}  // namespace

// The handle between the two lists: dragging it shares the room the window
// has beyond its design's width between the halves.
class TSplitHandle : public QWidget {
 public:
  TSplitHandle(TForm1& Form) : QWidget(&Form), Form_(Form) {
    setCursor(Qt::SplitHCursor);
    setAccessibleName("Divider between source and target");
  }

 protected:
  void mousePressEvent(QMouseEvent* Event) override { Event->accept(); }
  void mouseMoveEvent(QMouseEvent* Event) override {
    if (!(Event->buttons() & Qt::LeftButton)) return;
    const int Extra = Form_.width() - kClientSize.width();
    if (Extra <= 0) return;
    const int X = Form_.mapFromGlobal(Event->globalPosition().toPoint()).x();
    Form_.SetSplit(double(X - 280) / Extra);
  }

 private:
  TForm1& Form_;
};

TForm1::TForm1(QWidget* Parent)
    : QWidget(Parent),
      Dialogs_(MessageBoxDialogs()),
      Jobs_(DefaultJobs()),
      Watcher_(new QFileSystemWatcher(this)),
      MountPoll_(new QTimer(this)) {
  // The window is built here as its design describes it. Two parts of that
  // design have no counterpart on this platform and are left out: the
  // application-manifest component (it asked the system for its themed
  // controls; Qt draws in the platform's style anyway) and the fuchsia
  // transparency key (no window pixel is fuchsia, so it never showed).
  // The window's font is the desktop's: the design's 8-point "MS Sans
  // Serif" is a Windows font that other desktops only imitate.
  setObjectName("Form1");
  setWindowTitle(kApplicationTitle);
  setMinimumHeight(kListsTop + kListsLeastHeight + 1 + kStatusBarHeight);
  CreateComponents();
  const QScreen* Screen = QGuiApplication::primaryScreen();
  PlaceOn(Screen ? Screen->availableGeometry() : QRect(kWindowPosition, kClientSize));
  SetTabOrder();
  ConnectHandlers();
  RestoreSettings();
  // A start folder that cannot be read is told once the window is up, over
  // the window that shows it.
  try {
    LinkFileControls();
  } catch (const std::exception& Failure) {
    QTimer::singleShot(0, this, [this, Message = QString::fromStdString(Failure.what())] {
      ShowFailure(Message);
    });
  }
  FileListBox1->setFocus();
  // From here on the folders and the mode are kept as they change, not only
  // when the window closes: a session ended by a signal keeps them too.
  for (TDirectoryListBox* Tree : {DirectoryListBox1, DirectoryListBox2})
    connect(Tree, &TDirectoryListBox::DirectoryChanged, this, &TForm1::RememberSettings);
  connect(ComboBox1, &QComboBox::editTextChanged, this, &TForm1::RememberSettings);
}

TForm1::~TForm1() {
  RememberSettings();
  // Children still signal while the window tears them down (the mode box
  // finishes its editing when it loses the focus); this part of the window
  // is gone by then.
  for (QObject* Child : children()) Child->disconnect(this);
  // So does the application, when a preview left open goes with the window
  // and takes the focus with it: the focus ring is gone by then.
  qApp->disconnect(this);
}

void TForm1::CreateComponents() {
  const auto Named = [](auto* Component, const char* Name) {
    Component->setObjectName(Name);
    return Component;
  };
  // The picture first, so the bevel lies over it.
  Image1 = Named(new TImage(this), "Image1");
  Image1->SetPicture(DrawTitlePicture());
  Bevel1 = Named(new QFrame(this), "Bevel1");
  Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);

  DriveComboBox1 = Named(new TDriveComboBox(MountedDrives(), this), "DriveComboBox1");
  DirectoryListBox1 = Named(new TDirectoryListBox(this), "DirectoryListBox1");
  FileListBox1 = Named(
      new TFileListBox(Directions()[0].SourceMask, QAbstractItemView::ExtendedSelection, this),
      "FileListBox1");

  ComboBox1 = Named(new QComboBox(this), "ComboBox1");
  ComboBox1->setEditable(true);  // with it comes completion from the items
  // The mode is the text exactly as typed. A completer that ignored case
  // would also turn a typed "xm to ase" into the item when the box loses
  // the focus, making a mode of a text that names none.
  ComboBox1->completer()->setCaseSensitivity(Qt::CaseSensitive);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  for (const TDirection& Direction : Directions()) ComboBox1->addItem(Direction.ModeText);
  ComboBox1->setCurrentIndex(0);

  // Alt+C presses it; the caption reads as it always has.
  Button1 = Named(new QPushButton("&Convert Selected", this), "Button1");
  QFont Bold = font();
  Bold.setBold(true);
  Button1->setFont(Bold);
  StopButton = Named(new QPushButton(this), "StopButton");
  StopButton->setIcon(Themed("process-stop", QStyle::SP_BrowserStop, *this));
  StopButton->setToolTip("Stop the run after the current file (Esc)");
  StopButton->setEnabled(false);
  ObjectButton = Named(new QToolButton(this), "ObjectButton");
  ObjectButton->setIcon(Themed("view-list-tree", QStyle::SP_FileDialogListView, *this));
  ObjectButton->setPopupMode(QToolButton::InstantPopup);

  ProgressBar1 = Named(new TProgressBar(this), "ProgressBar1");
  ProgressBar1->SetMax(100);
  ProgressBar1->SetPosition(0);
  ProgressBar1->setTextVisible(false);

  DriveComboBox2 = Named(new TDriveComboBox(MountedDrives(), this), "DriveComboBox2");
  DirectoryListBox2 = Named(new TDirectoryListBox(this), "DirectoryListBox2");
  FileListBox2 =
      Named(new TFileListBox(Directions()[0].TargetMask, QAbstractItemView::SingleSelection, this),
            "FileListBox2");

  // Which side is which, over the names of each list.
  FileListBox1->SetTitle("Source");
  FileListBox2->SetTitle("Target");

  StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  RateLabel = Named(new QLabel(StatusBar1), "RateLabel");
  StatusBar1->addPermanentWidget(RateLabel);
  SplitHandle = Named(new TSplitHandle(*this), "SplitHandle");
  // A ring in the selection's colour around the control with the focus:
  // the style's own mark is faint or none.
  FocusRing_ = Named(new QFocusFrame(this), "FocusRing");
  QPalette Ring = FocusRing_->palette();
  Ring.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
  FocusRing_->setPalette(Ring);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
    // The mode box's text has the focus for the box.
    QWidget* Ringed = Now && Now->window() == this ? Now : nullptr;
    if (Ringed && Ringed->parentWidget() == ComboBox1) Ringed = ComboBox1;
    FocusRing_->setWidget(Ringed);
  });
  CreateObjectMenu();
  SetObjectChoice({});
  NameForAccessibility();
}

void TForm1::NameForAccessibility() {
  const std::pair<QWidget*, const char*> Names[] = {
      {Image1, "Title picture"},
      {DriveComboBox1, "Source drive"},
      {DirectoryListBox1, "Source folders"},
      {FileListBox1, "Source files"},
      {ComboBox1, "Conversion mode"},
      {ObjectButton, "Objects of a scene"},
      {Button1, "Convert Selected"},
      {StopButton, "Stop"},
      {ProgressBar1, "Progress of the run"},
      {DriveComboBox2, "Target drive"},
      {DirectoryListBox2, "Target folders"},
      {FileListBox2, "Target files"},
      {StatusBar1, "Status"},
      {RateLabel, "Rate and time left"},
  };
  for (const auto& [Widget, Name] : Names) Widget->setAccessibleName(Name);
  DirectoryListBox1->PathEdit()->setObjectName("PathEdit1");
  DirectoryListBox2->PathEdit()->setObjectName("PathEdit2");
  DirectoryListBox1->PathEdit()->setAccessibleName("Source folder path");
  DirectoryListBox2->PathEdit()->setAccessibleName("Target folder path");
}

void TForm1::PlaceComponents() {
  // Room beyond the design: the width goes to the halves as Split_ shares
  // it, the height a quarter to the trees and the rest to the lists. The
  // middle column keeps its size between the halves.
  const int ExtraWidth = std::max(0, width() - kClientSize.width());
  const int ExtraHeight = std::max(0, height() - kClientSize.height());
  const int L = static_cast<int>(std::lround(ExtraWidth * Split_));
  const int R = ExtraWidth - L;
  const int T = ExtraHeight / 4;
  Image1->setGeometry(176 + L, 8, 209, 105);
  Bevel1->setGeometry(176 + L, 8, 209, 105);
  DriveComboBox1->setGeometry(8, 8, 161 + L, 19);
  DirectoryListBox1->setGeometry(8, 32, 161 + L, 161 + T);
  ObjectButton->setGeometry(177 + L, 120, 28, 21);
  ComboBox1->setGeometry(208 + L, 120, 153, 21);
  Button1->setGeometry(224 + L, 144, 121, 25);
  StopButton->setGeometry(349 + L, 144, 36, 25);
  ProgressBar1->setGeometry(176 + L, 176, 209, 17);
  DriveComboBox2->setGeometry(392 + L, 8, 161 + R, 19);
  DirectoryListBox2->setGeometry(392 + L, 32, 161 + R, 161 + T);
  // The lists end above the status bar, one row clear of it as the design
  // has them, scrolling what no longer fits.
  const int ListsTop = kListsTop + T;
  // The design's status bar, or as tall as the desktop's font needs.
  const int StatusHeight = std::max(kStatusBarHeight, StatusBar1->sizeHint().height());
  const int ListsHeight = std::max(kListsLeastHeight, height() - StatusHeight - 1 - ListsTop);
  FileListBox1->setGeometry(8, ListsTop, 273 + L, ListsHeight);
  FileListBox2->setGeometry(280 + L, ListsTop, 273 + R, ListsHeight);
  SplitHandle->setGeometry(279 + L, ListsTop, 3, ListsHeight);
  SplitHandle->raise();
  SplitHandle->setVisible(ExtraWidth > 0);
  StatusBar1->setGeometry(0, height() - StatusHeight, width(), StatusHeight);
}

void TForm1::SetSplit(double Split) {
  Split_ = std::clamp(Split, 0.0, 1.0);
  PlaceComponents();
}

QRect TForm1::ClientAreaOn(const QRect& Available) {
  // The design's outer size is the client's with the frame around it; the
  // window stands in the middle of the screen, or as near as it fits.
  QRect Wanted(QPoint(), kClientSize.grownBy(kDesignFrame));
  Wanted.moveCenter(Available.center());
  return FitOnScreen(Wanted, Available).marginsRemoved(kDesignFrame);
}

void TForm1::PlaceOn(const QRect& Available) { setGeometry(ClientAreaOn(Available)); }

void TForm1::SetTabOrder() {
  // The design's order, then what was added to it.
  QWidget* const Order[] = {FileListBox1, DriveComboBox1, DirectoryListBox1,
                            Button1,      DriveComboBox2, DirectoryListBox2,
                            FileListBox2, ProgressBar1,   ComboBox1,
                            ObjectButton, StopButton,     DirectoryListBox1->PathEdit(),
                            DirectoryListBox2->PathEdit()};
  for (std::size_t I = 1; I < std::size(Order); ++I) setTabOrder(Order[I - 1], Order[I]);
}

std::string TForm1::StartFolderOf(const char* Key) {
  const QString Remembered = QSettings().value(Key).toString();
  if (!Remembered.isEmpty() && QFileInfo(Remembered).isDir()) return QFile::encodeName(Remembered).toStdString();
  return ProcessFolder();
}

void TForm1::LinkFileControls() {
  TFailures Failures;
  for (auto [Drives, Tree, List, Key] :
       {std::tuple{DriveComboBox1, DirectoryListBox1, FileListBox1, kSourceFolderKey},
        std::tuple{DriveComboBox2, DirectoryListBox2, FileListBox2, kTargetFolderKey}}) {
    Tree->SetFileList(List);
    Drives->SetDirList(Tree);
    // Even a start folder that cannot be read is shown, with the path to it.
    Failures.Run([&, Tree = Tree, Key = Key] { Tree->ShowDirectory(StartFolderOf(Key)); });
  }
  WatchShownFolders();
  Failures.ThrowIfAny();
}

// A folder moved away or renamed says nothing itself; its parent tells.
static std::string ParentFolder(const std::string& Folder) {
  return std::filesystem::path(Folder).parent_path().string();
}

void TForm1::WatchShownFolders() {
  if (!Watcher_->directories().isEmpty()) Watcher_->removePaths(Watcher_->directories());
  for (const TDirectoryListBox* Tree : {DirectoryListBox1, DirectoryListBox2}) {
    if (Tree->Directory().empty()) continue;
    for (const std::string& Watched : {Tree->Directory(), ParentFolder(Tree->Directory())}) {
      const QString Folder = QFile::decodeName(QByteArray::fromStdString(Watched));
      // A folder that cannot be read cannot be watched either (the parent
      // still tells when it comes back).
      if (!Watcher_->directories().contains(Folder) && QFileInfo(Folder).isReadable())
        Watcher_->addPath(Folder);
    }
  }
}

void TForm1::FolderChangedOnDisk(const QString& Folder) {
  const std::string Changed = QFile::encodeName(Folder).toStdString();
  for (TDirectoryListBox* Tree : {DirectoryListBox1, DirectoryListBox2})
    if (Tree->Directory() == Changed || ParentFolder(Tree->Directory()) == Changed)
      ChangedTrees_.insert(Tree);
  // During a run the source list stays as the run took it.
  if (!Running()) ShowFailures([this] { RelistChangedFolders(); });
}

void TForm1::RelistChangedFolders() {
  TFailures Failures;
  for (TDirectoryListBox* Tree : {DirectoryListBox1, DirectoryListBox2})
    if (ChangedTrees_.erase(Tree)) Failures.Run([Tree] { Tree->Relist(); });
  // A folder that was removed and made anew is a new folder to watch.
  WatchShownFolders();
  Failures.ThrowIfAny();
}

void TForm1::RelistBothSides() {
  if (Running()) return;
  ChangedTrees_ = {DirectoryListBox1, DirectoryListBox2};
  ShowFailures([this] { RelistChangedFolders(); });
  SetStatusText("Listed both sides anew: " + std::to_string(FileListBox1->count()) + " source, " +
                std::to_string(FileListBox2->count()) + " target files");
}

TPreviewWindow* TForm1::OpenPreview(const TFileListBox* List, int Row) {
  const std::vector<TBatchItem> Items = List->Items();
  if (Running() || Row < 0 || std::size_t(Row) >= Items.size()) return nullptr;
  auto* Preview =
      new TPreviewWindow(JoinPath(List->Directory(), Items[std::size_t(Row)].FileName), Executor_, this, ObjectChoice_);
  Preview->show();
  return Preview;
}

void TForm1::FollowMounts() {
  if (Running()) return;
  std::vector<TDrive> Drives = MountedDrives();
  DriveComboBox1->SetDrives(Drives);
  DriveComboBox2->SetDrives(std::move(Drives));
}

void TForm1::ConnectHandlers() {
  const auto Guarded = [this](void (TForm1::*Handler)()) {
    return [this, Handler] { ShowFailures([this, Handler] { (this->*Handler)(); }); };
  };
  // A pick from the list and every change of the text, typed or completed.
  connect(ComboBox1, &QComboBox::activated, this, Guarded(&TForm1::ComboBox1Change));
  connect(ComboBox1, &QComboBox::editTextChanged, this, Guarded(&TForm1::ComboBox1Change));
  connect(Button1, &QPushButton::clicked, this, Guarded(&TForm1::Button1Click));
  connect(StopButton, &QPushButton::clicked, this, &TForm1::StopRun);
  for (TDriveComboBox* Drives : {DriveComboBox1, DriveComboBox2})
    connect(Drives, &TDriveComboBox::Failed, this, &TForm1::ShowFailure);
  for (TDirectoryListBox* Tree : {DirectoryListBox1, DirectoryListBox2}) {
    connect(Tree, &TDirectoryListBox::Failed, this, &TForm1::ShowFailure);
    connect(Tree, &TDirectoryListBox::DirectoryChanged, this, &TForm1::WatchShownFolders);
  }
  for (TFileListBox* List : {FileListBox1, FileListBox2})
    connect(List, &QListWidget::itemActivated, this,
            [this, List](QListWidgetItem* Item) { OpenPreview(List, List->row(Item)); });
  connect(Watcher_, &QFileSystemWatcher::directoryChanged, this, &TForm1::FolderChangedOnDisk);
  connect(new QShortcut(QKeySequence::Refresh, this), &QShortcut::activated, this,
          &TForm1::RelistBothSides);
  connect(MountPoll_, &QTimer::timeout, this, &TForm1::FollowMounts);
  MountPoll_->start(kMountPollMilliseconds);
}

void TForm1::ComboBox1Change() {
  // Every step runs even when one fails: a list whose folder cannot be read
  // is emptied, so nothing listed under the old mask stays to be converted.
  TFailures Failures;
  if (const TDirection* Direction = DirectionOfMode(ModeText())) {
    Failures.Run([&] { FileListBox1->SetMask(Direction->SourceMask); });
    Failures.Run([&] { FileListBox2->SetMask(Direction->TargetMask); });
  }
  Failures.Run([this] { FileListBox1->ListAnew(); });
  Failures.Run([this] { FileListBox2->ListAnew(); });
  Failures.ThrowIfAny();
}

// The mode box itself, not ModeText: the run reads that, each time anew.
std::string TForm1::NothingToRun() {
  const std::string Mode = ComboBox1->currentText().toStdString();
  const TDirection* Direction = DirectionOfMode(Mode);
  if (!Direction) return "The mode \"" + Mode + "\" names no conversion: choose one from the mode box's list.";
  const std::vector<TBatchItem> Items = FileListBox1->Items();
  if (Items.empty()) return NoSourceFilesText(*Direction);
  if (std::none_of(Items.begin(), Items.end(), [](const TBatchItem& Item) { return Item.Selected; }))
    return "No files selected";
  return {};
}

void TForm1::Button1Click() {
  if (Running()) return;
  OverwriteAll_.reset();
  // A run that would convert nothing says so and does not start.
  if (const std::string Nothing = NothingToRun(); !Nothing.empty()) return ShowClosingMessage(Nothing);
  SetRateText({});
  ProgressBar1->SetPosition(0);  // reset before the run, not only by it
  RunClock_.start();
  AskingMilliseconds_ = 0;
  TRunOutcome Outcome;
  {
    TBackgroundRun Run(*this, *this, Jobs_, Executor_);
    const TRunUnderWay UnderWay(*this, Run);
    Outcome = Run.Execute();
  }
  // A run that ended early has no time left; its rate is of what it did,
  // before a box takes the user's time.
  if (Outcome.End != TRunOutcome::TEnd::Completed) ShowRateOf(RunDoneBytes_, true);
  switch (Outcome.End) {
    case TRunOutcome::TEnd::Completed:
      break;
    case TRunOutcome::TEnd::Stopped:
      ReportStop(Outcome.NotAttempted);
      break;
    case TRunOutcome::TEnd::Failed:
      // A file's failure was shown in its turn, with the choice to go on.
      if (!Outcome.FailedFile.empty()) break;
      try {
        std::rethrow_exception(Outcome.Failure);
      } catch (const std::exception& Failure) {
        ShowFailure(FailureBoxText(Outcome.FailedFile, Failure));
      }
      break;
  }
  // However it ended, the run is over: the bar says so until the next.
  ProgressBar1->SetPosition(ProgressBar1->Max());
  if (CloseAfterRun_) return void(close());
  if (!ChangedTrees_.empty()) ShowFailures([this] { RelistChangedFolders(); });
}

// While it lives, the window knows its run and filters the application's
// input; whatever ends the run ends both.
TForm1::TRunUnderWay::TRunUnderWay(TForm1& Form, TBackgroundRun& Run) : Form_(Form) {
  Form_.Run_ = &Run;
  qApp->installEventFilter(&Form_);
  const bool HadFocus = Form_.Button1->hasFocus();
  Form_.StopButton->setEnabled(true);
  Form_.Button1->setEnabled(false);
  if (HadFocus) Form_.StopButton->setFocus();
}

TForm1::TRunUnderWay::~TRunUnderWay() {
  qApp->removeEventFilter(&Form_);
  Form_.Run_ = nullptr;
  Form_.Button1->setEnabled(true);
  const bool HadFocus = Form_.StopButton->hasFocus();
  Form_.StopButton->setEnabled(false);
  if (HadFocus) Form_.Button1->setFocus();
}

void TForm1::ReportStop(const std::string& NotAttempted) {
  SetStatusText(NotAttempted.empty() ? std::string("Run stopped.")
                                     : "Run stopped: " + NotAttempted +
                                           " and the files after it were not converted.");
}

void TForm1::StopRun() {
  if (!Run_ || Run_->StopRequested()) return;
  Run_->RequestStop();
  SetStatusText("Stopping after this file...");
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
  auto* Widget = qobject_cast<QWidget*>(Watched);
  if (!Run_ || !Widget || Widget->window() != this) return false;
  // The one control that works during a run (Escape on it stops as anywhere).
  const bool Escape =
      Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape;
  if (Widget == StopButton && !Escape) return false;
  switch (Event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) StopRun();
      return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

void TForm1::closeEvent(QCloseEvent* Event) {
  if (!Running()) {
    RememberSettings();
    return QWidget::closeEvent(Event);
  }
  // The file being written is finished first; the window closes after it.
  CloseAfterRun_ = true;
  StopRun();
  Event->ignore();
}

std::vector<TBatchItem> TForm1::SourceItems() {
  RunItems_ = FileListBox1->Items();
  // The bytes of the selected files before each item, for the rate.
  RunBytes_.assign(1, 0);
  RunDoneBytes_ = 0;
  for (const TBatchItem& Item : RunItems_) {
    const QFileInfo File(Decoded(JoinPath(DirectoryListBox1->Directory(), Item.FileName)));
    RunBytes_.push_back(RunBytes_.back() + (Item.Selected ? std::uint64_t(std::max<qint64>(0, File.size())) : 0));
  }
  return RunItems_;
}

std::string TForm1::ModeText() { return ComboBox1->currentText().toStdString(); }

std::string TForm1::SourceFolder() { return DirectoryListBox1->Directory(); }

std::string TForm1::TargetFolder() { return DirectoryListBox2->Directory(); }

// Painted at once, so each step shows even when the next follows within the
// same turn of the event loop.
void TForm1::SetProgressMax(int Max) {
  ProgressBar1->SetMax(Max);
  ProgressBar1->repaint();
}

void TForm1::SetProgressPosition(int Position) {
  ProgressBar1->SetPosition(Position);
  ProgressBar1->repaint();
  RunPosition_ = Position;
  ShowRate(Position);
}

void TForm1::FileProgress(std::uint64_t Bytes) {
  const std::size_t Item = std::size_t(RunPosition_);
  if (Item + 1 >= RunBytes_.size()) return;
  const std::uint64_t Size = RunBytes_[Item + 1] - RunBytes_[Item];
  if (Size == 0) return;
  ProgressBar1->SetWithin(RunPosition_, double(std::min(Bytes, Size)) / double(Size));
  ProgressBar1->repaint();
  ShowRate(RunPosition_, std::min(Bytes, Size));
}

void TForm1::ShowRate(int Position, std::uint64_t WithinBytes) {
  if (RunBytes_.empty() || Position < 0 || std::size_t(Position) >= RunBytes_.size()) return;
  RunDoneBytes_ = RunBytes_[std::size_t(Position)] + WithinBytes;
  // At the end of the list the bytes done are the total: RateText calls
  // that over.
  ShowRateOf(RunDoneBytes_, false);
}

void TForm1::ShowRateOf(std::uint64_t DoneBytes, bool Over) {
  if (RunBytes_.empty()) return;
  // The time the questions were up is the user's, not the run's.
  const double Seconds = double(RunClock_.elapsed() - AskingMilliseconds_) / 1000;
  SetRateText(RateText(DoneBytes, RunBytes_.back(), Seconds, Over));
}

// Painted at once, as the bar is, but only when it says something new.
void TForm1::SetRateText(const QString& Text) {
  if (RateLabel->text() == Text) return;
  RateLabel->setText(Text);
  RateLabel->repaint();
}

void TForm1::SetStatusText(const std::string& Text) {
  // The whole text also as the tooltip: a long warning is cut off at the
  // bar's end.
  StatusBar1->showMessage(QString::fromStdString(Text));
  StatusBar1->setToolTip(QString::fromStdString(Text));
  StatusBar1->repaint();
}

void TForm1::ShowClosingMessage(const std::string& Text) {
  Dialogs_->Inform(this, ApplicationTitle(), QString::fromStdString(Text));
}

void TForm1::RefreshTargetList() {
  FileListBox2->ListAnew();
  // Shown at once, as the bars are: the file just written appears while
  // the run goes on.
  FileListBox2->doItemsLayout();
  FileListBox2->viewport()->repaint();
}

bool TForm1::ConfirmOverwrite(const std::string& Path) { return AnswerOverwrite(Path) == TOverwriteReply::Yes; }

TOverwriteReply TForm1::AnswerOverwrite(const std::string& Path) {
  const auto Reply = [](bool Yes) { return Yes ? TOverwriteReply::Yes : TOverwriteReply::No; };
  if (OverwriteAll_) return Reply(*OverwriteAll_);
  const std::string Name = std::filesystem::path(Path).filename().string();
  const TAsking Asking(*this);
  switch (Dialogs_->AskOverwrite(this, kConfirmCaption, kOverwriteQuestion, Decoded(Name), OverwriteDetails(Path))) {
    case TOverwriteAnswer::Yes:
      return Reply(true);
    case TOverwriteAnswer::No:
      return Reply(false);
    case TOverwriteAnswer::YesToAll:
      OverwriteAll_ = true;
      return Reply(true);
    case TOverwriteAnswer::NoToAll:
      OverwriteAll_ = false;
      return Reply(false);
    case TOverwriteAnswer::Cancel:
      return TOverwriteReply::Cancel;
  }
  return Reply(true);
}

// The file there and the source it would be made anew from, side by side.
QString TForm1::OverwriteDetails(const std::string& Path) const {
  QString Details = "There now: " + SizeAndDate(Decoded(Path));
  if (RunPosition_ >= 0 && std::size_t(RunPosition_) < RunItems_.size()) {
    const std::string& Source = RunItems_[std::size_t(RunPosition_)].FileName;
    const QString Made = SizeAndDate(Decoded(JoinPath(DirectoryListBox1->Directory(), Source)));
    if (!Made.isEmpty()) Details += "\nNew, from " + Decoded(ShownName(Source)) + ": " + Made;
  }
  return Details;
}

bool TForm1::ContinueAfterFailure(const std::string& FileName, const std::exception& Failure) {
  // The status says what failed, as the command line words it, not what
  // was saved before.
  SetStatusText(MessageAt(ShownName(FileName), PlaceOf(Failure), Failure.what()));
  const TAsking Asking(*this);
  return Dialogs_->AskGoOnAfterFailure(this, ApplicationTitle(), FailureBoxText(FileName, Failure));
}

TJobOptions TForm1::JobOptions() { return TJobOptions{ObjectChoice_}; }

// The button's menu: its three entries, the one chosen checked.
void TForm1::CreateObjectMenu() {
  auto* Menu = new QMenu(ObjectButton);
  Menu->addAction("&First object", this, [this] { SetObjectChoice({}); });
  Menu->addAction("Object by &name or number...", this, [this] { ChooseObjects(); });
  Menu->addAction("&All objects merged", this,
                  [this] { SetObjectChoice(TObjectChoice{TObjectChoice::TKind::Merge, {}, 0}); });
  for (QAction* Action : Menu->actions()) Action->setCheckable(true);
  ObjectButton->setMenu(Menu);
}

void TForm1::SetObjectChoice(const TObjectChoice& Choice) {
  ObjectChoice_ = Choice;
  const QString Text = "Objects of a scene: " + ChoiceText(Choice);
  ObjectButton->setToolTip(Text);
  ObjectButton->setAccessibleDescription(Text);
  const bool Chosen[] = {Choice.Kind == TObjectChoice::TKind::FirstTopLevel,
                         Choice.Kind == TObjectChoice::TKind::ByName || Choice.Kind == TObjectChoice::TKind::ByNumber,
                         Choice.Kind == TObjectChoice::TKind::Merge};
  const QList<QAction*> Actions = ObjectButton->menu()->actions();
  for (qsizetype I = 0; I < Actions.size(); ++I) Actions[I]->setChecked(Chosen[I]);
}

// As --object takes it: digits are a number, anything else a name. A
// question left without an answer keeps the choice as it was.
void TForm1::ChooseObjects() {
  bool Chosen = false;
  const QString Typed = QInputDialog::getText(this, ApplicationTitle(), "Object of each scene, by name or number:",
                                              QLineEdit::Normal, QString(), &Chosen);
  if (!Chosen || Typed.isEmpty()) return SetObjectChoice(ObjectChoice_);
  bool IsNumber = false;
  const qulonglong Number = Typed.toULongLong(&IsNumber);
  SetObjectChoice(IsNumber ? TObjectChoice{TObjectChoice::TKind::ByNumber, {}, std::size_t(Number)}
                           : TObjectChoice{TObjectChoice::TKind::ByName, QFile::encodeName(Typed).toStdString(), 0});
}

void TForm1::RememberSettings() const {
  QSettings Settings;
  Settings.setValue(kSourceFolderKey, Decoded(DirectoryListBox1->Directory()));
  Settings.setValue(kTargetFolderKey, Decoded(DirectoryListBox2->Directory()));
  if (DirectionOfMode(ComboBox1->currentText().toStdString()))
    Settings.setValue(kModeKey, ComboBox1->currentText());
  Settings.setValue(kGeometryKey, saveGeometry());
  Settings.setValue(kSplitKey, Split_);
}

// The folders are taken up where the file controls are linked.
void TForm1::RestoreSettings() {
  const QSettings Settings;
  Split_ = std::clamp(Settings.value(kSplitKey, 0.5).toDouble(), 0.0, 1.0);
  if (Settings.contains(kGeometryKey)) restoreGeometry(Settings.value(kGeometryKey).toByteArray());
  const int Mode = ComboBox1->findText(Settings.value(kModeKey).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Mode > 0) ComboBox1->setCurrentIndex(Mode);
  PlaceComponents();
}

void TForm1::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  PlaceComponents();
}

void TForm1::ShowFailures(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& Failure) {
    ShowFailure(QString::fromStdString(Failure.what()));
  }
}

void TForm1::ShowFailure(const QString& Message) {
  Dialogs_->ShowError(this, ApplicationTitle(), Message);
}

QString TForm1::FailureBoxText(const std::string& FileName, const std::exception& Failure) {
  const QString Message = QString::fromStdString(Failure.what());
  if (FileName.empty()) return Message;
  // The place on a line of its own under the file's name, as a compiler
  // puts it beside the name: where in the file to look.
  const std::string Place = PlaceText(PlaceOf(Failure));
  return QFile::decodeName(QByteArray::fromStdString(FileName)) + "\n" +
         (Place.empty() ? QString() : QString::fromStdString(Place) + "\n") + Message;
}

QString TForm1::ApplicationTitle() { return QGuiApplication::applicationDisplayName(); }

}  // namespace meshferry
