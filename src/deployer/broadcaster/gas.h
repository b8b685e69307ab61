#pragma once

#include "net/txmgr/config.h"

// What a deployment offers to pay. It errs on the high side: a stage that is stuck halfway costs
// more than generous fees do.
namespace cv::deployer {

inline constexpr int64_t kGwei = 1'000'000'000;

/// Twenty times the node's tip, but no more than 100 gwei unless the node itself suggests more, and
/// one and a half times the latest base fee.
Result<txmgr::GasPrices> DeployerGasPriceEstimator(const Context& context,
                                                   txmgr::ETHBackend& backend);

/// Twice what a transaction with this data cost in the script host, but no more than a block holds
/// nor than 2^24, the most that a node takes for one transaction.
Result<uint64_t> PadGasLimit(ByteView data, uint64_t gas_used, bool is_creation,
                             uint64_t block_gas_limit);

}  // namespace cv::deployer
