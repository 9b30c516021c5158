#pragma once
// What the two halves of file access on Windows share (FileWindows.cpp:
// paths, messages, reading; FileReplaceWindows.cpp: the replacement policy).
// Windows only.

#include <windows.h>

#include <string>

namespace meshferry {

// Path as the wide file functions take it: absolute, and beyond the classic
// length limit given the prefix that lifts it.
std::wstring SystemPath(const std::string& Path);

[[noreturn]] void RaiseInOut(DWORD Code);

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
