#include "platform/SignalCleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace meshferry {

namespace {

// Fixed storage the handler can read without allocating or locking: a slot
// is owned while Used is set, and its path is complete before Used is.
struct TSlot {
  std::atomic<bool> Claimed{false};
  std::atomic<bool> Used{false};
  char Path[PATH_MAX];
};

constexpr int kSlots = 256;
TSlot Slots[kSlots];

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction Previous[NSIG];

void RemoveRegistered() {
  for (TSlot& Slot : Slots)
    if (Slot.Used.load()) ::unlink(Slot.Path);
}

std::atomic<int> Deferring{0};
std::atomic<int> Deferred{0};

void OnTerminatingSignal(int Signal) {
  if (Deferring.load() > 0) {
    Deferred.store(Signal);
    return;
  }
  RemoveRegistered();
  // Then whatever was there before: a handler of the host, or the default
  // action, which ends the process with the signal as its status.
  ::sigaction(Signal, &Previous[Signal], nullptr);
  ::raise(Signal);
}

void Install() {
  for (int Signal : kCleanedSignals) {
    struct sigaction Current {};
    ::sigaction(Signal, nullptr, &Current);
    if (Current.sa_handler == SIG_IGN) continue;
    Previous[Signal] = Current;
    struct sigaction Handler {};
    Handler.sa_handler = &OnTerminatingSignal;
    sigemptyset(&Handler.sa_mask);
    Handler.sa_flags = SA_RESETHAND;
    ::sigaction(Signal, &Handler, nullptr);
  }
  struct sigaction FileSize {};
  ::sigaction(SIGXFSZ, nullptr, &FileSize);
  if (FileSize.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

void InstallSignalCleanup() {
  static std::once_flag Once;
  std::call_once(Once, Install);
}

TDeferTerminatingSignals::TDeferTerminatingSignals() {
  InstallSignalCleanup();
  ++Deferring;
}

TDeferTerminatingSignals::~TDeferTerminatingSignals() {
  if (--Deferring == 0)
    if (const int Signal = Deferred.exchange(0)) OnTerminatingSignal(Signal);
}

TTemporaryRegistration::TTemporaryRegistration(const std::string& Path) {
  InstallSignalCleanup();
  if (Path.size() >= PATH_MAX) return;
  for (int I = 0; I < kSlots; ++I) {
    bool Free = false;
    if (!Slots[I].Claimed.compare_exchange_strong(Free, true)) continue;
    std::memcpy(Slots[I].Path, Path.c_str(), Path.size() + 1);
    Slots[I].Used.store(true);
    Slot_ = I;
    return;
  }
}

TTemporaryRegistration::~TTemporaryRegistration() {
  if (Slot_ < 0) return;
  Slots[Slot_].Used.store(false);
  Slots[Slot_].Claimed.store(false);
}

}  // namespace meshferry
