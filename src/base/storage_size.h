#pragma once

#include <string>

namespace cv {

/// A number of bytes that shows itself in the largest unit it exceeds.
struct StorageSize {
  double Bytes = 0;

  constexpr StorageSize() = default;
  template <class Number>
    requires std::is_arithmetic_v<Number>
  constexpr explicit StorageSize(Number bytes) : Bytes(static_cast<double>(bytes)) {}

  /// "1.50 MiB"
  std::string String() const;

  /// "1.50MiB"
  std::string TerminalString() const;

  auto operator<=>(const StorageSize&) const = default;
};

}  // namespace cv
