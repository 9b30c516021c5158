#include "platform/SignalCleanup.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

namespace meshferry {

namespace {

// Fixed storage the handler can read without allocating or locking: a slot
// is owned while Used is set, and its path is complete before Used is.
struct TSlot {
  std::atomic<bool> Claimed{false};
  std::atomic<bool> Used{false};
  char Path[PATH_MAX]{};
};

constexpr int kSlots = 256;
// Constant-initialised, so the slots are zero pages of .bss until a path is
// written: an initialiser run at start-up would touch all 1 MiB of them
// (256 page faults, a millisecond of every run, even of --version).
constinit TSlot Slots[kSlots];

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction Previous[NSIG];

// All that the handler decides on, in one word, so that each decision is one
// atomic step on any thread: how many deferring sections are under way, the
// first signal that waits for them, and whether the process is ending. The
// process only ends with no section under way, and no section starts while
// it ends: so the registrations, which change only inside sections, stand
// still while the handler reads them.
constexpr std::uint32_t kSections = 0xFFFF;
constexpr int kWaitingShift = 16;
constexpr std::uint32_t kWaiting = 0xFFu << kWaitingShift;
constexpr std::uint32_t kEnding = 1u << 24;
static_assert(NSIG <= 0xFF, "a signal number fits the waiting field");
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the handler may use it");
std::atomic<std::uint32_t> State{0};

void RemoveRegistered() {
  for (TSlot& Slot : Slots)
    if (Slot.Used.load()) ::unlink(Slot.Path);
}

void OnTerminatingSignal(int Signal);

void InstallHandler(int Signal) {
  struct sigaction Handler {};
  Handler.sa_handler = &OnTerminatingSignal;
  sigemptyset(&Handler.sa_mask);
  for (int Other : kCleanedSignals) sigaddset(&Handler.sa_mask, Other);
  // A signal that waits must not fail the calls it interrupts.
  Handler.sa_flags = SA_RESTART;
  ::sigaction(Signal, &Handler, nullptr);
}

// With kEnding set: removes the registered temporaries, then does what was
// there before, a handler of the host or the default action, which ends the
// process with the signal as its status. Should the host's handler let the
// process live on, the cleanup is in place again.
void EndWith(int Signal) {
  RemoveRegistered();
  ::sigaction(Signal, &Previous[Signal], nullptr);
  sigset_t Only, Before;
  sigemptyset(&Only);
  sigaddset(&Only, Signal);
  ::pthread_sigmask(SIG_UNBLOCK, &Only, &Before);
  ::raise(Signal);
  ::pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  InstallHandler(Signal);
  State.fetch_and(~kEnding);
}

void OnTerminatingSignal(int Signal) {
  const int Saved = errno;
  std::uint32_t Now = State.load();
  std::uint32_t Next;
  do {
    if (Now & kEnding) return;  // another thread ends the process already
    if ((Now & kSections) == 0)
      Next = Now | kEnding;
    else if ((Now & kWaiting) == 0)
      Next = Now | (static_cast<std::uint32_t>(Signal) << kWaitingShift);
    else
      return;  // one waits already; the first sent is the one that acts
  } while (!State.compare_exchange_weak(Now, Next));
  if (Next & kEnding) EndWith(Signal);
  errno = Saved;
}

void Install() {
  for (int Signal : kCleanedSignals) {
    struct sigaction Current {};
    ::sigaction(Signal, nullptr, &Current);
    if (Current.sa_handler == SIG_IGN) continue;
    Previous[Signal] = Current;
    InstallHandler(Signal);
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
  std::uint32_t Now = State.load();
  for (;;) {
    if (Now & kEnding) {
      // The process is ending, or a host's handler decides whether it does:
      // nothing new starts meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Now = State.load();
      continue;
    }
    if (State.compare_exchange_weak(Now, Now + 1)) return;
  }
}

TDeferTerminatingSignals::~TDeferTerminatingSignals() {
  std::uint32_t Now = State.load();
  std::uint32_t Next;
  int Waiting;
  do {
    Waiting = 0;
    Next = Now - 1;
    if ((Now & kSections) == 1 && (Now & kWaiting) != 0) {
      Waiting = static_cast<int>((Now & kWaiting) >> kWaitingShift);
      Next = (Next & ~kWaiting) | kEnding;
    }
  } while (!State.compare_exchange_weak(Now, Next));
  if (Waiting != 0) EndWith(Waiting);
}

TTemporaryRegistration::TTemporaryRegistration(const std::string& Path) {
  if (Path.size() >= PATH_MAX) return;
  const TDeferTerminatingSignals SlotsStandStill;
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
  const TDeferTerminatingSignals SlotsStandStill;
  Slots[Slot_].Used.store(false);
  Slots[Slot_].Claimed.store(false);
}

}  // namespace meshferry
