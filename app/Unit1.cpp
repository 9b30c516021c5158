#include "app/Unit1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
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
#include "app/TitlePicture.h"
#include "platform/Path.h"

namespace meshferry {

namespace {

// The layout was made for 96 dpi; positions and sizes are pixels of the
// client area.
constexpr QPoint kWindowPosition(486, 187);
constexpr QSize kClientSize(560, 704);
// The border and caption the layout was made for: an outer size of 568 x 738.
constexpr QMargins kDesignFrame(4, 30, 4, 4);
constexpr int kStatusBarHeight = 22;
// The file lists: where they start, how tall the design made them, and the
// least they shrink to when the window is made smaller than the design.
constexpr int kListsTop = 200;
constexpr int kListsHeight = 481;
constexpr int kListsLeastHeight = 4 * 13;
constexpr int kFontPixels = 11;  // 8 points at 96 dpi

const char* const kConfirmCaption = "Confirm";

// Volumes come and go without a word to us; a look at the mount table every
// few seconds costs next to nothing.
constexpr int kMountPollMilliseconds = 2000;

QFont WindowFont() {
  QFont Font("MS Sans Serif");
  Font.setStyleHint(QFont::SansSerif);  // the nearest the machine has
  Font.setPixelSize(kFontPixels);
  return Font;
}

}  // namespace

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
  setObjectName("Form1");
  setWindowTitle(kApplicationTitle);
  setFont(WindowFont());
  setMinimumHeight(kListsTop + kListsLeastHeight + 1 + kStatusBarHeight);
  CreateComponents();
  const QScreen* Screen = QGuiApplication::screenAt(kWindowPosition);
  if (!Screen) Screen = QGuiApplication::primaryScreen();
  PlaceOn(Screen ? Screen->availableGeometry() : QRect(kWindowPosition, kClientSize));
  PlaceComponents();
  SetTabOrder();
  ConnectHandlers();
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
}

TForm1::~TForm1() {
  // Children still signal while the window tears them down (the mode box
  // finishes its editing when it loses the focus); this part of the window
  // is gone by then.
  for (QObject* Child : children()) Child->disconnect(this);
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

  Button1 = Named(new QPushButton("Convert Selected", this), "Button1");
  QFont Bold = font();
  Bold.setBold(true);
  Button1->setFont(Bold);

  ProgressBar1 = Named(new TProgressBar(this), "ProgressBar1");
  ProgressBar1->SetMax(100);
  ProgressBar1->SetPosition(0);
  ProgressBar1->setTextVisible(false);

  DriveComboBox2 = Named(new TDriveComboBox(MountedDrives(), this), "DriveComboBox2");
  DirectoryListBox2 = Named(new TDirectoryListBox(this), "DirectoryListBox2");
  FileListBox2 =
      Named(new TFileListBox(Directions()[0].TargetMask, QAbstractItemView::SingleSelection, this),
            "FileListBox2");

  StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
}

void TForm1::PlaceComponents() {
  Image1->setGeometry(176, 8, 209, 105);
  Bevel1->setGeometry(176, 8, 209, 105);
  DriveComboBox1->setGeometry(8, 8, 161, 19);
  DirectoryListBox1->setGeometry(8, 32, 161, 161);
  FileListBox1->setGeometry(8, kListsTop, 273, kListsHeight);
  ComboBox1->setGeometry(208, 120, 153, 21);
  Button1->setGeometry(224, 144, 121, 25);
  ProgressBar1->setGeometry(176, 176, 209, 17);
  DriveComboBox2->setGeometry(392, 8, 161, 19);
  DirectoryListBox2->setGeometry(392, 32, 161, 161);
  FileListBox2->setGeometry(280, kListsTop, 273, kListsHeight);
  PlaceStatusBar();
}

QRect TForm1::ClientAreaOn(const QRect& Available) {
  // The design's position is the frame's, its outer size the client's with
  // the frame around it.
  const QRect Frame =
      FitOnScreen(QRect(kWindowPosition, kClientSize.grownBy(kDesignFrame)), Available);
  return Frame.marginsRemoved(kDesignFrame);
}

void TForm1::PlaceOn(const QRect& Available) { setGeometry(ClientAreaOn(Available)); }

