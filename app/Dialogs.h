#pragma once
// The window's modal dialogs behind one interface, so a test can answer them
// in place of a user.

#include <QString>
#include <memory>

class QWidget;

namespace meshferry {

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // A Yes/No question, Yes the default button, Escape answering No. False
  // only for No.
  virtual bool Confirm(QWidget* Parent, const QString& Caption, const QString& Question) = 0;
  // A plain message with one OK button; returns when it is closed.
  virtual void Inform(QWidget* Parent, const QString& Caption, const QString& Text) = 0;
  // An error message with one OK button; returns when it is closed.
  virtual void ShowError(QWidget* Parent, const QString& Caption, const QString& Text) = 0;
};

// The real thing: modal message boxes.
std::unique_ptr<TDialogs> MessageBoxDialogs();

}  // namespace meshferry
