#include "base/clock.h"

namespace cv {
namespace {

class SystemClock final : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
  WallTime Wall() const override { return std::chrono::system_clock::now(); }

  bool Wait(std::condition_variable_any& changed, MutexLock& lock, const std::stop_token& stop,
            TimePoint deadline, const std::function<bool()>& ready) override {
    return deadline == kNoDeadline ? changed.wait(lock, stop, ready)
                                   : changed.wait_until(lock, stop, deadline, ready);
  }
};

}  // namespace

Clock& Clock::System() {
  static constinit SystemClock clock;
  return clock;
}

}  // namespace cv
