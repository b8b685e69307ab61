#include "deployer/broadcaster/gas.h"

#include "evm/intrinsic_gas.h"

namespace cv::deployer {
namespace {

constexpr int kTipMulFactor = 20;
constexpr int kBaseFeePadFactor = 2;
constexpr int kDummyBlobFee = 1;
constexpr double kGasPadFactor = 2;

/// No transaction may ask for more gas than this, whatever its block holds (EIP-7825).
constexpr uint64_t kMaxTxGas = uint64_t{1} << 24;

/// A node suggests what recent blocks paid, which on a quiet chain is our own padded tip. Without a
/// ceiling the tip would grow twentyfold with every block, until the account is empty.
constexpr int64_t kMaxPaddedTip = 100 * kGwei;

BigInt PadTip(const BigInt& suggested) {
  return std::max(suggested, std::min<BigInt>(suggested * kTipMulFactor, kMaxPaddedTip));
}

}  // namespace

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

Result<uint64_t> PadGasLimit(ByteView data, uint64_t gas_used, bool is_creation,
                             uint64_t block_gas_limit) {
  const uint64_t intrinsic = CV_TRY(evm::IntrinsicGas(
      data, {}, {.IsContractCreation = is_creation, .IsHomestead = true, .IsEIP2028 = true}));
  const double padded =
      (static_cast<double>(gas_used) + static_cast<double>(intrinsic)) * kGasPadFactor;
  const uint64_t ceiling = std::min(block_gas_limit, kMaxTxGas);
  return padded < static_cast<double>(ceiling) ? static_cast<uint64_t>(padded) : ceiling;
}

}  // namespace cv::deployer
