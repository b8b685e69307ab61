#pragma once

#include "deployer/l1_blocks.h"
#include "script/forge/catalog.h"

// What L1's own EVM says of the transactions that a run is to send, before any is signed: the
// scripts run in a context of their own (chain, block, time), and the deterministic deployer
// passes on only 63/64 of the gas that a CREATE2 has left, so that only the node can tell whether
// a transaction goes through there, and with how much gas.
namespace cv::deployer {

/// What the sender holds, as its owner reads it: asked only where an estimate at the fees may have
/// run out of what the balance pays for.
using BalanceRead = std::function<Result<BigInt>()>;

/// What L1 says of one planned transaction.
struct OnL1 {
  /// The gas that it uses there, where it was run. For a contract creation on a node whose
  /// simulation takes it only as a call, a little more than it uses: it runs there as a creation
  /// by a contract at the sender's address.
  std::optional<uint64_t> GasUsed;
  /// The gas limit that it goes with there, where it needs more than the plan gives it: what it
  /// needs, padded as `PadL1GasLimit` pads it.
  std::optional<uint64_t> GasLimit;
};

/// How far L1 ran a plan.
enum class L1Check {
  kSimulated,  ///< The whole plan ran on the node's EVM.
  /// Only its first `PlanOnL1::Ran` did, and each of the others is to be tried before it is
  /// signed: the node simulates nothing, or none of the forms in which the plan can run, and only
  /// the first ran, by an estimate; or a creation failed where it ran only in a stand-in form,
  /// whose failure isn't L1's word, or a transaction failed after a creation at the first nonce
  /// whose stand-in gave its constructor another origin, and failed otherwise once sent by that
  /// origin.
  kPart,
};

struct PlanOnL1 {
  std::vector<OnL1> Txs;  ///< One for each transaction of the plan.
  L1Check Check = L1Check::kSimulated;
  size_t Ran = 0;  ///< For `kPart`.
};

/// Runs `txs` of `from`, in order, on the node's latest block as L1 would mine them, in one
/// simulation where the node offers one (`eth_simulateV1`): each stage's transactions, which go
/// out together, in as few blocks as their gas fills, from the block that L1 mines next on, with
/// its number, time and base fee, each transaction with the gas and fees (`PlannedTx::Offer`)
/// that it will be sent with. A node that has none, or whose simulation builds none of the forms
/// in which the plan's creations can run, estimates the first, whose state is on L1 already, as
/// it does a first creation at the first nonce that runs only in the stand-in form. A
/// transaction that needs more gas than the plan gives it gets what it needs, where the node
/// takes that; one that needs more fails with the figures, and one that reverts with its reason.
/// Both name the stage and the transaction, and the reason is told in the words of `bundle`.
Result<PlanOnL1> RunPlanOnL1(const Context& context, eth::Client& node, const Address& from,
                             std::span<const PlannedTx> txs, const L1Terms& terms,
                             const script::Catalog& bundle);

/// Runs `tx` of `from` alone on L1 as an estimate with at most `most` gas and the fees that it
/// offers, on the state that the block `after` left, or the latest, where L1 holds what it builds
/// on: the first of a plan on a node without a simulation, and each of the others before it is
/// signed. A transaction that needs more gas than it has gets what it needs (`GasLimit`) where
/// that is no more than `most`; one that needs more fails with the figures, and one that reverts
/// with its reason, in the words of `bundle`. Both name the stage and the transaction.
Result<OnL1> TryOnL1(const Context& context, eth::Client& node, const Address& from,
                     const PlannedTx& tx, uint64_t most, const BalanceRead& balance,
                     const script::Catalog& bundle,
                     const std::optional<Hash>& after = std::nullopt);

/// Whether the node ran a call or an estimate and it reverted, as opposed to a failure to get an
/// answer.
bool IsExecutionRevert(const Error& error);

/// The data of a revert that the node reports in an error; empty where it reports none.
Bytes RevertDataOf(const Error& error);

/// Why `tx` of `from`, mined with `receipt`, reverted, in the words of `bundle`: the node runs it
/// again where it ran, in its block after the transactions before it there, or, where it has no
/// such replay, on the state of the block before its own, with its gas. Says so where the node
/// can't, or where it doesn't revert there, as one that failed on what a transaction before it in
/// its block did.
std::string RevertReasonOf(const Context& context, eth::Client& node, const Address& from,
                           const chain::Transaction& tx, const chain::Receipt& receipt,
                           const script::Catalog& bundle);

/// What a transaction of `from` is, as errors name it: the contract that it creates, by its name
/// where `bundle` knows its code, or where it goes.
std::string TxTarget(const Address& from, const std::optional<Address>& to, ByteView data,
                     uint64_t nonce, const script::Catalog& bundle);
std::string TxTarget(const Address& from, const PlannedTx& tx, const script::Catalog& bundle);

}  // namespace cv::deployer
