/*
 * Reads the clock in whole seconds and turns such seconds into calendar text.
 */
#include "genesis/unix_time.h"

#include <array>
#include <ctime>
#include <utility>

namespace cv::genesis {

uint64_t UnixNow(const Clock& clock) {
  return std::chrono::floor<std::chrono::seconds>(clock.Wall().time_since_epoch()).count();
}

std::string FormatUnixTime(uint64_t seconds, const char* pattern, TimeZone zone) {
  const auto time = static_cast<time_t>(seconds);
  const auto split = zone == TimeZone::kUTC ? gmtime_r : localtime_r;
  tm parts{};
  // The cast above is only meaningful if `seconds` fits `time_t`, so that is tested before `split`
  // uses the result.
  if (!std::in_range<time_t>(seconds) || split(&time, &parts) == nullptr) {
    return std::to_string(seconds);
  }

  std::array<char, 128> text{};
  return {text.data(), std::strftime(text.data(), text.size(), pattern, &parts)};
}

}  // namespace cv::genesis
