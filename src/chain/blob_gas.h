#pragma once

#include "base/big_int.h"

namespace cv::chain {

/// The price of one unit of blob gas in a block with that excess (EIP-4844).
BigInt CalcBlobFee(uint64_t excess_blob_gas);

}  // namespace cv::chain
