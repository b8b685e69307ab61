#pragma once

#include "base/log/logger.h"
#include "net/txmgr/config.h"
#include "net/txmgr/fee_caps.h"

// The arithmetic of first and raised fees.
namespace cv::txmgr {

/// Leaves room for several blocks of rising base fee.
inline BigInt CalcGasFeeCap(const BigInt& base_fee, const BigInt& tip) {
  return tip + 2 * base_fee;
}

/// What a new transaction is signed with at `market`: its tip, and room above the base fee for
/// several blocks of rising base fee. The one place that prices a first version, which the
/// deployer's plan asks too, so that it runs each transaction at the fees that it will offer.
inline FeeCaps FirstFees(const GasPrices& market) {
  return {.Tip = market.TipCap, .Fee = CalcGasFeeCap(market.BaseFee, market.TipCap)};
}

/// The most that `FirstFees` gives as the fee cap `blocks` blocks after it gave `now`, where the
/// tip holds: the base fee rises by at most an eighth a block (EIP-1559), and the cap holds twice
/// it.
inline BigInt MostFeeCapAfter(const FeeCaps& now, uint64_t blocks) {
  constexpr unsigned kMostRiseDivisor = 8;
  BigInt base_part = now.Fee > now.Tip ? now.Fee - now.Tip : BigInt(0);
  for (uint64_t i = 0; i < blocks; ++i) {
    base_part += (base_part + kMostRiseDivisor - 1) / kMostRiseDivisor;
  }
  return now.Tip + base_part;
}

/// The blob base fee of a block; absent before blobs. Fails for an excess above 2^32, which no real
/// chain reaches and by which a node could keep us busy.
Result<std::optional<BigInt>> BlobBaseFeeOf(const chain::Header& header);

BigInt CalcBlobFeeCap(const FeeSettings& settings, const BigInt& blob_base_fee);

/// The least that a pool takes in place of `value`: a tenth more, or twice as much with blobs.
BigInt CalcThresholdValue(const BigInt& value, bool is_blob_tx);

/// The caps of a replacement: the market's, but each at least the threshold over the old one.
FeeCaps UpdateFees(const FeeCaps& old, const GasPrices& market, bool is_blob_tx,
                   const log::Logger& logger);

/// What the fee limit of a bump is measured against: each cap as the market asks for it now, or as
/// the first version of the transaction offered it, whichever is higher. A market that falls while
/// a version waits thus never holds its replacement below the least step, as long as the bumps stay
/// within the multiple of what the transaction was first priced at.
FeeCaps LimitBase(const GasPrices& market, const FeeCaps& first);

/// Refuses raised caps above `FeeLimitMultiplier` times those of `base` (see `LimitBase`).
Status CheckLimits(const FeeSettings& settings, const FeeCaps& base, const FeeCaps& bumped);

/// Refuses a raised blob fee that is out of proportion to the market's.
Status CheckBlobFeeLimits(const FeeSettings& settings, const BigInt& blob_base_fee,
                          const BigInt& bumped);

}  // namespace cv::txmgr
