#pragma once

#include "base/big_int.h"
#include "base/result.h"

namespace cv::chain {

/// The price of one unit of blob gas in a block with that excess (EIP-4844). The work grows with
/// the square of the excess, so one at which the price has thousands of digits is refused.
Result<BigInt> CalcBlobFee(uint64_t excess_blob_gas);

}  // namespace cv::chain
