#pragma once
// The preview of one file, in a window of its own: the mesh that converting
// it with the run's object choice would carry, lit and turnable, and beside
// it the file's facts (what `meshferry info` prints), its objects with those
// the choice takes marked, and why converting would fail when it would. A
// file that cannot be read shows its error in place of the mesh. Escape
// and Ctrl+W close it.

#include <QWidget>
#include <string>

class QLabel;
class QListWidget;
class QPlainTextEdit;

#include "convert/JobOptions.h"
#include "platform/Executor.h"

namespace meshferry {

class TMeshView;

class TPreviewWindow : public QWidget {
  Q_OBJECT

 public:
  // Reads the file at Path (as the file system's bytes) at once, on
  // Executor's threads. With a Parent (the main window) it opens beside it.
  TPreviewWindow(const std::string& Path, TExecutor& Executor = SerialExecutor(), QWidget* Parent = nullptr,
                 const TObjectChoice& Choice = {});

  TMeshView* View = nullptr;
  QPlainTextEdit* Facts = nullptr;
  QLabel* Objects = nullptr;     // "Objects (the run writes the first):"
  QListWidget* ObjectList = nullptr;
  QLabel* Refusal = nullptr;     // why converting would fail; hidden when it would not
  QLabel* ViewFacts = nullptr;   // the up axis and the shading
  const std::string& Path() const { return Path_; }

  // The path as the window shows it: beneath the home folder "~/...",
  // elsewhere the file's name alone (a build folder's path says nothing).
  static QString ShownPath(const std::string& Path);

 protected:
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void ShowFacts(TExecutor& Executor);
  void ShowViewFacts();
  void PlaceBeside(const QWidget& Main);

  std::string Path_;
};

}  // namespace meshferry
