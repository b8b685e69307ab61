#pragma once

#include "base/fixed_bytes.h"
#include "base/json/value.h"

namespace cv::chain {

/// How one version stands to another. Negative values mean that it is the older one.
enum class ProtocolVersionComparison {
  OutdatedMajor = -4,
  OutdatedMinor,
  OutdatedPatch,
  OutdatedPrerelease,
  Matching,
  AheadPrerelease,
  AheadPatch,
  AheadMinor,
  AheadMajor,
  DiffVersionType = 100,
  DiffBuild,
  EmptyVersion,
  InvalidVersion,
};

struct ProtocolVersion;

/// The fields of a version of type 0, the only type that has any.
struct ProtocolVersionV0 {
  std::array<uint8_t, 8> Build{};  ///< Zero for a standard build.
  uint32_t Major = 0;
  uint32_t Minor = 0;
  uint32_t Patch = 0;
  uint32_t PreRelease = 0;  ///< Zero for a release.

  ProtocolVersion Encode() const;

  bool operator==(const ProtocolVersionV0&) const = default;
};

/// A version of the rollup protocol, as the protocol-versions contract stores it.
struct ProtocolVersion : FixedBytes<32> {
  static Result<ProtocolVersion> UnmarshalText(std::string_view text);

  /// Reads a string as `UnmarshalText` does. Null leaves the version as it is.
  Status UnmarshalJSON(const json::Value& value);

  uint8_t VersionType() const { return (*this)[0]; }

  /// All zero unless the type is 0.
  ProtocolVersionV0 Parse() const;

  /// Such as "v3.1.0-2+rc-1".
  std::string String() const;

  ProtocolVersionComparison Compare(const ProtocolVersion& other) const;
};

/// The version that this software supports.
inline ProtocolVersion CVStackSupport() { return ProtocolVersionV0{.Major = 8}.Encode(); }

}  // namespace cv::chain
