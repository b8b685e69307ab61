#pragma once

#include <memory>

#include "base/bytes.h"

namespace cv::trie {

/// An immutable byte string whose copies share one allocation, so that a node's encoding passes
/// between tries, node sets and databases without being copied. Converts to `ByteView`.
class Blob {
 public:
  Blob() = default;

  explicit Blob(ByteView bytes) : size_(bytes.size()) {
    if (size_ > 0) {
      data_ = std::make_shared_for_overwrite<uint8_t[]>(size_);
      std::ranges::copy(bytes, data_.get());
    }
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* data() const { return data_.get(); }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }

  bool operator==(const Blob& other) const { return Equal(*this, other); }

 private:
  std::shared_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

}  // namespace cv::trie
