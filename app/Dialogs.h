#pragma once
// The window's modal dialogs behind one interface, so a test can answer them
// in place of a user.

#include <QString>
#include <memory>

class QWidget;

namespace meshferry {

enum class TOverwriteAnswer { Yes, No, YesToAll, NoToAll };

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // The overwrite question with the file's name on a second line: Yes (the
  // default), Yes to All, No (also Escape), No to All.
  virtual TOverwriteAnswer AskOverwrite(QWidget* Parent, const QString& Caption,
                                        const QString& Question, const QString& FileName) = 0;
  // A plain message with one OK button; returns when it is closed.
  virtual void Inform(QWidget* Parent, const QString& Caption, const QString& Text) = 0;
  // An error message with one OK button; returns when it is closed.
  virtual void ShowError(QWidget* Parent, const QString& Caption, const QString& Text) = 0;
};

// The real thing: modal message boxes.
std::unique_ptr<TDialogs> MessageBoxDialogs();

}  // namespace meshferry
