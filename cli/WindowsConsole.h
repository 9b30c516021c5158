#pragma once
// What the command line needs from a Windows console, for as long as the
// object lives: the arguments as UTF-8 with wildcards expanded, UTF-8 output
// so the names of files show as they are, and the terminal escapes that the
// progress bar draws with. Everything changed is set back at the end, on
// Ctrl-C too.

#include <iosfwd>
#include <string>
#include <vector>

namespace meshferry {

class TWindowsConsole {
 public:
  TWindowsConsole();
  ~TWindowsConsole();
  TWindowsConsole(const TWindowsConsole&) = delete;
  TWindowsConsole& operator=(const TWindowsConsole&) = delete;

  // argv as UTF-8, wildcards expanded; the pointers live as long as this object.
  const std::vector<const char*>& Arguments() const { return ArgumentPointers_; }
  // A person at a console can answer the overwrite question.
  bool InIsTerminal() const { return InIsConsole_; }
  // Standard error is a console that understands the progress bar's escapes.
  bool ErrIsTerminal() const { return ErrDrawsProgress_; }
  // The console was made for this process alone (a double-click on the
  // program, files dropped on it): it closes when the process ends.
  bool OwnsConsole() const { return OwnsConsole_; }
  // In a console of its own, waits for Enter, so that its last words can be
  // read before the window closes; at once otherwise.
  void HoldWindowOpen(std::ostream& Err, std::istream& In) const;

  // Sets back what the constructor changed; safe to call more than once.
  void Restore() noexcept;

 private:
  std::vector<std::string> Arguments_;
  std::vector<const char*> ArgumentPointers_;
  bool InIsConsole_ = false;
  bool ErrDrawsProgress_ = false;
  bool OwnsConsole_ = false;
  unsigned OldOutputCodePage_ = 0;
  unsigned long OldErrMode_ = 0;
  bool ErrModeChanged_ = false;
};

}  // namespace meshferry
