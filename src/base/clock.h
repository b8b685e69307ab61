#pragma once

#include <condition_variable>
#include <functional>
#include <stop_token>

#include "base/duration.h"
#include "base/mutex.h"

namespace cv {

inline constexpr TimePoint kNoDeadline = TimePoint::max();

/// Where time comes from. Tests put a `test::ManualClock` in its place.
class Clock {
 public:
  /// The real clock.
  static Clock& System();

  virtual ~Clock() = default;

  virtual TimePoint Now() const = 0;
  virtual WallTime Wall() const = 0;

  /// Waits on `changed` until `ready()` holds, `stop` is requested or `deadline` has come, and
  /// gives the last answer of `ready()`. Most callers want `Context::Wait`.
  virtual bool Wait(std::condition_variable_any& changed, MutexLock& lock,
                    const std::stop_token& stop, TimePoint deadline,
                    const std::function<bool()>& ready) = 0;

  /// The moment `delay` from now, or `kNoDeadline` if that is too far off to tell.
  TimePoint After(Duration delay) const {
    const TimePoint now = Now();
    return delay < kNoDeadline - now ? now + delay : kNoDeadline;
  }
};

}  // namespace cv
