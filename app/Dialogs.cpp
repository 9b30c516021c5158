#include "app/Dialogs.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

namespace meshferry {

namespace {

// A message box sizes itself to its text alone; a short text under a long
// caption would have the caption cut. Its text is given room for the
// caption as window managers draw it (bold, often larger) beside the title
// bar's icon and buttons.
void FitCaption(QMessageBox& Box) {
  auto* Text = Box.findChild<QLabel*>("qt_msgbox_label");
  if (!Text) return;
  QFont Bold = Box.font();
  Bold.setBold(true);
  if (Bold.pixelSize() > 0)
    Bold.setPixelSize(Bold.pixelSize() * 5 / 4);
  else
    Bold.setPointSizeF(Bold.pointSizeF() * 1.25);
  const int TitleBar = Box.style()->pixelMetric(QStyle::PM_TitleBarHeight);
  // Qt adds the application's name to a caption that is not that name.
  QString Caption = Box.windowTitle();
  const QString Application = QGuiApplication::applicationDisplayName();
  if (!Application.isEmpty() && Caption != Application)
    Caption += QString::fromUtf8(" \u2014 ") + Application;
  // Never less than the text needs: a minimum set here replaces the one the
  // text would ask for.
  const int ForCaption = QFontMetrics(Bold).horizontalAdvance(Caption) + 5 * TitleBar;
  Text->setMinimumWidth(std::max(ForCaption, Text->minimumSizeHint().width()));
}

// An icon of the desktop's theme, the style's own where the theme has none.
QIcon Themed(const char* Name, QStyle::StandardPixmap Fallback, const QWidget& For) {
  return QIcon::fromTheme(Name, For.style()->standardIcon(Fallback, nullptr, &For));
}

// The "to All" buttons look like the answers they give for every file.
void SetButtonIcon(QMessageBox& Box, QMessageBox::StandardButton Button, QMessageBox::StandardButton Like) {
  QAbstractButton* Target = Box.button(Button);
  QAbstractButton* Model = Box.button(Like);
  if (Target && Model) Target->setIcon(Model->icon());
}

class TMessageBoxDialogs : public TDialogs {
 public:
  TOverwriteAnswer AskOverwrite(QWidget* Parent, const QString& Caption, const QString& Question,
                                const QString& FileName, const QString& Details) override {
    QMessageBox Box(QMessageBox::Question, Caption, Question + "\n" + FileName,
                    QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll |
                        QMessageBox::Cancel,
                    Parent);
    Box.setDefaultButton(QMessageBox::Yes);
    Box.setEscapeButton(QMessageBox::No);
    Box.setInformativeText(Details);
    SetButtonIcon(Box, QMessageBox::YesToAll, QMessageBox::Yes);
    SetButtonIcon(Box, QMessageBox::NoToAll, QMessageBox::No);
    FitCaption(Box);
    switch (Box.exec()) {
      case QMessageBox::Cancel:
        return TOverwriteAnswer::Cancel;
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

  bool AskGoOnAfterFailure(QWidget* Parent, const QString& Caption, const QString& Text) override {
    QMessageBox Box(QMessageBox::Critical, Caption, Text, QMessageBox::NoButton, Parent);
    QPushButton* GoOn = Box.addButton("&Skip and Go On", QMessageBox::AcceptRole);
    QPushButton* Stop = Box.addButton("S&top", QMessageBox::RejectRole);
    GoOn->setIcon(Themed("media-seek-forward", QStyle::SP_MediaSeekForward, Box));
    Stop->setIcon(Themed("process-stop", QStyle::SP_BrowserStop, Box));
    Box.setDefaultButton(Stop);
    Box.setEscapeButton(Stop);
    FitCaption(Box);
    Box.exec();
    return Box.clickedButton() == GoOn;
  }
};

}  // namespace

std::unique_ptr<TDialogs> MessageBoxDialogs() { return std::make_unique<TMessageBoxDialogs>(); }

}  // namespace meshferry
