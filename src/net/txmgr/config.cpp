/*
 * Reads the present gas prices from the node and checks a manager's settings. The checks run in
 * order and stop at the first failure, so one call reports one problem. They take a zero duration
 * or count as one that was not given, since that is its default.
 */
#include "net/txmgr/config.h"

#include "net/txmgr/fees.h"

namespace cv::txmgr {
namespace {

Status Require(bool is_given, std::string_view what) {
  return is_given ? Status() : Errorf("must provide {}", what);
}

Status RequireNonZero(uint64_t count, std::string_view name) {
  return count != 0 ? Status() : Errorf("{} must not be 0", name);
}

}  // namespace

Result<GasPrices> DefaultGasPriceEstimatorFn(const Context& context, ETHBackend& backend) {
  const BigInt tip = CV_TRY(backend.SuggestGasTipCap(context));
  const chain::Header head = CV_TRY(backend.HeaderByNumber(context, eth::kLatest));
  // `GasPrices` can't express a missing base fee, so such a header is refused. A missing blob base
  // fee is passed on as absent, and matters only to blob transactions.
  if (!head.BaseFee) {
    return Error("txmgr does not support pre-london blocks that do not have a base fee");
  }
  const std::optional<BigInt> blob_base_fee = CV_TRY(BlobBaseFeeOf(head));
  return GasPrices{.TipCap = tip, .BaseFee = *head.BaseFee, .BlobBaseFee = blob_base_fee};
}

Status CheckInterval(std::string_view name, Duration interval) {
  // Zero counts as missing and a negative period as wrong, so the two give different messages.
  CV_TRY(Require(interval != Duration::zero(), name));
  return interval > Duration::zero() ? Status() : Errorf("{} must not be negative", name);
}

Status Config::Check() const {
  CV_TRY(Require(Backend != nullptr, "the Backend"));
  CV_TRY(RequireNonZero(NumConfirmations, "NumConfirmations"));
  CV_TRY(Require(NetworkTimeout != Duration::zero(), "NetworkTimeout"));
  CV_TRY(Require(Fees.FeeLimitMultiplier != 0, "FeeLimitMultiplier"));
  // Compared only where both are set: a base fee of 1 with a tip of 2 fails, and equal amounts
  // pass.
  if (Fees.MinBaseFee && Fees.MinTipCap && *Fees.MinBaseFee < *Fees.MinTipCap) {
    return Errorf("minBaseFee smaller than minTipCap, have {} < {}", *Fees.MinBaseFee,
                  *Fees.MinTipCap);
  }
  CV_TRY(CheckInterval("ResubmissionTimeout", Fees.ResubmissionTimeout));
  CV_TRY(CheckInterval("ReceiptQueryInterval", ReceiptQueryInterval));
  CV_TRY(Require(TxNotInMempoolTimeout != Duration::zero(), "TxNotInMempoolTimeout"));
  CV_TRY(RequireNonZero(SafeAbortNonceTooLowCount, "SafeAbortNonceTooLowCount"));
  CV_TRY(Require(Signer != nullptr, "the Signer"));
  // `CraftTx` dereferences the chain ID without a test of its own, so it needs a config that
  // passes here.
  return Require(ChainID.has_value(), "the ChainID");
}

}  // namespace cv::txmgr
