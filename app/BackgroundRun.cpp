#include "app/BackgroundRun.h"

#include <QEventLoop>
#include <QMetaObject>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace meshferry {

namespace {

// The host the worker sees: every call goes to the window's host on the
// window's thread, a failure there comes back to the worker as it was.
class TForwardingHost : public TBatchHost {
 public:
  TForwardingHost(TBatchHost& Window, QObject& Context, const std::atomic<bool>& Stop)
      : Window_(Window), Context_(Context), Stop_(Stop) {}

  std::vector<TBatchItem> SourceItems() override {
    return OnWindow([this] { return Window_.SourceItems(); });
  }
  std::string ModeText() override {
    return OnWindow([this] { return Window_.ModeText(); });
  }
  std::string SourceFolder() override {
    return OnWindow([this] { return Window_.SourceFolder(); });
  }
  std::string TargetFolder() override {
    return OnWindow([this] { return Window_.TargetFolder(); });
  }
  void SetProgressMax(int Max) override {
    OnWindow([&] { Window_.SetProgressMax(Max); });
  }
  // The run sets the position before it looks at an item: the one place
  // between two items where it can end. Position 0 is the first item, or
  // the reset after the last one, when there is nothing left to stop.
  void SetProgressPosition(int Position) override {
    OnWindow([&] { Window_.SetProgressPosition(Position); });
  }
  bool StopRequested() override { return Stop_; }
  void ShowClosingMessage(const std::string& Text) override {
    OnWindow([&] { Window_.ShowClosingMessage(Text); });
  }
  bool ContinueAfterFailure(const std::string& FileName, const std::exception& Failure) override {
    return OnWindow([&] { return Window_.ContinueAfterFailure(FileName, Failure); });
  }
  void SetStatusText(const std::string& Text) override {
    OnWindow([&] { Window_.SetStatusText(Text); });
  }
  void RefreshTargetList() override {
    OnWindow([&] { Window_.RefreshTargetList(); });
  }
  bool ConfirmOverwrite(const std::string& Path) override {
    return OnWindow([&] { return Window_.ConfirmOverwrite(Path); });
  }
  void FileProgress(std::uint64_t Bytes) override {
    OnWindow([&] { Window_.FileProgress(Bytes); });
  }
  TOverwriteReply AnswerOverwrite(const std::string& Path) override {
    return OnWindow([&] { return Window_.AnswerOverwrite(Path); });
  }
  TJobOptions JobOptions() override {
    return OnWindow([this] { return Window_.JobOptions(); });
  }
  void ReportSaved(const std::string& FileName, const std::string& OutputName, bool Saved,
                   const std::string& LeftOut) override {
    OnWindow([&] { Window_.ReportSaved(FileName, OutputName, Saved, LeftOut); });
  }
  void ReportWarning(const std::string& FileName, const std::string& SavedStatus,
                     const std::string& Warning) override {
    OnWindow([&] { Window_.ReportWarning(FileName, SavedStatus, Warning); });
  }
  // CommitOutput stays the default, here: putting the file in place is file
  // work for the worker; its question goes to the window as above.

 private:
  template <class TCall>
  std::invoke_result_t<TCall> OnWindow(TCall Call) {
    using TResult = std::invoke_result_t<TCall>;
    std::exception_ptr Failure;
    std::conditional_t<std::is_void_v<TResult>, bool, std::optional<TResult>> Result{};
    QMetaObject::invokeMethod(
        &Context_,
        [&] {
          try {
            if constexpr (std::is_void_v<TResult>)
              Call();
            else
              Result = Call();
          } catch (...) {
            Failure = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (Failure) std::rethrow_exception(Failure);
    if constexpr (!std::is_void_v<TResult>) return std::move(*Result);
  }

  TBatchHost& Window_;
  QObject& Context_;
  const std::atomic<bool>& Stop_;
};

}  // namespace

TBackgroundRun::TBackgroundRun(TBatchHost& WindowHost, QObject& Window, const TBatchJobs& Jobs,
                               TExecutor& Executor)
    : WindowHost_(WindowHost), Window_(Window), Jobs_(Jobs), Executor_(Executor) {}

TRunOutcome TBackgroundRun::Execute() {
  TForwardingHost Host(WindowHost_, Window_, StopRequested_);
  TRunOutcome Outcome;
  QEventLoop Loop;
  {
    std::jthread Worker([&] {
      try {
        Outcome = RunList(Host, Jobs_, Executor_);
      } catch (...) {
        Outcome.End = TRunOutcome::TEnd::Failed;
        Outcome.Failure = std::current_exception();
      }
      // Queued, so it takes effect inside Loop.exec even if posted before it.
      QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    Loop.exec();
  }  // the worker is joined here
  return Outcome;
}

}  // namespace meshferry
