#pragma once

#include <array>
#include <cstring>

#include "base/bytes.h"

namespace cv::crypto {

/// Zeroes `bytes`, even where the compiler sees that nobody reads them again.
inline void ZeroBytes(ByteSpan bytes) {
  if (!bytes.empty()) {
    explicit_bzero(bytes.data(), bytes.size());
  }
}

/// `N` bytes that are wiped when destroyed. Being neither a range nor a `Stringer`, they cannot
/// reach a log line or a document by accident.
template <size_t N>
class Secret {
 public:
  Secret() = default;
  Secret(const Secret&) = default;
  Secret& operator=(const Secret&) = default;
  ~Secret() { ZeroBytes(bytes_); }

  /// At most `N` bytes, with zeros put in front.
  explicit Secret(ByteView bytes) { std::ranges::copy_backward(bytes, bytes_.end()); }

  ByteView View() const { return bytes_; }
  ByteSpan Span() { return bytes_; }

  bool operator==(const Secret&) const = default;

 private:
  std::array<uint8_t, N> bytes_{};
};

}  // namespace cv::crypto
