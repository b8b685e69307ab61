#pragma once

#include <cstdint>

namespace cv::hashdb {

struct Config {
  int64_t CleanCacheSize = 0;  ///< In bytes; there is no such cache unless it is positive.
};

}  // namespace cv::hashdb
