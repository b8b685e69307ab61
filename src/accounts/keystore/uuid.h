#pragma once

#include <array>
#include <string>

#include "base/result.h"

namespace cv::keystore {

/// An identifier after RFC 4122; all zeros by default.
struct UUID {
  std::array<uint8_t, 16> Octets{};

  /// A fresh one of version 4.
  static Result<UUID> Random();

  /// Takes the canonical form, alone, in braces or behind "urn:uuid:", or 32 bare hex digits.
  static Result<UUID> Parse(std::string_view text);

  /// The canonical form: 8-4-4-4-12 lower-case hex digits.
  std::string String() const;

  bool operator==(const UUID&) const = default;
};

}  // namespace cv::keystore
