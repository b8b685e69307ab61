#pragma once

#include "chain/signer.h"
#include "net/txmgr/manager.h"

namespace cv::test {

inline constexpr int64_t kGwei = 1'000'000'000;

/// Settings like those of a deployment, for the account of `key`.
inline txmgr::Config ManagerConfig(std::shared_ptr<eth::Backend> backend, const BigInt& chain_id,
                                   const crypto::PrivateKey& key) {
  using namespace std::chrono_literals;
  const auto sign = [key, signer = chain::LatestSignerForChainID(chain_id)](
                        const Context&, const Address&, const chain::Transaction& tx) {
    return chain::SignTx(tx, signer, key);
  };
  return {.Backend = std::move(backend),
          .Fees = {.ResubmissionTimeout = 48s,
                   .FeeLimitMultiplier = 5,
                   .FeeLimitThreshold = 100,
                   .MinBaseFee = kGwei,
                   .MinTipCap = kGwei},
          .ChainID = chain_id,
          .TxSendTimeout = 5min,
          .TxNotInMempoolTimeout = 1min,
          .NetworkTimeout = 10s,
          .ReceiptQueryInterval = 1s,
          .NumConfirmations = 1,
          .SafeAbortNonceTooLowCount = 3,
          .Signer = sign,
          .From = crypto::PubkeyToAddress(key.Public())};
}

}  // namespace cv::test