void TForm1::PlaceStatusBar() {
  StatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
  // The lists end above the status bar, one row clear of it as the design
  // has them, scrolling what no longer fits.
  const int ListsHeight =
      std::clamp(height() - kStatusBarHeight - 1 - kListsTop, kListsLeastHeight, kListsHeight);
  for (TFileListBox* List : {FileListBox1, FileListBox2}) List->resize(List->width(), ListsHeight);
}

void TForm1::SetTabOrder() {
  QWidget* const Order[] = {FileListBox1, DriveComboBox1, DirectoryListBox1,
                            Button1,      DriveComboBox2, DirectoryListBox2,
                            FileListBox2, ProgressBar1,   ComboBox1};
  for (std::size_t I = 1; I < std::size(Order); ++I) setTabOrder(Order[I - 1], Order[I]);
}

void TForm1::LinkFileControls() {
  const std::string StartFolder = ProcessFolder();
  TFailures Failures;
  for (auto [Drives, Tree, List] : {std::tuple{DriveComboBox1, DirectoryListBox1, FileListBox1},
                                    std::tuple{DriveComboBox2, DirectoryListBox2, FileListBox2}}) {
    Tree->SetFileList(List);
    Drives->SetDirList(Tree);
    // Even a start folder that cannot be read is shown, with the path to it.
    Failures.Run([&, Tree = Tree] { Tree->ShowDirectory(StartFolder); });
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
}

TPreviewWindow* TForm1::OpenPreview(const TFileListBox* List, int Row) {
  const std::vector<TBatchItem> Items = List->Items();
  if (Running() || Row < 0 || std::size_t(Row) >= Items.size()) return nullptr;
  auto* Preview =
      new TPreviewWindow(JoinPath(List->Directory(), Items[std::size_t(Row)].FileName), Executor_, this);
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

void TForm1::Button1Click() {
  if (Running()) return;
  OverwriteAll_.reset();
  TRunOutcome Outcome;
  {
    TBackgroundRun Run(*this, *this, Jobs_, Executor_);
    const TRunUnderWay UnderWay(*this, Run);
    Outcome = Run.Execute();
  }
  switch (Outcome.End) {
    case TRunOutcome::TEnd::Completed:
      break;
    case TRunOutcome::TEnd::Stopped:
      ReportStop(Outcome.NotAttempted);
      break;
    case TRunOutcome::TEnd::Failed:
      try {
        std::rethrow_exception(Outcome.Failure);
      } catch (const std::exception& Failure) {
        ShowFailure(FailureBoxText(Outcome.FailedFile, Failure));
      }
      break;
  }
  if (CloseAfterRun_) return void(close());
  if (!ChangedTrees_.empty()) ShowFailures([this] { RelistChangedFolders(); });
}

// While it lives, the window knows its run and filters the application's
// input; whatever ends the run ends both.
TForm1::TRunUnderWay::TRunUnderWay(TForm1& Form, TBackgroundRun& Run) : Form_(Form) {
  Form_.Run_ = &Run;
  qApp->installEventFilter(&Form_);
}

TForm1::TRunUnderWay::~TRunUnderWay() {
  qApp->removeEventFilter(&Form_);
  Form_.Run_ = nullptr;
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
  if (!Running()) return QWidget::closeEvent(Event);
  // The file being written is finished first; the window closes after it.
  CloseAfterRun_ = true;
  StopRun();
  Event->ignore();
}

std::vector<TBatchItem> TForm1::SourceItems() { return FileListBox1->Items(); }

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
}

void TForm1::SetStatusText(const std::string& Text) {
  StatusBar1->showMessage(QString::fromStdString(Text));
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

bool TForm1::ConfirmOverwrite(const std::string& Path) {
  if (OverwriteAll_) return *OverwriteAll_;
  const std::string Name = std::filesystem::path(Path).filename().string();
  switch (Dialogs_->AskOverwrite(this, kConfirmCaption, kOverwriteQuestion,
                                 QFile::decodeName(QByteArray::fromStdString(Name)))) {
    case TOverwriteAnswer::Yes:
      return true;
    case TOverwriteAnswer::No:
      return false;
    case TOverwriteAnswer::YesToAll:
      OverwriteAll_ = true;
      return true;
    case TOverwriteAnswer::NoToAll:
      OverwriteAll_ = false;
      return false;
  }
  return true;
}

void TForm1::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  PlaceStatusBar();  // anchored to the bottom edge, and the lists above it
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
