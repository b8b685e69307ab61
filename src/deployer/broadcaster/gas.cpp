#include "deployer/broadcaster/gas.h"

#include "evm/intrinsic_gas.h"

namespace cv::deployer {
namespace {

constexpr int kTipMulFactor = 20;
constexpr int kBaseFeePadFactor = 2;
constexpr int kDummyBlobFee = 1;

/// What L1 charges at the least for each token of data, beyond the base cost (EIP-7623). A zero
/// byte is one token, any other byte four.
constexpr uint64_t kFloorGasPerToken = 10;
constexpr uint64_t kTokensPerNonZeroByte = 4;
constexpr uint64_t kTxGas = 21'000;

/// A node suggests what recent blocks paid, which on a quiet chain is our own padded tip. Without a
/// ceiling the tip would grow twentyfold with every block, until the account is empty.
constexpr int64_t kMaxPaddedTip = 100 * kGwei;

BigInt PadTip(const BigInt& suggested) {
  return std::max(suggested, std::min<BigInt>(suggested * kTipMulFactor, kMaxPaddedTip));
}

}  // namespace

BigInt HighestTip(const BigInt& tip) { return std::max(tip, BigInt(kMaxPaddedTip)); }

Result<txmgr::GasPrices> DeployerGasPriceEstimator(const Context& context,
                                                   txmgr::ETHBackend& backend) {
  const chain::Header head =
      CV_TRY(backend.HeaderByNumber(context, eth::kLatest), "failed to get block");
  const BigInt tip = CV_TRY(backend.SuggestGasTipCap(context), "failed to get gas tip cap");
  if (!head.BaseFee) {
    return Errorf("the latest block has no base fee");
  }

  return txmgr::GasPrices{
      .TipCap = PadTip(tip),
      .BaseFee = *head.BaseFee + *head.BaseFee / kBaseFeePadFactor,
      .BlobBaseFee = kDummyBlobFee,
  };
}

Result<uint64_t> IntrinsicGasOf(ByteView data, bool is_creation) {
  return evm::IntrinsicGas(
      data, {}, {.IsContractCreation = is_creation, .IsHomestead = true, .IsEIP2028 = true});
}

Result<uint64_t> GasNeed(ByteView data, uint64_t gas_used, bool is_creation) {
  const uint64_t intrinsic = CV_TRY(IntrinsicGasOf(data, is_creation));
  const auto non_zero =
      static_cast<uint64_t>(std::ranges::count_if(data, [](uint8_t byte) { return byte != 0; }));
  // No data that a node takes comes near an overflow of these.
  const uint64_t tokens = data.size() - non_zero + non_zero * kTokensPerNonZeroByte;
  const uint64_t floor = kTxGas + tokens * kFloorGasPerToken;
  if (gas_used > UINT64_MAX - intrinsic) {
    return evm::ErrIntrinsicGasOverflow;
  }
  return std::max(gas_used + intrinsic, floor);
}

Result<uint64_t> GasNeed(ByteView data, uint64_t gas_used, bool is_creation,
                         std::optional<uint64_t> measured) {
  return measured ? std::max(*measured, CV_TRY(GasNeed(data, 0, is_creation)))
                  : GasNeed(data, gas_used, is_creation);
}

Result<uint64_t> PadGasLimit(ByteView data, uint64_t gas_used, bool is_creation,
                             const GasCeiling& ceiling, std::optional<uint64_t> measured) {
  const uint64_t need = CV_TRY(GasNeed(data, gas_used, is_creation, measured));
  const uint64_t most = ceiling.Most();
  if (need > most) {
    return Errorf("the transaction needs {} gas, but the node takes at most {} for one", need,
                  most);
  }
  const uint64_t intrinsic = CV_TRY(IntrinsicGasOf(data, is_creation));
  const double padded =
      (static_cast<double>(gas_used) + static_cast<double>(intrinsic)) * kGasPadFactor;
  const uint64_t limit = padded < static_cast<double>(most) ? static_cast<uint64_t>(padded) : most;
  return std::max(limit, need);
}

bool NeedsOtherGas(const chain::Transaction& last, uint64_t need, const GasCeiling& ceiling) {
  return last.Gas() < need || last.Gas() > ceiling.Most();
}

}  // namespace cv::deployer
