/*
 * Gathers answers under one lock, so that the first call of Finish writes the packet and later
 * ones return at once.
 */
#include "net/rpc/answers.h"

#include <span>

namespace cv::rpc {

void Answers::Push(std::optional<Message> answer) {
  const MutexLock lock(mutex_);
  ++served_;
  if (answer) {
    answers_.Messages.push_back(std::move(*answer));
  }
}

void Answers::Finish(const Error& error) {
  const MutexLock lock(mutex_);
  if (std::exchange(finished_, true)) {
    return;
  }

  // Notifications count in `served_` too: with 2 of 3 messages served, this starts at the third.
  for (const Message& call : std::span(calls_.Messages).subspan(served_)) {
    if (!call.IsNotification()) {
      answers_.Messages.push_back(call.Answer(error));
    }
  }
  if (!answers_.Messages.empty()) {
    write_(answers_);
  }
}

}  // namespace cv::rpc
