/*
 * Works out the fee caps of replacements and holds them to a limit. `UpdateFees` weighs the market
 * against the least step over the old caps, and `CheckLimits` then measures the outcome against
 * what `LimitBase` gives. Blob fees take a path of their own, from a header's excess through
 * `BlobBaseFeeOf` to a cap and its check. The functions keep no state.
 */
#include "net/txmgr/fees.h"

#include "base/failures.h"
#include "chain/blob_gas.h"
#include "net/txmgr/errors.h"

namespace cv::txmgr {
namespace {

constexpr int kPriceBumpPercent = 110;
constexpr int kBlobPriceBumpPercent = 200;
constexpr int kDefaultMinBlobTxFee = 1'000'000'000;
constexpr uint64_t kMaxExcessBlobGas = uint64_t{1} << 32;

// Both bounds are strict. With a threshold of 100, a multiplier of 5 and a suggested 10, a value
// of 60 passes as it is below 100, while 100 is refused as it is above 50. Without a threshold, 50
// passes and 51 doesn't.
bool IsOverLimit(const FeeSettings& settings, const BigInt& value, const BigInt& suggested) {
  const bool is_exempt = settings.FeeLimitThreshold && value < *settings.FeeLimitThreshold;
  return !is_exempt && value > suggested * settings.FeeLimitMultiplier;
}

}  // namespace

Result<std::optional<BigInt>> BlobBaseFeeOf(const chain::Header& header) {
  if (!header.ExcessBlobGas) {
    return std::optional<BigInt>();
  }
  if (*header.ExcessBlobGas > kMaxExcessBlobGas) {
    return Errorf("excess blob gas {} is too large to price", *header.ExcessBlobGas);
  }
  return std::optional(CV_TRY(chain::CalcBlobFee(*header.ExcessBlobGas)));
}

BigInt CalcBlobFeeCap(const FeeSettings& settings, const BigInt& blob_base_fee) {
  return std::max(2 * blob_base_fee, settings.MinBlobTxFee.value_or(kDefaultMinBlobTxFee));
}

BigInt CalcThresholdValue(const BigInt& value, bool is_blob_tx) {
  // Adding 99 rounds up, as a fraction cut off would leave the step short: 15 gives 1749 / 100 =
  // 17, not 16.
  return (value * (is_blob_tx ? kBlobPriceBumpPercent : kPriceBumpPercent) + 99) / 100;
}

FeeCaps UpdateFees(const FeeCaps& old, const GasPrices& market, bool is_blob_tx,
                   const log::Logger& logger) {
  const FeeCaps fresh{market.TipCap, CalcGasFeeCap(market.BaseFee, market.TipCap)};
  const FeeCaps least{CalcThresholdValue(old.Tip, is_blob_tx),
                      CalcThresholdValue(old.Fee, is_blob_tx)};

  const auto choose = [&](std::string_view reason, FeeCaps caps) {
    logger.Debug(reason, "old_gasTipCap", old.Tip, "old_gasFeeCap", old.Fee, "new_gasTipCap",
                 fresh.Tip, "new_gasFeeCap", fresh.Fee, "new_baseFee", market.BaseFee);
    return caps;
  };

  // The market's tip can't exceed the old threshold fee cap chosen below, since it is part of a
  // fresh fee cap that is itself lower.
  if (fresh.Tip >= least.Tip) {
    return fresh.Fee >= least.Fee
               ? choose("Using new tip and feecap", fresh)
               : choose("Using new tip and threshold feecap", {fresh.Tip, least.Fee});
  }
  if (fresh.Fee >= least.Fee) {
    // The fee cap is built again because the fresh one holds the lower tip. From old caps of 10
    // and 210, a market tip of 5 and a base fee of 120 give a fresh 5 and 245 against a least 11
    // and 231; the result is 11 and 11 + 240 = 251.
    return choose("Using threshold tip and recalculated feecap",
                  {least.Tip, CalcGasFeeCap(market.BaseFee, least.Tip)});
  }
  return choose("Using threshold tip and threshold feecap", least);
}

FeeCaps LimitBase(const GasPrices& market, const FeeCaps& first) {
  return {std::max(market.TipCap, first.Tip),
          std::max(CalcGasFeeCap(market.BaseFee, market.TipCap), first.Fee)};
}

Status CheckLimits(const FeeSettings& settings, const FeeCaps& base, const FeeCaps& bumped) {
  Failures failures;
  const auto check = [&](std::string_view name, const BigInt& value, const BigInt& suggested) {
    if (IsOverLimit(settings, value, suggested)) {
      failures.Note(Errorf("bumped {} cap {} is over {}x multiple of the suggested value", name,
                           value, settings.FeeLimitMultiplier));
    }
  };

  check("tip", bumped.Tip, base.Tip);
  check("fee", bumped.Fee, base.Fee);
  return failures.All();
}

Status CheckBlobFeeLimits(const FeeSettings& settings, const BigInt& blob_base_fee,
                          const BigInt& bumped) {
  if (IsOverLimit(settings, bumped, CalcBlobFeeCap(settings, blob_base_fee))) {
    return Errorf("bumped blob fee {} is over {}x multiple of the suggested value: {}", bumped,
                  settings.FeeLimitMultiplier, ErrBlobFeeLimit);
  }
  return {};
}

}  // namespace cv::txmgr
