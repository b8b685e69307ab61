#pragma once

#include <string>

#include "base/clock.h"

// Times as chains give them: in whole Unix seconds, which reach further than a `WallTime`.
namespace cv::genesis {

enum class TimeZone { kLocal, kUTC };

uint64_t UnixNow(const Clock& clock);

/// The time by a pattern of strftime(3), or as a number if the calendar doesn't reach it.
std::string FormatUnixTime(uint64_t seconds, const char* pattern, TimeZone zone);

}  // namespace cv::genesis
