#pragma once

#include <atomic>

#include "base/clock.h"
#include "deployer/l1_reader.h"

namespace cv::deployer {

/// Passes over the reader's pauses at once, and waits for the node's answers as the real clock
/// does: a wait as long as a request's deadline, or longer, is one for an answer.
class PausesPassAtOnce final : public Clock {
 public:
  TimePoint Now() const override { return now_; }
  WallTime Wall() const override { return WallTime(Now().time_since_epoch()); }

  bool Wait(std::condition_variable_any& changed, MutexLock& lock, const std::stop_token& stop,
            TimePoint deadline, const std::function<bool()>& ready) override {
    if (deadline == kNoDeadline || deadline - Now() >= kRequestDeadline) {
      return changed.wait(lock, stop, ready);
    }
    if (!ready() && !stop.stop_requested()) {
      now_ = std::max(now_.load(), deadline);
    }
    return ready();
  }

  Duration Elapsed() const { return Now().time_since_epoch(); }

 private:
  std::atomic<TimePoint> now_;
};

}  // namespace cv::deployer
