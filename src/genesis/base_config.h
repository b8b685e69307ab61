#pragma once

#include "chain/config.h"

// What the builders of the L1 and the L2 genesis share.
namespace cv::genesis {

/// A number of a deploy config, in which zero asks for the default.
constexpr uint64_t OrDefault(uint64_t value, uint64_t fallback) {
  return value != 0 ? value : fallback;
}

/// A chain that begins with all of Ethereum's upgrades from before the merge, but the DAO fork.
chain::ChainConfig PreMergeChainConfig(uint64_t chain_id);

/// The same, merged from its first block.
chain::ChainConfig MergedChainConfig(uint64_t chain_id);

}  // namespace cv::genesis
