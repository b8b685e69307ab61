#pragma once

#include <functional>

#include "base/big_int.h"

namespace cv::chain {

/// What the L1 data fee depends on in a transaction's binary form. All zero means no data.
struct RollupCostData {
  uint64_t Zeroes = 0;
  uint64_t Ones = 0;  ///< The bytes that are not zero.
  uint64_t FastLzSize = 0;

  bool operator==(const RollupCostData&) const = default;
};

RollupCostData NewRollupCostData(ByteView data);

/// The size of `data` after FastLZ at level 1, as the rollup's consensus estimates it.
uint32_t FlzCompressLen(ByteView data);

/// The L1 data fee at a block time.
using L1CostFunc = std::function<BigInt(const RollupCostData&, uint64_t time)>;

}  // namespace cv::chain
