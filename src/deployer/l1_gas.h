#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

// What L1 takes of one transaction's gas, and the limit with which a transaction that uses some gas
// there goes through.
namespace cv::deployer {

/// How much a gas limit exceeds the need that it is padded from, so that what grows with the block
/// that mines the transaction still fits.
inline constexpr double kGasPadFactor = 2;

/// What the node takes for one transaction.
struct GasCeiling {
  uint64_t Block = 0;             ///< What the latest block holds.
  std::optional<uint64_t> TxCap;  ///< The node's own cap of one transaction, if any.

  uint64_t Most() const { return TxCap ? std::min(Block, *TxCap) : Block; }
};

/// The gas limit with which a transaction that uses `used` gas on L1 goes through there: a call
/// passes on at most 63/64 of the gas that is left to the code that it calls, as the deterministic
/// deployer does to the init code of a CREATE2, so that the limit must exceed the use by a 63rd.
uint64_t GasLimitForUse(uint64_t used);

/// The gas limit that a transaction which needs `need` gas on L1, as the node measured it, goes
/// with: `kGasPadFactor` times that, as `PadGasLimit` pads the script host's figure, but no more
/// than the node takes for one (`most`), nor less than `need`.
uint64_t PadL1GasLimit(uint64_t need, uint64_t most);

}  // namespace cv::deployer
