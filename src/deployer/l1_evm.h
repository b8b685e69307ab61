#pragma once

#include "deployer/broadcaster/broadcaster.h"
#include "net/eth/client.h"

// What L1's own EVM says of the transactions that a run is to send, before any is signed: the
// scripts run in a context of their own (chain, block, time), and the deterministic deployer
// passes on only 63/64 of the gas that a CREATE2 has left, so that only the node can tell whether
// a transaction goes through there, and with how much gas.
namespace cv::deployer {

/// What L1 says of one planned transaction.
struct OnL1 {
  /// The gas that it uses there, where it was run.
  std::optional<uint64_t> GasUsed;
  /// The gas limit that it needs there, where it needs more than the plan gives it.
  std::optional<uint64_t> GasLimit;
};

/// How L1 was asked.
enum class L1Check {
  kSimulated,  ///< The whole plan ran on the node's EVM.
  kPartly,     ///< A simulation, or an estimate, covered those before the first it couldn't run.
};

struct PlanOnL1 {
  std::vector<OnL1> Txs;  ///< One for each transaction of the plan.
  L1Check Check = L1Check::kSimulated;
};

/// Runs `txs` of `from`, in order, on the node's latest block, each in a block of its own with the
/// gas and fees that it will be sent with: in one simulation where the node offers one
/// (`eth_simulateV1`), otherwise as far as it can: the transactions before the first of a kind that
/// the node can't simulate, or, where it simulates nothing, the first, whose state is on L1
/// already, by an estimate. A transaction that `most` gas would not carry fails with the figures;
/// one that reverts fails with its reason. Both name the stage and the transaction.
Result<PlanOnL1> RunPlanOnL1(const Context& context, eth::Client& node, const Address& from,
                             std::span<const PlannedTx> txs, const BigInt& tip, uint64_t most);

/// Why a call reverted, from its data, as the scripts' own reverts are told.
std::string RevertReason(ByteView data);

/// What `tx` is, as errors name it: the contract that it creates, or where it goes.
std::string TxTarget(const Address& from, const PlannedTx& tx);

}  // namespace cv::deployer
