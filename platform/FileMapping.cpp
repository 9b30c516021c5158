#include "platform/FileMapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace meshferry {

namespace {

// The recovery point. A SIGBUS handler can only find its data in fixed
// storage that it reads without allocating or locking: the ranges of the
// live mappings, one slot each. A slot is owned while Claimed is set; the
// handler looks at it only while End is nonzero, which is set after Begin
// and cleared before the slot is given back. More mappings at once than
// there are slots (far more than one process parses) are not made; those
// files are read instead.
struct TWatchedRange {
  std::atomic<bool> Claimed{false};
  std::atomic<std::uintptr_t> Begin{0};
  std::atomic<std::uintptr_t> End{0};  // rounded up to whole pages
  std::atomic<bool> Cut{false};
};

constexpr int kWatchedRanges = 64;
TWatchedRange WatchedRanges[kWatchedRanges];
struct sigaction PreviousBusAction;
std::uintptr_t PageBytes = 4096;

// The SIGBUS of a process that never installed this handler.
void PassOn(int Signal, siginfo_t* Info, void* Context) {
  if ((PreviousBusAction.sa_flags & SA_SIGINFO) != 0 && PreviousBusAction.sa_sigaction != nullptr) {
    PreviousBusAction.sa_sigaction(Signal, Info, Context);
  } else if (PreviousBusAction.sa_handler != SIG_DFL && PreviousBusAction.sa_handler != SIG_IGN) {
    PreviousBusAction.sa_handler(Signal);
  } else {
    // The faulting access runs again on return, and the default action
    // ends the process as it would have without this handler.
    ::signal(Signal, SIG_DFL);
  }
}

// A page beyond the end of a file that was cut short: it and every page
// after it to the end of the mapping (all beyond the file's new end) are
// replaced by zeros, so the access runs again and reads zero, and the
// mapping is marked cut.
void OnBusError(int Signal, siginfo_t* Info, void* Context) {
  const auto Address = reinterpret_cast<std::uintptr_t>(Info->si_addr);
  for (TWatchedRange& Range : WatchedRanges) {
    const std::uintptr_t End = Range.End.load();
    const std::uintptr_t Begin = Range.Begin.load();
    if (End == 0 || Address < Begin || Address >= End) continue;
    const std::uintptr_t Page = Address - Address % PageBytes;
    void* const Zeros = ::mmap(reinterpret_cast<void*>(Page), End - Page, PROT_READ,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (Zeros == MAP_FAILED) break;
    Range.Cut.store(true);
    return;
  }
  PassOn(Signal, Info, Context);
}

// Installed once, by the first mapping, ahead of whatever handler was there.
bool InstallRecoveryPoint() {
  static const bool Installed = [] {
    PageBytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction Action {};
    Action.sa_sigaction = &OnBusError;
    Action.sa_flags = SA_SIGINFO;
    ::sigemptyset(&Action.sa_mask);
    return ::sigaction(SIGBUS, &Action, &PreviousBusAction) == 0;
  }();
  return Installed;
}

int ClaimRange() {
  for (int Slot = 0; Slot < kWatchedRanges; ++Slot) {
    bool Free = false;
    if (WatchedRanges[Slot].Claimed.compare_exchange_strong(Free, true)) return Slot;
  }
  return -1;
}

void WatchRange(int Slot, const char* Data, std::size_t Size) {
  TWatchedRange& Range = WatchedRanges[Slot];
  const auto Begin = reinterpret_cast<std::uintptr_t>(Data);
  Range.Cut.store(false);
  Range.Begin.store(Begin);
  Range.End.store(Begin + (Size + PageBytes - 1) / PageBytes * PageBytes);
}

void ReleaseRange(int Slot) {
  TWatchedRange& Range = WatchedRanges[Slot];
  Range.End.store(0);
  Range.Begin.store(0);
  Range.Claimed.store(false);
}

}  // namespace

struct TFileMapping::TStamp {
  dev_t Device;
  ino_t Inode;
  off_t Size;
  timespec Modified;
  timespec Changed;

  bool operator==(const TStamp& Other) const {
    auto Same = [](const timespec& A, const timespec& B) { return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec; };
    return Device == Other.Device && Inode == Other.Inode && Size == Other.Size && Same(Modified, Other.Modified) &&
           Same(Changed, Other.Changed);
  }

  // False when the system cannot tell.
  static bool Of(int Descriptor, TStamp& Stamp) {
    struct stat Info;
    if (::fstat(Descriptor, &Info) != 0) return false;
    Stamp = {Info.st_dev, Info.st_ino, Info.st_size, Info.st_mtim, Info.st_ctim};
    return true;
  }
};

std::unique_ptr<TFileMapping> TFileMapping::Map(const std::string& Path, std::uint64_t MinimumBytes,
                                                std::uint64_t MostBytes) {
  auto File = std::make_unique<TInputFile>(Path);
  TStamp Stamp;
  if (!TStamp::Of(File->Descriptor(), Stamp) || !File->IsRegular()) return nullptr;
  const auto Size = static_cast<std::uint64_t>(Stamp.Size);
  if (Size < std::max<std::uint64_t>(MinimumBytes, 1) || Size > MostBytes || !InstallRecoveryPoint()) return nullptr;
  const int Slot = ClaimRange();
  if (Slot < 0) return nullptr;
  void* const Memory = ::mmap(nullptr, static_cast<std::size_t>(Size), PROT_READ, MAP_PRIVATE, File->Descriptor(), 0);
  if (Memory == MAP_FAILED) {
    ReleaseRange(Slot);
    return nullptr;
  }
  // Read from start to end, by the parse and by the search of its landmarks.
  ::madvise(Memory, static_cast<std::size_t>(Size), MADV_SEQUENTIAL);
  WatchRange(Slot, static_cast<const char*>(Memory), static_cast<std::size_t>(Size));
  return std::unique_ptr<TFileMapping>(new TFileMapping(std::move(File), Stamp, static_cast<const char*>(Memory),
                                                        static_cast<std::size_t>(Size), Slot));
}

TFileMapping::TFileMapping(std::unique_ptr<TInputFile> File, const TStamp& Stamp, const char* Data, std::size_t Size,
                           int Slot)
    : File_(std::move(File)), Stamp_(std::make_unique<TStamp>(Stamp)), Data_(Data), Size_(Size), Slot_(Slot) {}

TFileMapping::~TFileMapping() {
  // No access to the bytes comes after this, so no fault either.
  ReleaseRange(Slot_);
  ::munmap(const_cast<char*>(Data_), Size_);
}

bool TFileMapping::Unchanged() const {
  TStamp Now;
  return !WatchedRanges[Slot_].Cut.load() && TStamp::Of(File_->Descriptor(), Now) && Now == *Stamp_;
}

}  // namespace meshferry
