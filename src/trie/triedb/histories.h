#pragma once

#include <cstdint>
#include <vector>

#include "base/bytes.h"

// What the queries over a backend's stored state histories answer.
namespace cv::triedb {

/// Both ends are included.
struct Range {
  uint64_t First = 0;
  uint64_t Last = 0;

  bool operator==(const Range&) const = default;
};

/// The changes of one value.
struct HistoryStats {
  uint64_t Start = 0;  ///< The block of the first history that was inspected.
  uint64_t End = 0;    ///< The block of the last one.
  std::vector<uint64_t> Blocks;
  std::vector<Bytes> Origins;  ///< The value before each of the `Blocks`.
};

}  // namespace cv::triedb
