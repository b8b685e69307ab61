#pragma once

#include <string_view>

#include "base/duration.h"
#include "chain/receipt.h"

namespace cv::txmgr {

/// Hears what a manager does, from several threads at once. This one records nothing.
class TxMetricer {
 public:
  virtual ~TxMetricer() = default;

  virtual void RPCError() {}
  virtual void RecordBaseFee(const BigInt&) {}
  virtual void RecordBlobBaseFee(const BigInt&) {}
  virtual void RecordTipCap(const BigInt&) {}
  virtual void RecordNonce(uint64_t) {}
  virtual void RecordPendingTx(int64_t /*sends_in_progress*/) {}

  /// `outcome` is empty if the node took the transaction, and else one word for the reason.
  virtual void TxPublished(std::string_view /*outcome*/) {}

  // Once for each confirmed send.
  virtual void RecordGasBumpCount(int) {}
  virtual void RecordTxConfirmationLatency(std::chrono::milliseconds) {}
  virtual void TxConfirmed(const chain::Receipt&) {}
};

using NoopTxMetrics = TxMetricer;

}  // namespace cv::txmgr
