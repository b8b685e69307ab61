#pragma once

#include <chrono>
#include <string>

namespace cv {

using Duration = std::chrono::nanoseconds;

/// A moment on a clock that never jumps, for time-outs.
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

/// A moment of calendar time.
using WallTime = std::chrono::sys_time<Duration>;

/// "1h2m3.5s", "12.5ms", "0s".
std::string FormatDuration(Duration duration);

/// A duration that shows at most three decimals, cut and never rounded.
struct PrettyDuration {
  Duration Value{};

  std::string String() const;
};

/// The local time by a pattern of strftime(3).
std::string FormatLocalTime(WallTime time, const char* pattern);

/// The local time in the form of RFC 3339, with as many decimals as it has.
std::string FormatRFC3339(WallTime time);

}  // namespace cv
