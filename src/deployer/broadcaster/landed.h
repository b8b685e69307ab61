#pragma once

#include "base/log/logger.h"
#include "base/mutex.h"
#include "deployer/broadcaster/broadcaster.h"
#include "net/eth/client.h"

namespace cv::deployer {

/// Fails unless a CREATE2 record's address is the one that the deterministic deployer gives its
/// salt and init code, so that code there can only have come from that very record.
Status ExpectCreate2Address(const script::Broadcast& record);

/// Whether L1 holds the effect of `record` already: a CREATE2 whose target has code in the node's
/// latest block, by answers that agree (see `HoldsCode`). Sending such a record again would only
/// revert. No other kind of record can be judged by looking at L1. Fails for a CREATE2 record whose
/// address does not follow from its salt and init code, and where the node gives no verdict.
Result<bool> HasLanded(const Context& context, eth::Client& l1, const script::Broadcast& record);

/// Passes records on to another broadcaster, but for those that have landed on L1 already, which
/// it reports as done without a transaction. A record whose check fails makes the next broadcast
/// fail whole, and sends nothing of its queue.
class SkipLandedBroadcaster final : public Broadcaster {
 public:
  /// `context` bounds the checks, which run while the script hooks its records.
  SkipLandedBroadcaster(Context context, log::Logger logger, std::shared_ptr<eth::Client> l1,
                        std::unique_ptr<Broadcaster> next)
      : context_(std::move(context)),
        logger_(std::move(logger)),
        l1_(std::move(l1)),
        next_(std::move(next)) {}

  BroadcastReport Broadcast(const Context& context, const StageChecks& checks) override;
  bool Hook(script::Broadcast broadcast) override;
  Result<uint64_t> GasLimitOf(const Context& context, const script::Broadcast& broadcast,
                              std::optional<uint64_t> measured) override {
    return next_->GasLimitOf(context, broadcast, measured);
  }
  Ledger* Record() override { return next_->Record(); }
  Status Reconcile(const Context& context, const StageRecorded& recorded) override {
    return next_->Reconcile(context, recorded);
  }
  Status Settle(const Context& context) override { return next_->Settle(context); }
  /// The rehearsal skips what has landed as this does.
  Result<std::unique_ptr<Rehearsal>> Rehearse(const Context& context) override;
  void Follow(const std::vector<PlannedTx>& plan) override { next_->Follow(plan); }
  std::optional<uint64_t> BeginStage(std::string_view stage) override {
    return next_->BeginStage(stage);
  }
  bool IsRecordedNext(const script::Broadcast& broadcast, uint64_t ahead) const override {
    return next_->IsRecordedNext(broadcast, ahead + Waiting());
  }
  BigInt MinedUpTo() const override { return next_->MinedUpTo(); }
  bool SendsFirst() const override { return next_->SendsFirst(); }

 private:
  struct Entry {
    script::Broadcast Record;
    bool Landed = false;
  };

  /// How many records of the queue go on to the next broadcaster, which hasn't heard of them yet.
  uint64_t Waiting() const;

  const Context context_;
  const log::Logger logger_;
  const std::shared_ptr<eth::Client> l1_;
  const std::unique_ptr<Broadcaster> next_;

  mutable Mutex mutex_;
  std::vector<Entry> queue_ ABSL_GUARDED_BY(mutex_);
  Status failure_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::deployer
