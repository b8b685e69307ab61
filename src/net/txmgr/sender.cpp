/*
 * Gives concurrent sends one place for prices, signatures and log fields. Prices go from the
 * estimator to the metrics and then through the floors, while a payload goes to the signer and
 * comes back with a hash known to compute. Only the fee settings change under the mutex, so
 * readers work on a copy from `Fees`.
 */
#include "net/txmgr/sender.h"

namespace cv::txmgr {
namespace {

log::Logger WithBlobs(const log::Logger& logger, const chain::Transaction& tx) {
  const size_t blobs = tx.BlobHashes().size();
  return blobs == 0 ? logger : logger.With("blobs", blobs, "blobFeeCap", tx.BlobGasFeeCap());
}

}  // namespace

// `Config` is declared first and takes over the argument, so the later initialisers must read the
// member: `config` has been moved from by then.
Sender::Sender(txmgr::Config config, log::Logger logger, std::shared_ptr<TxMetricer> metrics)
    : Config(std::move(config)),
      Log(std::move(logger)),
      Metrics(std::move(metrics)),
      Nonces(Config.FirstNonce),
      Account(Config.Account ? Config.Account
                             : NodeAccount(Config.Backend, Config.From, Config.NetworkTimeout)),
      fees_(Config.Fees) {}

FeeSettings Sender::Fees() const {
  const MutexLock lock(mutex_);
  return fees_;
}

Result<GasPrices> Sender::SuggestGasPriceCaps(const Context& context) const {
  const GasPriceEstimatorFn estimate =
      Config.GasPriceEstimatorFn ? Config.GasPriceEstimatorFn : DefaultGasPriceEstimatorFn;
  Result<GasPrices> prices = estimate(ForRequest(context), *Config.Backend);
  if (!prices) {
    Metrics->RPCError();
    return prices.error().Wrap("failed to get gas price estimates");
  }

  // The metrics get the estimator's own figures, so this must stay ahead of the floors below.
  Metrics->RecordTipCap(prices->TipCap);
  Metrics->RecordBaseFee(prices->BaseFee);
  if (prices->BlobBaseFee) {
    Metrics->RecordBlobBaseFee(*prices->BlobBaseFee);
  }

  // One copy serves both floors, so a setter running meanwhile can't mix old and new settings.
  // With a minimum tip of 2, an estimate of 1 becomes 2 and one of 3 stays.
  const FeeSettings fees = Fees();
  if (fees.MinTipCap && prices->TipCap < *fees.MinTipCap) {
    Log.Debug("Enforcing min tip cap", "minTipCap", fees.MinTipCap, "origTipCap", prices->TipCap);
    prices->TipCap = *fees.MinTipCap;
  }
  if (fees.MinBaseFee && prices->BaseFee < *fees.MinBaseFee) {
    Log.Debug("Enforcing min base fee", "minBaseFee", fees.MinBaseFee, "origBaseFee",
              prices->BaseFee);
    prices->BaseFee = *fees.MinBaseFee;
  }
  return prices;
}

Result<chain::Transaction> Sender::Sign(const Context& context, chain::TxData payload) const {
  chain::Transaction tx =
      CV_TRY(Config.Signer(ForRequest(context), Config.From, chain::NewTx(std::move(payload))));
  // Lets a hash failure end here as an error, because `HashOf` later takes the hash for granted.
  CV_TRY(tx.Hash());
  return tx;
}

log::Logger Sender::TxLogger(const chain::Transaction& tx) const {
  return WithBlobs(Log.With("tx", HashOf(tx), "nonce", tx.Nonce()), tx);
}

log::Logger Sender::TxLoggerWithGas(const chain::Transaction& tx) const {
  return WithBlobs(Log.With("tx", HashOf(tx), "nonce", tx.Nonce(), "gasTipCap", tx.GasTipCap(),
                            "gasFeeCap", tx.GasFeeCap(), "gasLimit", tx.Gas()),
                   tx);
}

}  // namespace cv::txmgr
