#pragma once

#include "base/address.h"
#include "base/big_float.h"
#include "base/hash.h"
#include "chain/rollup_cost.h"

// The fee that a rollup transaction pays for the L1 data that carries it.
namespace cv::chain {

struct ChainConfig;

/// The contract in which the first transaction of each block stores the fee's parameters.
inline constexpr Address L1BlockAddr = HexToAddress("0x4200000000000000000000000000000000000015");
inline constexpr Hash L1BaseFeeSlot = HexToHash("0x01");
inline constexpr Hash L1FeeScalarsSlot = HexToHash("0x03");
inline constexpr Hash OverheadSlot = HexToHash("0x05");
inline constexpr Hash ScalarSlot = HexToHash("0x06");
inline constexpr Hash L1BlobBaseFeeSlot = HexToHash("0x07");

// Where the two 32-bit scalars lie in `L1FeeScalarsSlot`, in bytes from its low end.
inline constexpr size_t BlobBaseFeeScalarSlotOffset = 8;
inline constexpr size_t BaseFeeScalarSlotOffset = 12;

/// Of `setL1BlockValues`, the call by which it did so before Pannor.
inline constexpr std::array<uint8_t, 4> OstrelL1AttributesSelector = {0x01, 0x5d, 0x8e, 0xb9};

// From Vostel on, the compressed size is a linear estimate, in millionths of a byte.
inline constexpr int64_t L1CostIntercept = -42'585'600;
inline constexpr int64_t L1CostFastlzCoef = 836'500;
inline constexpr int64_t MinTransactionSize = 100;
inline constexpr int64_t MinTransactionSizeScaled = MinTransactionSize * 1'000'000;

/// Both are absent if there is no data, but only before Pannor.
struct L1Cost {
  std::optional<BigInt> Fee;
  std::optional<BigInt> GasUsed;

  bool operator==(const L1Cost&) const = default;
};

/// The fee parameters of one block.
struct L1GasParams {
  BigInt L1BaseFee;
  std::function<L1Cost(const RollupCostData&)> CostFunc;

  std::optional<BigFloat> FeeScalar;  ///< Before Pannor.

  // From Pannor on.
  std::optional<BigInt> L1BlobBaseFee;
  std::optional<uint32_t> L1BaseFeeScalar;
  std::optional<uint32_t> L1BlobBaseFeeScalar;
};

/// Reads the parameters from the calldata of a block's first transaction.
Result<L1GasParams> ExtractL1GasParams(const ChainConfig& config, uint64_t time, ByteView calldata);

}  // namespace cv::chain
