/*
 * Computes a block's base fee by the EIP-1559 rule from the gas its parent used, or gives none if
 * the parent has no base fee.
 */
#include "chain/base_fee.h"

#include "chain/params.h"

namespace cv::chain {

std::optional<BigInt> NextBaseFee(const Header& parent) {
  if (!parent.BaseFee) {
    return std::nullopt;
  }
  const BigInt& fee = *parent.BaseFee;
  const uint64_t target = parent.GasLimit / DefaultElasticityMultiplier;
  if (target == 0 || parent.GasUsed == target) {
    return fee;
  }
  if (parent.GasUsed > target) {
    // Multiplies before it divides, as each integer division drops a fraction.
    const BigInt delta = fee * (parent.GasUsed - target) / target / DefaultBaseFeeChangeDenominator;
    // A delta rounded down to 0 still raises the fee by 1, so even a tiny fee can climb.
    return fee + std::max(delta, BigInt(1));
  }
  const BigInt delta = fee * (target - parent.GasUsed) / target / DefaultBaseFeeChangeDenominator;
  return fee > delta ? fee - delta : BigInt(0);
}

}  // namespace cv::chain
