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

/// What the deployer's account did for the work directory, as its table tells it.
struct AccountRecord {
  /// The versions that the record holds, and the account's own transactions mined past them.
  std::span<const chain::Transaction> Versions;
  /// The receipts that the node gave of those that it showed mined (`Account::MinedReceipts`).
  std::span<const chain::Receipt> Receipts;
  /// Where the account used nonces past all that the record holds, more of them than were read:
  /// the block from which they were mined.
  std::optional<uint64_t> UnreadFrom;
};

/// The chain that the account's `deploy` for it made: a transaction in `recorded.Versions` that
/// `call.From` signed to the manager at `call.To`, with `call.Data` as its input, whose receipt is
/// in the node's chain, succeeded, and holds the manager's `Deployed` event for the chain from
/// `call.From`. Its addresses are the event's, and the account's own signature vouches for the
/// call, so that no old block need be read. The receipt is the one that the account's table holds
/// where its block still stands in the node's chain (`InNodesChain`): a node that doesn't give it
/// again, as one that gives each receipt once, says nothing against it. Only for a call that the
/// table holds no receipt of, or one whose block the node's chain no longer holds, is the node
/// asked. A recorded call for the chain with the same salt but another input made the chain with
/// other roles or settings, and one to another manager (which the interface reads as the chain's,
/// with its `Deployed` event from that manager) made it through the manager of an older bundle:
/// either fails, naming its transaction. Nothing where the record holds no
/// such call, neither the table nor the node a receipt of it, or the receipt no event. A read that
/// fails is no verdict: it is asked again on the reader's schedule, and then fails.
Result<std::optional<DeployedChain>> RecordedDeployment(const Context& context, eth::Client& l1,
                                                        const abi::ABI& manager,
                                                        const eth::CallMsg& call,
                                                        const AccountRecord& recorded,
                                                        const scripts::DeployCVChainInput& input);

/// The chain that an earlier run of the directory deployed: the recorded one
/// (`RecordedDeployment`), or else, where the account used more nonces past the record than were
/// read (`AccountRecord::UnreadFrom`), one that the account's own call deployed among them with
/// the same salt (`FindOurDeployment`). That one was made by a later run of the directory than the
/// state records: through another manager than the one at `call.To`, or where the stages before
/// send anything anew (`sends_before`), which that run may have sent already, this fails, so that
/// nothing is made twice; else it is the chain, or, made with another input, fails as a recorded
/// one does.
Result<std::optional<DeployedChain>> EarlierDeployment(
    const Context& context, eth::Client& l1, const abi::ABI& manager, const eth::CallMsg& call,
    const AccountRecord& recorded, const scripts::DeployCVChainInput& input, bool sends_before);

}  // namespace cv::deployer::cvcm
