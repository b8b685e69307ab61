#pragma once

#include "base/big_int.h"
#include "base/mutex.h"
#include "deployer/broadcaster/broadcaster.h"

namespace cv::deployer {

/// Passes everything on to another broadcaster, and keeps the highest block in which one of the
/// receipts that it reported was mined: a block before it lacks some of what the run deployed.
class ReceiptWatch final : public Broadcaster {
 public:
  explicit ReceiptWatch(Broadcaster& inner) : inner_(inner) {}

  BroadcastReport Broadcast(const Context& context) override;
  bool Hook(script::Broadcast broadcast) override { return inner_.Hook(std::move(broadcast)); }
  void Open(const std::vector<RecordedTransaction>& recorded, const LedgerWriter& writer) override {
    inner_.Open(recorded, writer);
  }
  Status Reconcile(const Context& context, const StageRecorded& recorded) override {
    return inner_.Reconcile(context, recorded);
  }
  Status Settle(const Context& context) override { return inner_.Settle(context); }
  Result<std::unique_ptr<Rehearsal>> Rehearse(const Context& context) override {
    return inner_.Rehearse(context);
  }
  void Follow(const std::vector<PlannedTx>& plan) override { inner_.Follow(plan); }
  std::optional<uint64_t> BeginStage(std::string_view stage) override {
    return inner_.BeginStage(stage);
  }
  bool IsRecordedNext(const script::Broadcast& broadcast, uint64_t ahead) const override {
    return inner_.IsRecordedNext(broadcast, ahead);
  }
  Result<uint64_t> GasLimitOf(const Context& context, const script::Broadcast& broadcast,
                              std::optional<uint64_t> measured) override {
    return inner_.GasLimitOf(context, broadcast, measured);
  }

  /// Zero before the first receipt.
  BigInt HighestBlock() const;

 private:
  Broadcaster& inner_;
  mutable Mutex mutex_;
  BigInt highest_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::deployer
