#pragma once

#include <functional>

#include "base/mutex.h"
#include "net/rpc/message.h"

namespace cv::rpc {

/// Collects the answers to one packet, and writes them at most once: the thread that serves the
/// calls and the one that watches their time limit may race for it.
class Answers {
 public:
  /// `calls` must outlive the answers.
  Answers(const Packet& calls, std::function<void(const Packet&)> write)
      : calls_(calls), write_(std::move(write)), answers_{.IsBatch = calls.IsBatch} {}

  /// Counts the next message as served. A notification has no answer.
  void Push(std::optional<Message> answer);

  /// Writes the answers so far, and `error` for each call that was not served.
  void Finish(const Error& error);

 private:
  const Packet& calls_;
  const std::function<void(const Packet&)> write_;

  Mutex mutex_;
  Packet answers_ ABSL_GUARDED_BY(mutex_);
  size_t served_ ABSL_GUARDED_BY(mutex_) = 0;
  bool finished_ ABSL_GUARDED_BY(mutex_) = false;
};

}  // namespace cv::rpc
