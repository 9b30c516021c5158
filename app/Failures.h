#pragma once
// Several steps of one action that may each fail: all of them run, and
// their failures are told together afterwards, each different message once
// (two controls showing the same folder fail with the same words).

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/Error.h"

namespace meshferry {

class TFailures {
 public:
  template <class TStep>
  void Run(TStep&& Step) {
    try {
      std::forward<TStep>(Step)();
    } catch (const std::exception& Failure) {
      Add(Failure.what());
    }
  }
  void Add(std::string Message) {
    if (std::find(Messages_.begin(), Messages_.end(), Message) == Messages_.end())
      Messages_.push_back(std::move(Message));
  }
  // One Error with the messages, one per line.
  void ThrowIfAny() const {
    if (Messages_.empty()) return;
    std::string Text = Messages_.front();
    for (std::size_t I = 1; I < Messages_.size(); ++I) Text += "\n" + Messages_[I];
    throw Error(Text);
  }

 private:
  std::vector<std::string> Messages_;
};

}  // namespace meshferry
