#include "app/PreviewWindow.h"

#include <QByteArray>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>

#include "app/MeshView.h"
#include "convert/FileInfo.h"
#include "convert/PreviewMesh.h"

namespace meshferry {

namespace {

constexpr int kFactsWidth = 360;

QString Shown(const std::string& Bytes) {
  return QFile::decodeName(QByteArray::fromStdString(Bytes));
}

}  // namespace

TPreviewWindow::TPreviewWindow(const std::string& Path, TExecutor& Executor, QWidget* Parent)
    : QWidget(Parent, Qt::Window), Path_(Path) {
  setObjectName("Preview");
  setAttribute(Qt::WA_DeleteOnClose);
  // Closing the main window ends the program, whatever previews are open.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(Shown(std::filesystem::path(Path).filename().string()) + " - preview");

  View = new TMeshView(this);
  auto* Hint = new QLabel("Drag to turn, wheel to zoom, W: wire frame, R: start view", this);
  Facts = new QPlainTextEdit(this);
  Facts->setReadOnly(true);
  Facts->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Facts->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Facts->setFixedWidth(kFactsWidth);

  auto* Left = new QVBoxLayout;
  Left->addWidget(View, 1);
  Left->addWidget(Hint);
  auto* Layout = new QHBoxLayout(this);
  Layout->addLayout(Left, 1);
  Layout->addWidget(Facts);

  Facts->setPlainText(Shown(FileInfoText(DescribeFile(Path, Executor))));
  try {
    View->SetMesh(MeshToConvert(Path, Executor));
  } catch (const std::exception& Failure) {
    View->ShowMessage(Shown(Failure.what()));
  }
  resize(900, 560);
  View->setFocus();
}

}  // namespace meshferry
