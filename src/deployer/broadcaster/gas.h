#pragma once

#include "chain/transaction.h"
#include "deployer/l1_gas.h"
#include "net/txmgr/config.h"

// What a deployment offers to pay. It errs on the high side: a stage that is stuck halfway costs
// more than generous fees do.
namespace cv::deployer {

inline constexpr int64_t kGwei = 1'000'000'000;

/// The most gas that a node which enforces EIP-7825 takes for one transaction.
inline constexpr uint64_t kCappedTxGas = uint64_t{1} << 24;

/// Twenty times the node's tip, but no more than 100 gwei unless the node itself suggests more, and
/// one and a half times the latest base fee.
/// The most that the tip of `DeployerGasPriceEstimator` comes to in a run that is priced at `tip`
/// now: on a quiet chain the node suggests what recent blocks paid, which are the run's own padded
/// tips, so the tips of later transactions rise to the ceiling of the padding.
BigInt HighestTip(const BigInt& tip);

Result<txmgr::GasPrices> DeployerGasPriceEstimator(const Context& context,
                                                   txmgr::ETHBackend& backend);

/// What a transaction with this data costs before any code runs, as the script host counts it.
Result<uint64_t> IntrinsicGasOf(ByteView data, bool is_creation);

/// The least gas with which a transaction that used `gas_used` in the script host goes through:
/// that and its intrinsic gas, and never less than the floor that L1 charges for its data
/// (EIP-7623).
Result<uint64_t> GasNeed(ByteView data, uint64_t gas_used, bool is_creation);

/// The same, or what the node `measured` for the whole transaction, if it did.
Result<uint64_t> GasNeed(ByteView data, uint64_t gas_used, bool is_creation,
                         std::optional<uint64_t> measured);

/// Twice what the transaction used in the script host, but no more than the node takes, nor less
/// than the transaction needs: by default what it used, or what the node measured. Fails, with
/// both figures, if the need is more than the node takes.
Result<uint64_t> PadGasLimit(ByteView data, uint64_t gas_used, bool is_creation,
                             const GasCeiling& ceiling,
                             std::optional<uint64_t> measured = std::nullopt);

/// Whether the recorded version `last` of a transaction that uses `need` gas must be replaced with
/// one of other gas before it can go: it was signed with less gas than it uses, as one whose
/// estimate ran against a contract that wasn't there yet, or with more than the node now takes for
/// one, which no block of it would hold.
bool NeedsOtherGas(const chain::Transaction& last, uint64_t need, const GasCeiling& ceiling);

}  // namespace cv::deployer
