#pragma once

#include <cstdint>

namespace cv::genesis {

/// A number of a deploy config, in which zero asks for the default.
constexpr uint64_t OrDefault(uint64_t value, uint64_t fallback) {
  return value != 0 ? value : fallback;
}

}  // namespace cv::genesis
