#pragma once

#include <cstdint>

namespace cv::storage {

/// The byte limit of a range read. The first item always fits, and a limit of zero is none.
class ByteBudget {
 public:
  explicit ByteBudget(uint64_t max_bytes) : max_bytes_(max_bytes) {}

  /// Counts the next item, and tells whether it still fits.
  bool Admit(uint64_t size) {
    total_ += size;
    return ++items_ == 1 || max_bytes_ == 0 || total_ <= max_bytes_;
  }

 private:
  uint64_t max_bytes_;
  uint64_t total_ = 0;
  uint64_t items_ = 0;
};

}  // namespace cv::storage
