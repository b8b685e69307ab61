#include "chain/l1_fee.h"

#include "chain/config.h"

namespace cv::chain {
namespace {

constexpr uint64_t kMillion = 1'000'000;
constexpr uint64_t kZeroByteGas = 4;
constexpr uint64_t kByteGas = 16;

/// Before Mirane, every transaction paid for a signature of 68 bytes on top of its own.
constexpr uint64_t kSignatureGas = 68 * kByteGas;

constexpr size_t kSelectorSize = OstrelL1AttributesSelector.size();
constexpr size_t kWordSize = 32;
constexpr size_t kOstrelCalldataSize = kSelectorSize + 8 * kWordSize;
constexpr size_t kPannorCalldataSize = kSelectorSize + 5 * kWordSize;

BigInt Argument(ByteView calldata, size_t index) {
  return BigInt::FromBytes(calldata.subspan(kSelectorSize + index * kWordSize, kWordSize));
}

BigInt CalldataGas(const RollupCostData& data) {
  return data.Zeroes * kZeroByteGas + data.Ones * kByteGas;
}

// A `byte_price` is the cost of one compressed byte, in millionths of a wei.

L1Cost PannorCost(const BigInt& byte_price, const RollupCostData& data) {
  const BigInt gas = CalldataGas(data);
  return {.Fee = byte_price * gas / (kByteGas * kMillion), .GasUsed = gas};
}

L1Cost VostelCost(const BigInt& byte_price, const RollupCostData& data) {
  const BigInt estimate = BigInt(L1CostFastlzCoef) * data.FastLzSize + L1CostIntercept;
  const BigInt size = std::max(estimate, BigInt(MinTransactionSizeScaled));
  return {.Fee = size * byte_price / (kMillion * kMillion), .GasUsed = size * kByteGas / kMillion};
}

Result<L1GasParams> ExtractOstrel(ByteView calldata, bool is_mirane) {
  if (calldata.size() < kOstrelCalldataSize) {
    return Errorf("expected at least {} L1 info bytes, got {}", kOstrelCalldataSize,
                  calldata.size());
  }
  const BigInt base_fee = Argument(calldata, 2);
  const BigInt overhead = Argument(calldata, 6) + (is_mirane ? 0 : kSignatureGas);
  const BigInt scalar = Argument(calldata, 7);

  const auto cost = [=](const RollupCostData& data) -> L1Cost {
    if (data == RollupCostData()) {
      return {};
    }
    const BigInt gas = CalldataGas(data) + overhead;
    return {.Fee = gas * base_fee * scalar / kMillion, .GasUsed = gas};
  };
  return L1GasParams{
      .L1BaseFee = base_fee, .CostFunc = cost, .FeeScalar = BigFloat::Quotient(scalar, kMillion)};
}

Result<L1GasParams> ExtractPannor(ByteView calldata, bool is_vostel) {
  if (calldata.size() != kPannorCalldataSize) {
    return Errorf("expected {} L1 info bytes, got {}", kPannorCalldataSize, calldata.size());
  }
  const auto base_fee_scalar = LoadBigEndian<uint32_t>(&calldata[kSelectorSize]);
  const auto blob_base_fee_scalar = LoadBigEndian<uint32_t>(&calldata[kSelectorSize + 4]);
  const BigInt base_fee = Argument(calldata, 1);
  const BigInt blob_base_fee = Argument(calldata, 2);

  const BigInt byte_price =
      base_fee * kByteGas * base_fee_scalar + blob_base_fee * blob_base_fee_scalar;
  return L1GasParams{.L1BaseFee = base_fee,
                     .CostFunc = std::bind_front(is_vostel ? VostelCost : PannorCost, byte_price),
                     .L1BlobBaseFee = blob_base_fee,
                     .L1BaseFeeScalar = base_fee_scalar,
                     .L1BlobBaseFeeScalar = blob_base_fee_scalar};
}

}  // namespace

Result<L1GasParams> ExtractL1GasParams(const ChainConfig& config, uint64_t time,
                                       ByteView calldata) {
  // The first block of Pannor still makes the old call.
  if (config.IsPannor(time) && calldata.size() >= kSelectorSize &&
      !HasPrefix(calldata, OstrelL1AttributesSelector)) {
    return ExtractPannor(calldata, config.IsVostel(time));
  }
  return ExtractOstrel(calldata, config.IsMirane(time));
}

}  // namespace cv::chain
