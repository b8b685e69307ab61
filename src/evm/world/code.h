#pragma once

#include <memory>

#include "base/bytes.h"

namespace cv::evm {

/// A contract's code: immutable bytes that all copies share. A running frame keeps a copy, so its
/// code outlives whatever happens to the account. Converts to `ByteView`.
class Code {
 public:
  Code() = default;
  explicit Code(Bytes bytes) : bytes_(std::make_shared<const Bytes>(std::move(bytes))) {}

  const uint8_t* data() const { return bytes_ ? bytes_->data() : nullptr; }
  size_t size() const { return bytes_ ? bytes_->size() : 0; }
  bool empty() const { return size() == 0; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size(); }

 private:
  std::shared_ptr<const Bytes> bytes_;
};

}  // namespace cv::evm
