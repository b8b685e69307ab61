#include "deployer/broadcaster/landed.h"

#include "deployer/l1_node.h"

namespace cv::deployer {

Result<bool> HasLanded(const Context& context, eth::ChainStateReader& l1,
                       const script::Broadcast& record, std::optional<ByteView> expected) {
  if (record.Type != script::BroadcastType::kCreate2) {
    return false;
  }
  // The address follows from the init code, so code there came from this record. Its constructor
  // may still have made other code on L1 than in the host, and later records would build on it.
  const Bytes code = CV_TRY(l1.CodeAt(ForRequest(context), record.To, eth::kLatest),
                            "failed to read the code at {}", record.To);
  if (!code.empty() && expected && !std::ranges::equal(code, *expected)) {
    return Errorf("the contract at {} on L1 is not the one that the script deployed there",
                  record.To);
  }
  return !code.empty();
}

bool SkipLandedBroadcaster::Hook(script::Broadcast broadcast) {
  return Queue(std::move(broadcast), std::nullopt);
}

bool SkipLandedBroadcaster::HookCarriedOut(script::Broadcast broadcast, ByteView code) {
  return Queue(std::move(broadcast), code);
}

bool SkipLandedBroadcaster::Queue(script::Broadcast broadcast, std::optional<ByteView> code) {
  const Result<bool> landed = HasLanded(context_, *l1_, broadcast, code);
  if (landed && *landed) {
    logger_.Info("transaction not needed, its contract is on L1 already", "id", broadcast.ID(),
                 "address", broadcast.To);
  }

  const MutexLock lock(mutex_);
  if (!landed && failure_) {
    failure_ = landed.error();
  }
  const bool sent = !landed || !*landed;
  queue_.push_back({.Record = std::move(broadcast), .Landed = !sent});
  return sent;
}

BroadcastReport SkipLandedBroadcaster::Broadcast(const Context& context) {
  std::vector<Entry> queue;
  Status failure;
  {
    const MutexLock lock(mutex_);
    queue = std::exchange(queue_, {});
    failure = std::exchange(failure_, {});
  }
  if (!failure) {
    return {.Err = failure.error()};
  }

  for (const Entry& entry : queue) {
    if (!entry.Landed) {
      next_->Hook(entry.Record);
    }
  }
  BroadcastReport sent = next_->Broadcast(context);

  // The results keep the order of the queue, landed records among those that were sent.
  BroadcastReport report = {.Err = sent.Err};
  size_t next = 0;
  for (Entry& entry : queue) {
    if (entry.Landed) {
      report.Results.push_back({.Broadcast = std::move(entry.Record)});
    } else if (next < sent.Results.size()) {
      report.Results.push_back(std::move(sent.Results[next++]));
    }
  }
  return report;
}

}  // namespace cv::deployer
