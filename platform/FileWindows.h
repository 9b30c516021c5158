#pragma once
// What the two halves of file access on Windows share (FileWindows.cpp:
// paths, messages, reading; FileReplaceWindows.cpp: the replacement policy).
// Windows only.

#include <windows.h>

#include <shared_mutex>
#include <string>

namespace meshferry {

// Path as the wide file functions take it: absolute, and beyond the classic
// length limit given the prefix that lifts it.
std::wstring SystemPath(const std::string& Path);

[[noreturn]] void RaiseInOut(DWORD Code);
// The same naming the file it concerns, with the reason in words:
// TargetErrorText.
[[noreturn]] void RaiseInOut(DWORD Code, const std::string& Path);

// Why Code arose at Path, in Windows' words: what the path shows (a drive
// that does not exist, a file where a folder should be, a pattern that
// matched nothing), else the code's own ("the file is in use by another
// program", "the file is read-only"), else the system's text.
std::string ReasonText(int ErrorNumber, const std::string& Path);
// "Cannot <What> file \"<absolute path>\". <Reason>", What being "open"
// or "create".
std::string OpenErrorText(const char* What, int ErrorNumber, const std::string& Path);
// A failure of the file at Path: "I/O error 32 (the file is in use by
// another program): C:\out\box.ase", "File access denied (the file is
// read-only): C:\out\box.ase".
std::string TargetErrorText(int ErrorNumber, const std::string& Path);

// Ctrl-C, Ctrl-Break and closing the console end the process at once. While
// complete contents are copied over a file rewritten in place, that waits
// until the copy is done, so that the file is never left half old, half new:
// each copy holds UninterruptedCopy(), the first of them installs
// WaitForInPlaceCopies as a console handler, and that returns (not handling
// the event, so the process ends) once no copy is under way. The system calls
// the handler on a thread of its own, with no context: the lock behind both
// is the one way to reach the copies.
std::shared_lock<std::shared_mutex> UninterruptedCopy();
BOOL WINAPI WaitForInPlaceCopies(DWORD Event);

// A handle that closes itself.
class THandle {
 public:
  THandle() = default;
  explicit THandle(HANDLE Handle) : Handle_(Handle) {}
  ~THandle() { Reset(); }
  THandle(THandle&& Other) noexcept : Handle_(Other.Handle_) { Other.Handle_ = INVALID_HANDLE_VALUE; }
  THandle& operator=(THandle&& Other) noexcept {
    if (this != &Other) {
      Reset();
      Handle_ = Other.Handle_;
      Other.Handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  HANDLE Get() const { return Handle_; }
  explicit operator bool() const { return Handle_ != INVALID_HANDLE_VALUE; }
  void Reset() {
    if (Handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(Handle_);
    Handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE Handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace meshferry
