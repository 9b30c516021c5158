#include "cli/WindowsConsole.h"

#include <windows.h>

#include <atomic>
#include <istream>
#include <ostream>
#include <string>

#include "platform/WindowsArguments.h"

namespace meshferry {

namespace {

// The console of the running program, for the Ctrl-C handler: the system
// calls it on a thread of its own and with no context, so this is the one
// way to reach the settings it must put back.
std::atomic<TWindowsConsole*> RunningConsole{nullptr};

BOOL WINAPI RestoreOnInterrupt(DWORD Event) {
  if (TWindowsConsole* Console = RunningConsole.load()) Console->Restore();
  (void)Event;
  // Not handled: the system's default handler ends the process. Temporaries
  // go with it, since the system deletes them when their handles close.
  return FALSE;
}

bool IsConsole(DWORD Stream) {
  DWORD Mode;
  return ::GetConsoleMode(::GetStdHandle(Stream), &Mode) != 0;
}

}  // namespace

TWindowsConsole::TWindowsConsole() : Arguments_(CommandLineArguments()) {
  for (const std::string& Argument : Arguments_) ArgumentPointers_.push_back(Argument.c_str());
  // A handle to NUL also passes the run-time's isatty; only a console has a
  // console mode.
  InIsConsole_ = IsConsole(STD_INPUT_HANDLE);
  // A console window that has this process alone was opened for it (a
  // double-click, a drop) and closes with it. Wine's console in a Unix
  // terminal has no window, and the terminal stays.
  DWORD Processes[2];
  OwnsConsole_ = ::GetConsoleWindow() != nullptr && ::GetConsoleProcessList(Processes, 2) == 1;
  HANDLE Err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (::GetConsoleMode(Err, &OldErrMode_)) {
    ErrModeChanged_ = ::SetConsoleMode(Err, OldErrMode_ | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    // A console without escapes (before Windows 10) gets no progress bar.
    ErrDrawsProgress_ = ErrModeChanged_;
  }
  if (IsConsole(STD_OUTPUT_HANDLE) || IsConsole(STD_ERROR_HANDLE)) {
    OldOutputCodePage_ = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(CP_UTF8);
  }
  RunningConsole.store(this);
  ::SetConsoleCtrlHandler(RestoreOnInterrupt, TRUE);
}

TWindowsConsole::~TWindowsConsole() {
  ::SetConsoleCtrlHandler(RestoreOnInterrupt, FALSE);
  RunningConsole.store(nullptr);
  Restore();
}

void TWindowsConsole::HoldWindowOpen(std::ostream& Err, std::istream& In) const {
  if (!OwnsConsole_ || !InIsConsole_) return;
  Err << "Press Enter to close this window." << std::flush;
  std::string Line;
  std::getline(In, Line);
}

void TWindowsConsole::Restore() noexcept {
  if (ErrModeChanged_) ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), OldErrMode_);
  ErrModeChanged_ = false;
  if (OldOutputCodePage_ != 0) ::SetConsoleOutputCP(OldOutputCodePage_);
  OldOutputCodePage_ = 0;
}

}  // namespace meshferry
