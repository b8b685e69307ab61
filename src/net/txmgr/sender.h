#pragma once

#include <atomic>

#include "base/log/logger.h"
#include "base/mutex.h"
#include "net/txmgr/config.h"
#include "net/txmgr/metrics.h"
#include "net/txmgr/nonces.h"

namespace cv::txmgr {

/// What all the sends of one manager share. Any thread may use it.
class Sender {
 public:
  Sender(txmgr::Config config, log::Logger logger, std::shared_ptr<TxMetricer> metrics);

  /// Its `Fees` are those at the start; `Fees()` gives the present ones.
  const txmgr::Config Config;
  const log::Logger Log;
  const std::shared_ptr<TxMetricer> Metrics;
  txmgr::Nonces Nonces;
  const std::shared_ptr<txmgr::Account> Account;  ///< The configuration's, or a `NodeAccount`.
  std::atomic<bool> Closed = false;

  FeeSettings Fees() const;

  template <class T>
  void SetFee(T FeeSettings::* setting, const T& value, std::string_view setter) {
    const MutexLock lock(mutex_);
    fees_.*setting = value;
    Log.Info(fmt::format("txmgr config val changed: {}", setter), "newVal", value);
  }

  /// The context of one request to the node or the signer.
  Context ForRequest(const Context& context) const {
    return context.WithTimeout(Config.NetworkTimeout);
  }

  /// The account's count at the node's latest block, as `Account` gives it.
  Result<uint64_t> AccountCount(const Context& context) const { return Account->Count(context); }

  /// The estimator's prices, raised to the configured floors.
  Result<GasPrices> SuggestGasPriceCaps(const Context& context) const;

  Result<chain::Transaction> Sign(const Context& context, chain::TxData payload) const;

  /// A logger that names a signed transaction; the second one with what it offers to pay.
  log::Logger TxLogger(const chain::Transaction& tx) const;
  log::Logger TxLoggerWithGas(const chain::Transaction& tx) const;

 private:
  mutable Mutex mutex_;
  FeeSettings fees_ ABSL_GUARDED_BY(mutex_);
};

/// The hash of a transaction that `Sender::Sign` gave.
inline Hash HashOf(const chain::Transaction& tx) { return Must(tx.Hash()); }

}  // namespace cv::txmgr
