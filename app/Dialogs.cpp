#include "app/Dialogs.h"

#include <QMessageBox>

namespace meshferry {

namespace {

class TMessageBoxDialogs : public TDialogs {
 public:
  bool Confirm(QWidget* Parent, const QString& Caption, const QString& Question) override {
    QMessageBox Box(QMessageBox::Question, Caption, Question, QMessageBox::Yes | QMessageBox::No,
                    Parent);
    Box.setDefaultButton(QMessageBox::Yes);
    Box.setEscapeButton(QMessageBox::No);
    // Whatever closes the box but No goes on, as an answer of Yes would.
    return Box.exec() != QMessageBox::No;
  }

  void Inform(QWidget* Parent, const QString& Caption, const QString& Text) override {
    QMessageBox Box(QMessageBox::NoIcon, Caption, Text, QMessageBox::Ok, Parent);
    Box.exec();
  }

  void ShowError(QWidget* Parent, const QString& Caption, const QString& Text) override {
    QMessageBox Box(QMessageBox::Critical, Caption, Text, QMessageBox::Ok, Parent);
    Box.exec();
  }
};

}  // namespace

std::unique_ptr<TDialogs> MessageBoxDialogs() { return std::make_unique<TMessageBoxDialogs>(); }

}  // namespace meshferry
