#pragma once

#include <functional>
#include <optional>

#include "base/context.h"
#include "chain/receipt.h"
#include "codec/abi/abi.h"
#include "net/eth/queries.h"

namespace cv::eth {
class Client;
}

namespace cv::deployer::cvcm {

/// The widest block range of one log query. A node that refuses a query is asked again with half
/// the range, down to single blocks, and the range grows back while the node answers.
inline constexpr uint64_t kMaxLogRange = 10'000;

/// How long a search may take, as long as a transaction may take to be mined.
inline constexpr Duration kSearchBound = std::chrono::minutes(5);

/// A `Deployed` event of the chain from a transaction that was not the call that was looked for.
struct OtherDeployment {
  Hash Tx;
  Address Deployer;  ///< As the event names it; the caller's own for a call with another input.
  Bytes Input;       ///< Of the transaction, if its sender called the manager itself.
};

/// What L1 holds of one chain's deployment by one contracts manager.
struct DeployedEvents {
  /// The latest event of a transaction in which `call.From` made the very call.
  std::optional<chain::Log> Ours;

  /// Without that, the events of the chain from any other transaction, the latest first: of
  /// another deployer, or one in which `call.From` called the manager with another input.
  std::vector<OtherDeployment> Others;
};

/// Fails unless `abi` declares a `Deployed` event that indexes the chain id and the deployer by the
/// names that the search looks for.
Status CheckDeployedEvent(const abi::ABI& abi);

/// Whether `log` is the `Deployed` event of the contracts manager at `manager` for `chain_id` and
/// `deployer`. The indexed inputs are found by their names in `abi`, wherever it puts them.
Result<bool> IsDeployedEvent(const abi::ABI& abi, const chain::Log& log, const Address& manager,
                             const BigInt& chain_id, const Address& deployer);

/// Searches L1 for the `Deployed` events that the contracts manager at `call.To` emitted for
/// `chain_id`; the event counts as ours only if the transaction that emitted it was signed by
/// `call.From` and sent to the manager with `call.Data` as its input. A node's answer is checked
/// again, not trusted to have applied the filter. The search runs from the head back to the first
/// block at which the manager has code, which each step of its narrowing reads until the answers
/// agree (`HoldsCodeAtNumber`). A read that fails is made again on the reader's schedule
/// (`Asking`), and then fails the search, which also fails once it has taken `kSearchBound`.
Result<DeployedEvents> FindDeployedEvent(const Context& context, eth::Client& l1,
                                         const abi::ABI& abi, const eth::CallMsg& call,
                                         const BigInt& chain_id);

/// A deployment of a chain by a call to a contracts manager.
struct ManagedDeployment {
  Hash Tx;
  Address Manager;
  Bytes Input;       ///< Of the call.
  chain::Log Event;  ///< The manager's `Deployed` event, as the call's receipt holds it.
};

/// Whether the input of a call to a contracts manager deploys the chain that is looked for.
using Sameness = std::function<bool(ByteView input)>;

/// Searches the blocks from `from` to the latest for a `Deployed` event of `chain_id` from
/// `deployer`, emitted by any contract, whose transaction `deployer` signed to that contract with
/// an input that `same` takes for the chain's: the chain as an earlier call deployed it, through
/// whichever manager, the latest such. Its receipt must hold the event. Reads are asked again as
/// `FindDeployedEvent`'s are, and the search fails once it has taken `kSearchBound`.
Result<std::optional<ManagedDeployment>> FindOurDeployment(const Context& context, eth::Client& l1,
                                                           const abi::ABI& abi,
                                                           const Address& deployer,
                                                           const BigInt& chain_id, uint64_t from,
                                                           const Sameness& same);

}  // namespace cv::deployer::cvcm
