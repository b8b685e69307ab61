#pragma once

#include <thread>

#include "base/context.h"
#include "base/mutex.h"

namespace cv::rpc {

/// Pings a peer while a connection is idle, or while answers are awaited and nothing comes, and
/// tells when it has stopped answering.
class KeepAlive {
 public:
  /// Both actions run on a thread of the keep-alive's, which lasts no longer than `context`.
  KeepAlive(const Context& context, std::function<void(const Context&)> ping,
            std::function<void()> give_up);
  ~KeepAlive() { context_.Cancel(); }

  /// A message of ours puts the ping off, unless answers are awaited: a connection that still
  /// takes our messages may have a peer that has stopped answering them.
  void OnMessageWritten();

  /// One of the peer's messages puts the ping off while answers are awaited.
  void OnMessageRead();

  void OnPong();
  void ExpectAnswers(bool waiting);

 private:
  /// Returns when a pong is overdue, or fails when the context ends.
  Status PingUntilSilence();

  const Context context_;
  const std::function<void(const Context&)> ping_;

  Mutex mutex_;
  TimePoint next_ping_ ABSL_GUARDED_BY(mutex_);
  TimePoint pong_due_ ABSL_GUARDED_BY(mutex_) = kNoDeadline;
  bool waiting_ ABSL_GUARDED_BY(mutex_) = false;

  std::jthread thread_;
};

}  // namespace cv::rpc
