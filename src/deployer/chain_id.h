#pragma once

#include "base/hash.h"

namespace cv::deployer {

/// Reads a chain id as people write it: up to 64 bits in decimal, or up to 256 in hex after "0x".
Result<Hash> Parse256BitChainID(std::string_view text);

}  // namespace cv::deployer
