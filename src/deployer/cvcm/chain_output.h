#pragma once

#include "chain/receipt.h"
#include "codec/abi/abi.h"
#include "deployer/broadcaster/broadcaster.h"
#include "deployer/scripts/deploy_cvchain.h"

// The chain's contracts, as the contracts manager tells of them.
namespace cv::deployer::cvcm {

/// A chain's contracts, as the manager's `Deployed` event gives them.
struct DeployedChain {
  scripts::DeployCVChainOutput Output;
  Hash Block;  ///< Of the event, in which the contracts were made.
  /// The results of the broadcast of the call; none where L1 had the chain already.
  std::vector<BroadcastResult> Sent;
  /// Where L1 had the chain by the account's own call of an earlier run: the nonce of that call.
  std::optional<uint64_t> TakenAt;
};

/// Reads a tuple with an address for each field of the output, in their order, as the manager's
/// event gives it and its `deploy` may return it.
Result<scripts::DeployCVChainOutput> DecodeOutput(ByteView payload);

/// The chain's contracts as `log`, a `Deployed` event of `manager`, gives them.
Result<DeployedChain> OutputOf(const chain::Log& log, const abi::ABI& manager);

/// The manager's event for the chain in our own receipt; the manager's calls may emit events of
/// the same signature from other contracts, and of other chains.
Result<DeployedChain> OutputIn(const chain::Receipt& receipt, const abi::ABI& manager,
                               const Address& at, const BigInt& chain_id, const Address& deployer);

}  // namespace cv::deployer::cvcm
