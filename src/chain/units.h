#pragma once

#include "base/big_int.h"
#include "base/result.h"

namespace cv::chain {

/// Drops fractions of a wei. Fails for what is not finite or exceeds 256 bits.
Result<BigInt> GweiToWei(double gwei);

}  // namespace cv::chain
