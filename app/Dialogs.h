#pragma once
// The window's modal dialogs behind one interface, so a test can answer them
// in place of a user.

#include <QString>
#include <memory>

class QWidget;

namespace meshferry {

enum class TOverwriteAnswer { Yes, No, YesToAll, NoToAll, Cancel };

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // The overwrite question with the file's name on a second line: Yes (the
  // default), Yes to All, No (also Escape), No to All, Cancel (ends the
  // run). Details, under the question, sets the file there beside the one
  // it would be replaced with.
  virtual TOverwriteAnswer AskOverwrite(QWidget* Parent, const QString& Caption, const QString& Question,
                                        const QString& FileName, const QString& Details) = 0;
  // A plain message with one OK button; returns when it is closed.
  virtual void Inform(QWidget* Parent, const QString& Caption, const QString& Text) = 0;
  // An error message with one OK button; returns when it is closed.
  virtual void ShowError(QWidget* Parent, const QString& Caption, const QString& Text) = 0;
  // A file of a run failed: the error message with "Skip and Go On" and
  // "Stop" (the default, also Escape). True goes on with the next file.
  virtual bool AskGoOnAfterFailure(QWidget* Parent, const QString& Caption, const QString& Text) = 0;
};

// The real thing: modal message boxes.
std::unique_ptr<TDialogs> MessageBoxDialogs();

}  // namespace meshferry
