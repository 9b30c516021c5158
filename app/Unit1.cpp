#include "app/Unit1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QStatusBar>
#include <exception>
#include <filesystem>
#include <iterator>
#include <tuple>

#include "app/BackgroundRun.h"
#include "app/Drives.h"
#include "app/FileControls.h"
#include "app/FolderListing.h"
#include "app/TitlePicture.h"

namespace meshferry {

namespace {

// The layout was made for 96 dpi; positions and sizes are pixels of the
// client area.
constexpr QPoint kWindowPosition(486, 187);
constexpr QSize kClientSize(560, 704);
constexpr int kStatusBarHeight = 22;
constexpr int kFontPixels = 11;  // 8 points at 96 dpi

const char* const kConfirmCaption = "Confirm";

QFont WindowFont() {
  QFont Font("MS Sans Serif");
  Font.setStyleHint(QFont::SansSerif);  // the nearest the machine has
  Font.setPixelSize(kFontPixels);
  return Font;
}

}  // namespace

TForm1::TForm1(QWidget* Parent)
    : QWidget(Parent), Dialogs_(MessageBoxDialogs()), Jobs_(DefaultJobs()) {
  // The window is built here as its design describes it. Two parts of that
  // design have no counterpart on this platform and are left out: the
  // application-manifest component (it asked the system for its themed
  // controls; Qt draws in the platform's style anyway) and the fuchsia
  // transparency key (no window pixel is fuchsia, so it never showed).
  setObjectName("Form1");
  setWindowTitle(kApplicationTitle);
  setFont(WindowFont());
  move(kWindowPosition);
  resize(kClientSize);
  CreateComponents();
  PlaceComponents();
  SetTabOrder();
  ConnectHandlers();
  ShowFailures([this] { LinkFileControls(); });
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
  FileListBox1 =
      Named(new TFileListBox(Directions()[0].SourceMask, QAbstractItemView::ExtendedSelection, this),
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
  FileListBox1->setGeometry(8, 200, 273, 481);
  ComboBox1->setGeometry(208, 120, 153, 21);
  Button1->setGeometry(224, 144, 121, 25);
  ProgressBar1->setGeometry(176, 176, 209, 17);
  DriveComboBox2->setGeometry(392, 8, 161, 19);
  DirectoryListBox2->setGeometry(392, 32, 161, 161);
  FileListBox2->setGeometry(280, 200, 273, 481);
  PlaceStatusBar();
}

void TForm1::PlaceStatusBar() {
  StatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
}

void TForm1::SetTabOrder() {
  QWidget* const Order[] = {FileListBox1, DriveComboBox1, DirectoryListBox1,
                            Button1,      DriveComboBox2, DirectoryListBox2,
                            FileListBox2, ProgressBar1,   ComboBox1};
  for (std::size_t I = 1; I < std::size(Order); ++I) setTabOrder(Order[I - 1], Order[I]);
}

void TForm1::LinkFileControls() {
  const std::string StartFolder = ProcessFolder();
  for (auto [Drives, Tree, List] : {std::tuple{DriveComboBox1, DirectoryListBox1, FileListBox1},
                                    std::tuple{DriveComboBox2, DirectoryListBox2, FileListBox2}}) {
    Tree->SetFileList(List);
    Drives->SetDirList(Tree);
    Tree->SetDirectory(StartFolder);
  }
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
  for (TDirectoryListBox* Tree : {DirectoryListBox1, DirectoryListBox2})
    connect(Tree, &TDirectoryListBox::Failed, this, &TForm1::ShowFailure);
}

void TForm1::ComboBox1Change() {
  if (const TDirection* Direction = DirectionOfMode(ModeText())) {
    FileListBox1->SetMask(Direction->SourceMask);
    FileListBox2->SetMask(Direction->TargetMask);
  }
  FileListBox1->ListAnew();
  FileListBox2->ListAnew();
}

void TForm1::Button1Click() {
  if (Running()) return;
  TBackgroundRun Run(*this, *this, Jobs_);
  Run_ = &Run;
  OverwriteAll_.reset();
  qApp->installEventFilter(this);
  const TRunOutcome Outcome = Run.Execute();
  qApp->removeEventFilter(this);
  Run_ = nullptr;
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
        const QString Message = QString::fromStdString(Failure.what());
        ShowFailure(Outcome.FailedFile.empty()
                        ? Message
                        : QFile::decodeName(QByteArray::fromStdString(Outcome.FailedFile)) + "\n" +
                              Message);
      }
      break;
  }
  if (CloseAfterRun_) close();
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

void TForm1::RefreshTargetList() { FileListBox2->ListAnew(); }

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
  PlaceStatusBar();  // the one component anchored to the bottom edge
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

QString TForm1::ApplicationTitle() { return QGuiApplication::applicationDisplayName(); }

}  // namespace meshferry
