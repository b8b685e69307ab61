#include "base/log/logger.h"
#include "chain/transaction_shared.h"

namespace cv::chain {
namespace {

struct Caps {
  BigInt Fee;
  BigInt Tip;
};

Caps CapsOf(const TxData& inner) {
  const auto read = [](const auto& tx) -> Caps {
    if constexpr (requires { tx.GasFeeCap; }) {
      return {BigInt(tx.GasFeeCap), BigInt(tx.GasTipCap)};
    } else if constexpr (requires { tx.GasPrice; }) {
      return {tx.GasPrice, tx.GasPrice};
    } else {
      return {};
    }
  };
  return std::visit(read, inner);
}

}  // namespace

BigInt Transaction::GasFeeCap() const { return CapsOf(Inner()).Fee; }

BigInt Transaction::GasTipCap() const { return CapsOf(Inner()).Tip; }

BigInt Transaction::Cost() const {
  return GasPrice() * Gas() + BlobGasFeeCap().value_or(0) * BlobGas() + Value();
}

BigInt Transaction::EffectiveGasPrice(const std::optional<BigInt>& base_fee) const {
  const Caps caps = CapsOf(Inner());
  return base_fee ? std::min(caps.Fee, *base_fee + caps.Tip) : caps.Fee;
}

BigInt Transaction::EffectiveGasTipValue(const std::optional<BigInt>& base_fee) const {
  const Caps caps = CapsOf(Inner());
  return base_fee && !IsDepositTx() ? std::min(caps.Tip, caps.Fee - *base_fee) : caps.Tip;
}

Result<BigInt> Transaction::EffectiveGasTip(const std::optional<BigInt>& base_fee) const {
  if (base_fee && !IsDepositTx() && GasFeeCap() < *base_fee) {
    return ErrGasFeeCapTooLow;
  }
  return EffectiveGasTipValue(base_fee);
}

RollupCostData Transaction::RollupCostData() const {
  if (IsDepositTx()) {
    return {};
  }
  const Result<chain::RollupCostData> cost =
      shared_->CostData.LoadOr([&]() -> Result<chain::RollupCostData> {
        return NewRollupCostData(CV_TRY(MarshalBinary()));
      });
  if (!cost) {
    log::Error("failed to encode tx for L1 cost computation", "err", cost.error());
    return {};
  }
  return *cost;
}

}  // namespace cv::chain
