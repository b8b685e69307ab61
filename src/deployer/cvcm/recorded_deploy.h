#pragma once

#include <optional>

#include "base/context.h"
#include "chain/transaction.h"
#include "deployer/cvcm/chain_output.h"
#include "net/eth/queries.h"

namespace cv::eth {
class Client;
}

// The chain that a call of the contracts manager's `deploy` that the deployer's account made for
// the work directory made.
namespace cv::deployer::cvcm {

/// The chain that the account's `deploy` for it made: a transaction in `recorded` (what the record
/// holds, and the account's own transactions that L1 shows past it) that `call.From` signed to the
/// manager at `call.To`, with `call.Data` as its input, whose receipt is in the node's chain,
/// succeeded, and holds the manager's `Deployed` event for the chain from `call.From`. Its
/// addresses are the event's, and the account's own signature vouches for the call, so that no
/// old block need be read. A recorded call for the chain with the same salt but another input
/// made the chain with other roles or settings: that fails, naming its transaction. Nothing where
/// the record holds no such call, the node no receipt of it, or the receipt no event. A receipt
/// that can't be read is no verdict: it is asked again on the reader's schedule, and then fails.
Result<std::optional<DeployedChain>> RecordedDeployment(
    const Context& context, eth::Client& l1, const abi::ABI& manager, const eth::CallMsg& call,
    std::span<const chain::Transaction> recorded, const scripts::DeployCVChainInput& input);

}  // namespace cv::deployer::cvcm
