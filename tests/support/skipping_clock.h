#pragma once

#include <algorithm>

#include "base/clock.h"

namespace cv::test {

/// For a test on one thread: every wait is over at once, and time has passed accordingly. The
/// wall clock starts at 1970.
class SkippingClock final : public Clock {
 public:
  TimePoint Now() const override { return now_; }
  WallTime Wall() const override { return WallTime(now_.time_since_epoch()); }

  bool Wait(std::condition_variable_any&, MutexLock&, const std::stop_token& stop,
            TimePoint deadline, const std::function<bool()>& ready) override {
    if (!ready() && !stop.stop_requested()) {
      now_ = std::max(now_, deadline);
    }
    return ready();
  }

  Duration Elapsed() const { return now_.time_since_epoch(); }

 private:
  TimePoint now_;
};

}  // namespace cv::test
