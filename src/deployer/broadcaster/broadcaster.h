#pragma once

#include <vector>

#include "base/context.h"
#include "chain/receipt.h"
#include "deployer/broadcaster/gas.h"
#include "deployer/planned_tx.h"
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

/// What a rehearsal found that the run will send, and what the account has to send it with.
struct Rehearsed {
  std::vector<PlannedTx> Txs;     ///< In the order in which the node is to take them.
  std::optional<BigInt> Balance;  ///< Absent where nothing is sent.
  BigInt GasPrice;                ///< What a unit of gas is expected to cost now.
  /// Whether every transaction ran on L1's EVM before; otherwise only the first `RanOnL1` did.
  bool AllOnL1 = true;
  size_t RanOnL1 = 0;
};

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

  /// Starts the stage of that name: gives the nonce that its first transaction will take, which
  /// the scripts must run from, if the broadcaster sends with nonces.
  virtual std::optional<uint64_t> BeginStage(std::string_view /*stage*/) { return std::nullopt; }

  /// The nonce with which `pending`, a record that is about to run, goes to L1 if it is hooked
  /// next, if the broadcaster sends with nonces: the scripts run it at that nonce.
  virtual std::optional<uint64_t> NonceOf(const script::Broadcast& /*pending*/) const {
    return std::nullopt;
  }

  /// The gas limit with which `broadcast` will go to L1 if it is queued next, given the gas that
  /// the node measured for it if that is known better than by the script host (`PadGasLimit`), as
  /// for a call that a stage broadcasts itself. Fails if the node would not take its transaction.
  /// A broadcaster that knows no node only pads.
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
