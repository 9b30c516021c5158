#pragma once
// The main window: the source side on the left, the target side on the
// right, the title picture, mode box, button and progress bar in the middle,
// the status bar along the bottom. The window is the batch run's host.

#include <QProgressBar>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Dialogs.h"
#include "convert/BatchRun.h"
#include "platform/Executor.h"

class QCloseEvent;
class QFileSystemWatcher;
class QTimer;
class QComboBox;
class QFrame;
class QPushButton;
class QResizeEvent;
class QStatusBar;

namespace meshferry {

class TBackgroundRun;
class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;
class TImage;
class TPreviewWindow;

// Captions the window, and as the application's title the message boxes.
inline constexpr const char* kApplicationTitle = "meshferry - XM/ASE converter";

// A progress bar that stays empty, not busy, at a maximum of 0, as a run over
// an empty list sets it.
class TProgressBar : public QProgressBar {
 public:
  explicit TProgressBar(QWidget* Parent) : QProgressBar(Parent) {}
  int Max() const { return Max_; }
  void SetMax(int Max) {
    Max_ = Max;
    setRange(0, Max > 0 ? Max : 1);
  }
  int Position() const { return value(); }
  void SetPosition(int Position) { setValue(Position); }

 private:
  int Max_ = 100;
};

class TForm1 : public QWidget, public TBatchHost {
  Q_OBJECT

 public:
  // All file controls start at the process's current folder.
  explicit TForm1(QWidget* Parent = nullptr);
  ~TForm1() override;

  // The components; the window owns them.
  TImage* Image1 = nullptr;
  QFrame* Bevel1 = nullptr;
  TDriveComboBox* DriveComboBox1 = nullptr;
  TDirectoryListBox* DirectoryListBox1 = nullptr;
  TFileListBox* FileListBox1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QPushButton* Button1 = nullptr;
  TProgressBar* ProgressBar1 = nullptr;
  TDriveComboBox* DriveComboBox2 = nullptr;
  TDirectoryListBox* DirectoryListBox2 = nullptr;
  TFileListBox* FileListBox2 = nullptr;
  QStatusBar* StatusBar1 = nullptr;

  // The mode switch: the masks of the mode the text names exactly, then both
  // lists anew whatever the text.
  void ComboBox1Change();
  // The batch run, off the window's thread; returns when it has ended. The
  // window stays painted meanwhile but takes no input, except Escape and the
  // close button, which stop the run after the current file. A failure is
  // shown in an error box that names the file.
  void Button1Click();
  bool Running() const { return Run_ != nullptr; }
  // At the design's place when it fits on Available (a screen's area free
  // of panels), else moved, and only if need be shrunk, to fit.
  void PlaceOn(const QRect& Available);
  // Opens the preview of the file at Row of List in a window of its own;
  // what double-click or Enter on a listed file does. None during a run.
  TPreviewWindow* OpenPreview(const TFileListBox* List, int Row);
  // Where PlaceOn puts the client area (the window less its border and
  // caption, taken as the design's).
  static QRect ClientAreaOn(const QRect& Available);

  void SetDialogs(std::unique_ptr<TDialogs> Dialogs) { Dialogs_ = std::move(Dialogs); }
  void SetJobs(const TBatchJobs& Jobs) { Jobs_ = Jobs; }

  // The batch run's view of the window.
  std::vector<TBatchItem> SourceItems() override;
  std::string ModeText() override;
  std::string SourceFolder() override;
  std::string TargetFolder() override;
  void SetProgressMax(int Max) override;
  void SetProgressPosition(int Position) override;
  void ShowClosingMessage(const std::string& Text) override;
  void SetStatusText(const std::string& Text) override;
  void RefreshTargetList() override;
  bool ConfirmOverwrite(const std::string& Path) override;

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  // During a run: input to the window goes nowhere, Escape stops the run.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateComponents();
  void PlaceComponents();
  void SetTabOrder();
  void LinkFileControls();
  void ConnectHandlers();
  // The lists follow their folders on disk: a change there lists the side
  // anew (after the run, when one is under way); F5 lists both anew.
  void WatchShownFolders();
  void FolderChangedOnDisk(const QString& Folder);
  void RelistChangedFolders();
  void RelistBothSides();
  // The drive pickers follow the volumes mounted and unmounted.
  void FollowMounts();
  void PlaceStatusBar();
  // What the event loop's default handler does with a failure: an error box
  // captioned with the application's title; the window stays usable.
  void ShowFailures(const std::function<void()>& Handler);
  void ShowFailure(const QString& Message);
  void ReportStop(const std::string& NotAttempted);
  void StopRun();
  static QString ApplicationTitle();
  // The failure box of a run: the file, the place in it when known, the message.
  static QString FailureBoxText(const std::string& FileName, const std::exception& Failure);

  class TRunUnderWay {
   public:
    TRunUnderWay(TForm1& Form, TBackgroundRun& Run);
    ~TRunUnderWay();
    TRunUnderWay(const TRunUnderWay&) = delete;
    TRunUnderWay& operator=(const TRunUnderWay&) = delete;

   private:
    TForm1& Form_;
  };

  std::unique_ptr<TDialogs> Dialogs_;
  TBatchJobs Jobs_;
  // The threads of the runs' and the previews' reading and writing: one
  // worker per core, as the command line has by default.
  TExecutor Executor_;
  TBackgroundRun* Run_ = nullptr;  // the run under way, if any
  bool CloseAfterRun_ = false;
  // "Yes to All" or "No to All" answers every question left in the run.
  std::optional<bool> OverwriteAll_;
  QFileSystemWatcher* Watcher_;
  std::set<TDirectoryListBox*> ChangedTrees_;  // sides to list anew
  QTimer* MountPoll_;
};

}  // namespace meshferry
