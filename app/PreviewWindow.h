#pragma once
// The preview of one file, in a window of its own: the mesh that converting
// it would carry, shaded and turnable, and beside it the file's facts (the
// counts, layout, bounding box and warnings that `meshferry info` prints).
// A file that cannot be read shows its error in place of the mesh.

#include <QWidget>
#include <string>

class QPlainTextEdit;

#include "platform/Executor.h"

namespace meshferry {

class TMeshView;

class TPreviewWindow : public QWidget {
  Q_OBJECT

 public:
  // Reads the file at Path (as the file system's bytes) at once.
  // Path is read on Executor's threads.
  TPreviewWindow(const std::string& Path, TExecutor& Executor = SerialExecutor(), QWidget* Parent = nullptr);

  TMeshView* View = nullptr;
  QPlainTextEdit* Facts = nullptr;
  const std::string& Path() const { return Path_; }

 private:
  std::string Path_;
};

}  // namespace meshferry
