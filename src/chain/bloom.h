#pragma once

#include "base/fixed_bytes.h"

namespace cv::chain {

inline constexpr size_t BloomByteLength = 256;
inline constexpr size_t BloomBitLength = 8 * BloomByteLength;

/// The filter of log addresses and topics that headers and receipts carry.
struct Bloom : FixedBytes<BloomByteLength> {
  static Result<Bloom> UnmarshalText(std::string_view text);

  void Add(ByteView data);

  /// False only if `data` was never added.
  bool Test(ByteView data) const;

  /// Copies `bytes`, which must fit, over the end of the filter.
  void SetBytes(ByteView bytes);
};

}  // namespace cv::chain
