#pragma once
// Folders reached from an output folder down, never by a path looked up
// again: what keeps every write of a recursive run beneath its output folder
// (DIR) whatever is renamed or swapped for a link while the run goes on.
// FolderHandle.cpp on POSIX descriptors (openat2 with RESOLVE_BENEATH where
// the kernel has it, else openat one component at a time);
// FolderHandleWindows.cpp checks each step's real path instead.

#include <string>

#include "platform/Error.h"

namespace meshferry {

// A step of an output's path leads out of its output folder: the output is
// passed over, not failed, and the run goes on.
class TOutsideError : public Error {
 public:
  using Error::Error;
};

// "<Path> leads to <where it leads>, outside <Root>; nothing is written
// there": the text of a TOutsideError. Where it leads is LeadsTo with its
// links resolved, by default Path's.
std::string OutsideText(const std::string& Path, const std::string& Root, const std::string& LeadsTo = {});

// Links followed one after the other before a path counts as a loop.
inline constexpr int kMostLinksFollowed = 40;

#ifndef _WIN32
// An open descriptor, closed when the object goes.
class TDescriptor {
 public:
  TDescriptor() = default;
  explicit TDescriptor(int Fd) : Fd_(Fd) {}
  ~TDescriptor() { Reset(); }
  TDescriptor(TDescriptor&& Other) noexcept : Fd_(Other.Release()) {}
  TDescriptor& operator=(TDescriptor&& Other) noexcept {
    if (this != &Other) {
      Reset();
      Fd_ = Other.Release();
    }
    return *this;
  }
  int Get() const { return Fd_; }
  explicit operator bool() const { return Fd_ >= 0; }
  int Release() {
    const int Fd = Fd_;
    Fd_ = -1;
    return Fd;
  }
  void Reset();

 private:
  int Fd_ = -1;
};

// The text of the symbolic link at Name in Folder; false (errno set) when
// there is none.
bool ReadLinkAt(int Folder, const std::string& Name, std::string& Link);

// How a path beneath a folder is resolved: by the kernel where it can
// (openat2), or one component at a time; the second is what a kernel
// without openat2 gets, and what the tests choose to try it.
enum class TResolve { KernelWhereAvailable, StepByStep };

// The folder Relative beneath the open folder Root, opened for reading.
// Every component is taken from Root down; "..", and links to folders, are
// followed only while they stay beneath Root (an absolute link counts when
// it names a place beneath Root's own path). Returns the descriptor, or -1
// with errno set: EXDEV when a step leads out of Root, ELOOP after too many
// links, else the system's reason. An empty Relative opens Root again.
int OpenFolderBeneath(int Root, const std::string& Relative, TResolve Way = TResolve::KernelWhereAvailable);
#endif

}  // namespace meshferry
