#pragma once

#include "base/address.h"
#include "base/record.h"

namespace cv::chain {

/// A word that is not a hash.
struct Bytes32 : FixedBytes<32> {
  static Result<Bytes32> UnmarshalText(std::string_view text);

  std::string TerminalString() const;
};

/// The versions of a fee scalar word, which its first byte gives.
inline constexpr uint8_t L1ScalarOstrel = 0;
inline constexpr uint8_t L1ScalarPannor = 1;

inline constexpr FixedError ErrOstrelScalarPaddingNotEmpty{
    "version 0 scalar value has non-empty padding"};

struct PannorScalars {
  uint32_t BlobBaseFeeScalar = 0;
  uint32_t BaseFeeScalar = 0;

  bool operator==(const PannorScalars&) const = default;
};

/// Refuses a word of an unknown version, or one whose unused bytes are not zero.
Status CheckPannorL1SystemConfigScalar(const Bytes32& scalar);

/// Does not look at the unused bytes.
Result<PannorScalars> DecodeScalar(const Bytes32& scalar);

/// The settings of a rollup that its contract on L1 governs.
struct SystemConfig {
  Address BatcherAddr;
  Bytes32 Overhead;
  Bytes32 Scalar;
  uint64_t GasLimit = 0;

  /// A word of version 0 that is too large for its scalar gives the largest one.
  Result<chain::PannorScalars> PannorScalars() const;

  bool operator==(const SystemConfig&) const = default;
};

CV_RECORD(SystemConfig, CV_CAMEL_FIELD(BatcherAddr), CV_CAMEL_FIELD(Overhead),
          CV_CAMEL_FIELD(Scalar), CV_CAMEL_FIELD(GasLimit));

}  // namespace cv::chain
