#pragma once
// The main window: the source side on the left, the target side on the
// right, the title picture, mode box, button and progress bar in the middle,
// the status bar along the bottom. The window is the batch run's host.

#include <QProgressBar>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QElapsedTimer>

#include "app/Dialogs.h"
#include "convert/BatchRun.h"
#include "convert/JobOptions.h"
#include "platform/Executor.h"

class QCloseEvent;
class QFileSystemWatcher;
class QTimer;
class QComboBox;
class QFocusFrame;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class QResizeEvent;
class QStatusBar;

namespace meshferry {

class TBackgroundRun;
class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;
class TImage;
class TPreviewWindow;
class TSplitHandle;

// Captions the window, and as the application's title the message boxes.
inline constexpr const char* kApplicationTitle = "meshferry - XM/ASE converter";

// A progress bar that stays empty, not busy, at a maximum of 0, as a run over
// an empty list sets it. Its positions are items; between two it stands at
// the share of the current item's bytes done.
class TProgressBar : public QProgressBar {
 public:
  explicit TProgressBar(QWidget* Parent) : QProgressBar(Parent) {}
  int Max() const { return Max_; }
  void SetMax(int Max) {
    Max_ = Max;
    setRange(0, (Max > 0 ? Max : 1) * kSteps);
  }
  int Position() const { return value() / kSteps; }
  void SetPosition(int Position) { setValue(Position * kSteps); }
  // Within item Position, Share (0 to 1) of it done.
  void SetWithin(int Position, double Share) {
    setValue(Position * kSteps + static_cast<int>(std::clamp(Share, 0.0, 1.0) * (kSteps - 1)));
  }

 private:
  static constexpr int kSteps = 1000;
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
  // Added to the design: Stop beside "Convert Selected", the choice of the
  // objects of a scene beside the mode box, the run's rate in the status
  // bar, the handle between the halves' lists.
  QPushButton* StopButton = nullptr;
  QToolButton* ObjectButton = nullptr;
  QLabel* RateLabel = nullptr;
  TSplitHandle* SplitHandle = nullptr;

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

  // The one choice of objects for every scene of a run, as --object and
  // --merge are on the command line.
  const TObjectChoice& ObjectChoice() const { return ObjectChoice_; }
  void SetObjectChoice(const TObjectChoice& Choice);
  // The share of the width the source half has (0.5 at the design size).
  double Split() const { return Split_; }
  void SetSplit(double Split);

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
  TOverwriteReply AnswerOverwrite(const std::string& Path) override;
  bool ContinueAfterFailure(const std::string& FileName, const std::exception& Failure) override;
  void FileProgress(std::uint64_t Bytes) override;
  TJobOptions JobOptions() override;

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  // During a run: input to the window goes nowhere, Escape stops the run.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateComponents();
  // Where every component stands for the window's size: the design's
  // places at the design's size; beyond it the trees and lists take the
  // room, shared between the halves by Split_; the status bar along the
  // bottom edge.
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
  void NameForAccessibility();
  // Why a press of "Convert Selected" would run nothing; empty when it runs.
  std::string NothingToRun();
  void CreateObjectMenu();
  void ChooseObjects();
  // The rate at Position of the list, WithinBytes into its file; the rate
  // of DoneBytes, the run Over or not.
  void ShowRate(int Position, std::uint64_t WithinBytes = 0);
  void ShowRateOf(std::uint64_t DoneBytes, bool Over);
  void SetRateText(const QString& Text);
  QString OverwriteDetails(const std::string& Path) const;
  void RememberSettings() const;
  void RestoreSettings();
  // The folder a side starts at: the remembered one while it is there.
  static std::string StartFolderOf(const char* Key);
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
  QFocusFrame* FocusRing_ = nullptr;
  TObjectChoice ObjectChoice_;
  double Split_ = 0.5;
  // The run's list, with the sizes of its selected files, for the rate.
  std::vector<TBatchItem> RunItems_;
  std::vector<std::uint64_t> RunBytes_;  // bytes of the items before each
  std::uint64_t RunDoneBytes_ = 0;       // of the run so far, as last shown
  int RunPosition_ = 0;
  QElapsedTimer RunClock_;
  qint64 AskingMilliseconds_ = 0;  // of the run's time, spent on questions
  // While it lives, a question is up: its time is added to the asking time.
  class TAsking {
   public:
    explicit TAsking(TForm1& Form) : Form_(Form) { Clock_.start(); }
    ~TAsking() { Form_.AskingMilliseconds_ += Clock_.elapsed(); }
    TAsking(const TAsking&) = delete;
    TAsking& operator=(const TAsking&) = delete;

   private:
    TForm1& Form_;
    QElapsedTimer Clock_;
  };
};

}  // namespace meshferry
