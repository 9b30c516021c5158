#pragma once
// Named temporary files that a signal must not leave behind.
//
// SIGINT, SIGTERM and SIGHUP end the process as they always do, but first
// the handler removes every temporary that is registered at that moment. The
// handlers are installed by the first registration (in whichever host: the
// window and the command line alike), never over a signal that the process
// ignores (nohup), and a handler that was there before runs afterwards.
// SIGXFSZ (a file-size limit) is ignored from then on, so the write that
// crosses the limit fails with EFBIG and is reported like any failed write.

#include <string>

namespace meshferry {

// Registered for as long as the object lives. Paths beyond the fixed number
// of slots (far more than one process writes at once) are not registered;
// the stale-temporary sweep still removes them later. Make the file and
// register it while a TDeferTerminatingSignals lives, so that a signal finds
// it either not made yet or registered.
class TTemporaryRegistration {
 public:
  explicit TTemporaryRegistration(const std::string& Path);
  ~TTemporaryRegistration();
  TTemporaryRegistration(const TTemporaryRegistration&) = delete;
  TTemporaryRegistration& operator=(const TTemporaryRegistration&) = delete;

 private:
  int Slot_ = -1;
};

// While one lives, on any thread, SIGINT, SIGTERM and SIGHUP wait: for the
// copy of complete contents over a file rewritten in place, which a signal
// would leave half old, half new, and for a named temporary between its
// making and its registration. Every such signal waits, however often it is
// sent; the first of them takes effect when the last one ends. Only SIGKILL
// (or a power cut) cuts it short.
class TDeferTerminatingSignals {
 public:
  TDeferTerminatingSignals();
  ~TDeferTerminatingSignals();
  TDeferTerminatingSignals(const TDeferTerminatingSignals&) = delete;
  TDeferTerminatingSignals& operator=(const TDeferTerminatingSignals&) = delete;
};

// Installs the handlers now (the registration does it too, when first needed).
void InstallSignalCleanup();

}  // namespace meshferry
