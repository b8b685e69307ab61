#pragma once

#include <thread>

#include "base/context.h"
#include "base/mutex.h"

namespace cv::rpc {

/// Pings a peer while a connection is idle, and tells when it has stopped answering.
class KeepAlive {
 public:
  /// Both actions run on a thread of the keep-alive's, which lasts no longer than `context`.
  KeepAlive(const Context& context, std::function<void(const Context&)> ping,
            std::function<void()> give_up);
  ~KeepAlive() { context_.Cancel(); }

  void OnMessageWritten();
  void OnPong();

 private:
  /// Returns when a pong is overdue, or fails when the context ends.
  Status PingUntilSilence();

  const Context context_;
  const std::function<void(const Context&)> ping_;

  Mutex mutex_;
  TimePoint next_ping_ ABSL_GUARDED_BY(mutex_);
  TimePoint pong_due_ ABSL_GUARDED_BY(mutex_) = kNoDeadline;

  std::jthread thread_;
};

}  // namespace cv::rpc
