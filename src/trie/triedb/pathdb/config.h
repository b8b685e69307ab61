#pragma once

#include <cstdint>

namespace cv::pathdb {

/// The default value holds the defaults. Sizes are in bytes.
struct Config {
  uint64_t StateHistory = 90'000;              ///< How many histories to keep; zero keeps all.
  int64_t CleanCacheSize = int64_t{16} << 20;  ///< There is no such cache unless it is positive.
  int64_t DirtyCacheSize = int64_t{64} << 20;  ///< The limit of the node buffer.
  bool ReadOnly = false;
};

/// No node buffer may have a higher limit.
inline constexpr int64_t kMaxBufferSize = int64_t{256} << 20;

}  // namespace cv::pathdb
