#pragma once

#include <vector>

#include "base/context.h"
#include "chain/receipt.h"
#include "deployer/broadcaster/gas.h"
#include "deployer/broadcaster/ledger.h"
#include "deployer/stage_checks.h"
#include "script/broadcast.h"

namespace cv::deployer {

/// What became of one broadcast.
struct BroadcastResult {
  script::Broadcast Broadcast;
  Hash TxHash;                            ///< Zero if nothing was mined.
  std::optional<chain::Receipt> Receipt;  ///< Absent if nothing was mined.
  Status Err;
};

CV_RECORD(BroadcastResult, CV_CAMEL_FIELD(Broadcast), CV_CAMEL_FIELD(TxHash),
          CV_CAMEL_FIELD(Receipt));

struct BroadcastReport {
  std::vector<BroadcastResult> Results;  ///< In the order of the queue.
  Status Err;                            ///< All failures in one.
};

/// Whether a stage's result is in the state, by the stage's name.
using StageRecorded = std::function<bool(std::string_view stage)>;

/// Collects the transactions that scripts want sent, and sends them when asked to.
class Broadcaster {
 public:
  virtual ~Broadcaster() = default;

  /// Sends all that is queued, and empties the queue whatever comes of it. Once the receipts are
  /// in, it reads them again within the stage's `checks`.
  virtual BroadcastReport Broadcast(const Context& context, const StageChecks& checks) = 0;

  /// Queues a record. Gives whether it is to be sent, and so takes a nonce of its sender: one whose
  /// effect is on L1 already is not.
  virtual bool Hook(script::Broadcast broadcast) = 0;

  /// Takes the work directory's record of all that the account signed for it; `writer` keeps each
  /// change. A broadcaster that sends nothing keeps none.
  virtual void Open(const std::vector<RecordedTransaction>& /*recorded*/,
                    const LedgerWriter& /*writer*/) {}

  /// Before anything is signed: has the node and the record agree. Where L1 contradicts the record
  /// it fails; what the record's recorded stages (by `recorded`) still lack on L1 it publishes
  /// again from the record and awaits. What the stage that was interrupted left is taken up when
  /// that stage runs again.
  virtual Status Reconcile(const Context& /*context*/, const StageRecorded& /*recorded*/) {
    return {};
  }

  /// Starts the stage of that name: gives the nonce that its first transaction will take, which
  /// the scripts must run from, if the broadcaster sends with nonces.
  virtual std::optional<uint64_t> BeginStage(std::string_view /*stage*/) { return std::nullopt; }

  /// Whether `broadcast`, hooked after `ahead` more records, would be the transaction that the
  /// record holds at its nonce, which an earlier run of the stage signed.
  virtual bool IsRecordedNext(const script::Broadcast& /*broadcast*/, uint64_t /*ahead*/) const {
    return false;
  }

  /// The highest block in which a transaction of the record that the broadcaster found or saw mined
  /// was mined, or 0: a block before it lacks some of what the directory deployed.
  virtual BigInt MinedUpTo() const { return BigInt(); }

  /// The gas limit with which `broadcast` will go to L1 if it is queued next, given the gas that
  /// the node measured for it if that is known better than by the script host (`PadGasLimit`).
  /// Fails if the node would not take its transaction. A broadcaster that knows no node only pads.
  virtual Result<uint64_t> GasLimitOf(const Context& /*context*/,
                                      const script::Broadcast& broadcast,
                                      std::optional<uint64_t> measured) {
    return PadGasLimit(broadcast.Input, broadcast.GasUsed,
                       broadcast.Type != script::BroadcastType::kCall, {.Block = UINT64_MAX},
                       measured);
  }
};

/// For scripts whose effects stay in their host.
class DiscardBroadcaster final : public Broadcaster {
 public:
  BroadcastReport Broadcast(const Context&, const StageChecks&) override { return {}; }
  bool Hook(script::Broadcast) override { return true; }
};

}  // namespace cv::deployer
