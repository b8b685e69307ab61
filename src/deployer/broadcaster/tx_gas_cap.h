#pragma once

#include "chain/header.h"
#include "net/eth/interfaces.h"

namespace cv::deployer {

/// Whether the node refuses a transaction that asks for more than 2^24 gas (EIP-7825), even
/// where its block would hold it: gives that cap if so, and nothing if the block's limit is all
/// that binds. Asks the node to take two transactions from a fresh account that holds nothing,
/// one within the cap and one just beyond it, and compares its refusals, so that this costs
/// nothing and needs no knowledge of any node's wording. Fails if the node doesn't answer.
Result<std::optional<uint64_t>> ProbeTxGasCap(const Context& context, eth::Backend& node,
                                              const BigInt& chain_id, const chain::Header& latest);

}  // namespace cv::deployer
