#pragma once

#include <vector>

#include "base/context.h"
#include "chain/receipt.h"
#include "deployer/broadcaster/gas.h"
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

/// A transaction whose send failed after the node was handed it, so that one of its versions may
/// still wait in the node's pool.
struct UnfinishedSend {
  uint64_t Nonce = 0;
  std::vector<Hash> Versions;  ///< Oldest first.
};

/// Hears of a signed transaction, by its nonce and hash, before the node is handed it.
using PublicationRecorder = std::function<Status(uint64_t nonce, const Hash& tx)>;

/// Collects the transactions that scripts want sent, and sends them when asked to.
class Broadcaster {
 public:
  virtual ~Broadcaster() = default;

  /// Sends all that is queued, and empties the queue whatever comes of it.
  virtual BroadcastReport Broadcast(const Context& context) = 0;

  /// Queues a record. Gives whether it is to be sent, and so takes a nonce of its sender: one whose
  /// effect is on L1 already is not.
  virtual bool Hook(script::Broadcast broadcast) = 0;

  /// The sends of all broadcasts so far that failed after the node was handed their transaction.
  virtual std::vector<UnfinishedSend> Unfinished() const { return {}; }

  /// Has `recorder` told of every version of a transaction before it is published, from the
  /// thread of its send, so that a run that is killed leaves a trace of what the node may hold. A
  /// version that it fails for is not published, and its send fails. One that sends nothing never
  /// calls it.
  virtual void RecordPublications(const PublicationRecorder& /*recorder*/) {}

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
  BroadcastReport Broadcast(const Context&) override { return {}; }
  bool Hook(script::Broadcast) override { return true; }
};

}  // namespace cv::deployer
