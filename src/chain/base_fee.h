#pragma once

#include "chain/header.h"

namespace cv::chain {

/// The base fee of the block after `parent` on an L1 chain (EIP-1559): it moves by at most an
/// eighth towards the use of half the gas limit. Absent where `parent` has none.
std::optional<BigInt> NextBaseFee(const Header& parent);

}  // namespace cv::chain
