#include "app/Dialogs.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>

namespace meshferry {

namespace {

// A message box sizes itself to its text alone; a short text under a long
// caption would have the caption cut. A spacer in the box's grid makes room
// for the caption and the title bar's buttons.
void FitCaption(QMessageBox& Box) {
  auto* Grid = qobject_cast<QGridLayout*>(Box.layout());
  if (!Grid) return;
  const int TitleButtons = 3 * Box.style()->pixelMetric(QStyle::PM_TitleBarHeight);
  const int Width = QFontMetrics(Box.font()).horizontalAdvance(Box.windowTitle()) + TitleButtons;
  Grid->addItem(new QSpacerItem(Width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                Grid->rowCount(), 0, 1, Grid->columnCount());
}

class TMessageBoxDialogs : public TDialogs {
 public:
  TOverwriteAnswer AskOverwrite(QWidget* Parent, const QString& Caption, const QString& Question,
                                const QString& FileName) override {
    QMessageBox Box(
        QMessageBox::Question, Caption, Question + "\n" + FileName,
        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll, Parent);
    Box.setDefaultButton(QMessageBox::Yes);
    Box.setEscapeButton(QMessageBox::No);
    FitCaption(Box);
    switch (Box.exec()) {
      case QMessageBox::No:
        return TOverwriteAnswer::No;
      case QMessageBox::NoToAll:
        return TOverwriteAnswer::NoToAll;
      case QMessageBox::YesToAll:
        return TOverwriteAnswer::YesToAll;
      default:  // whatever else closes the box goes on, as Yes would
        return TOverwriteAnswer::Yes;
    }
  }

  void Inform(QWidget* Parent, const QString& Caption, const QString& Text) override {
    QMessageBox Box(QMessageBox::NoIcon, Caption, Text, QMessageBox::Ok, Parent);
    FitCaption(Box);
    Box.exec();
  }

  void ShowError(QWidget* Parent, const QString& Caption, const QString& Text) override {
    QMessageBox Box(QMessageBox::Critical, Caption, Text, QMessageBox::Ok, Parent);
    FitCaption(Box);
    Box.exec();
  }
};

}  // namespace

std::unique_ptr<TDialogs> MessageBoxDialogs() { return std::make_unique<TMessageBoxDialogs>(); }

}  // namespace meshferry
