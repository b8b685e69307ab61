#pragma once

#include <vector>

#include "base/context.h"
#include "chain/receipt.h"
#include "script/broadcast.h"

namespace cv::deployer {

/// What became of one broadcast.
struct BroadcastResult {
  script::Broadcast Broadcast;
  Hash TxHash;                            ///< Zero if nothing was mined.
  std::optional<chain::Receipt> Receipt;  ///< Absent if nothing was mined.
  Status Err;
};

CV_RECORD(BroadcastResult, CV_FIELD(Broadcast, "broadcast"), CV_FIELD(TxHash, "txHash"),
          CV_FIELD(Receipt, "receipt"));

struct BroadcastReport {
  std::vector<BroadcastResult> Results;  ///< In the order of the queue.
  Status Err;                            ///< All failures in one.
};

/// Collects the transactions that scripts want sent, and sends them when asked to.
class Broadcaster {
 public:
  virtual ~Broadcaster() = default;

  /// Sends all that is queued, and empties the queue whatever comes of it.
  virtual BroadcastReport Broadcast(const Context& context) = 0;

  virtual void Hook(script::Broadcast broadcast) = 0;
};

/// For scripts whose effects stay in their host.
class DiscardBroadcaster final : public Broadcaster {
 public:
  BroadcastReport Broadcast(const Context&) override { return {}; }
  void Hook(script::Broadcast) override {}
};

}  // namespace cv::deployer
