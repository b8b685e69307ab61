#include "deployer/broadcaster/landed.h"

#include "base/keccak.h"
#include "crypto/contract_address.h"
#include "deployer/l1_reader.h"
#include "script/addresses.h"

namespace cv::deployer {
namespace {

/// Skips what has landed before a rehearsal of the broadcaster that sends the rest.
class SkipLandedRehearsal final : public Rehearsal {
 public:
  SkipLandedRehearsal(Context context, log::Logger logger, std::shared_ptr<eth::Client> l1,
                      std::unique_ptr<Rehearsal> next)
      : next_(next.get()),
        skip_(std::move(context), std::move(logger), std::move(l1), std::move(next)) {}

  BroadcastReport Broadcast(const Context& context, const StageChecks& checks) override {
    return skip_.Broadcast(context, checks);
  }
  bool Hook(script::Broadcast broadcast) override { return skip_.Hook(std::move(broadcast)); }
  std::optional<uint64_t> BeginStage(std::string_view stage) override {
    return skip_.BeginStage(stage);
  }
  bool IsRecordedNext(const script::Broadcast& broadcast, uint64_t ahead) const override {
    return skip_.IsRecordedNext(broadcast, ahead);
  }
  Result<uint64_t> GasLimitOf(const Context& context, const script::Broadcast& broadcast,
                              std::optional<uint64_t> measured) override {
    return skip_.GasLimitOf(context, broadcast, measured);
  }
  Result<Rehearsed> Conclude(const Context& context) override { return next_->Conclude(context); }
  bool SendsFirst() const override { return next_->SendsFirst(); }

 private:
  Rehearsal* next_;  ///< Owned by `skip_`.
  SkipLandedBroadcaster skip_;
};

}  // namespace

Status ExpectCreate2Address(const script::Broadcast& record) {
  const Address target = crypto::CreateAddress2(script::DeterministicDeployerAddress, record.Salt,
                                                Keccak256(record.Input));
  if (target != record.To) {
    return Errorf("the script's CREATE2 of {} does not put its contract there, but at {}",
                  record.To, target);
  }
  return {};
}

Result<bool> HasLanded(const Context& context, eth::Client& l1, const script::Broadcast& record) {
  if (record.Type != script::BroadcastType::kCreate2) {
    return false;
  }
  // Only the deterministic deployer, given this salt and this init code, can put code there. What
  // the code is depends on the chain that ran the constructor, so it is not compared.
  CV_TRY(ExpectCreate2Address(record));
  const PinnedBlock block =
      CV_TRY(PinLatest(context, l1), "failed to get the block to look for {} in", record.To);
  return HoldsCode(context, l1, record.To, block)
      .map_error(Wrap("can't tell whether the CREATE2 contract is on L1 already, so nothing of the "
                      "stage was sent"));
}

Result<std::unique_ptr<Rehearsal>> SkipLandedBroadcaster::Rehearse(const Context& context) {
  std::unique_ptr<Rehearsal> next = CV_TRY(next_->Rehearse(context));
  return std::make_unique<SkipLandedRehearsal>(context_, log::Logger(), l1_, std::move(next));
}

bool SkipLandedBroadcaster::Hook(script::Broadcast broadcast) {
  // After a failed check nothing of the queue is sent, and no other check can change that. The
  // transaction that an earlier run of the stage signed for it goes its way, landed or not.
  bool failed = false;
  {
    const MutexLock lock(mutex_);
    failed = !failure_;
  }
  const Result<bool> landed = failed || next_->IsRecordedNext(broadcast, Waiting())
                                  ? Result<bool>(false)
                                  : HasLanded(context_, *l1_, broadcast);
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

uint64_t SkipLandedBroadcaster::Waiting() const {
  const MutexLock lock(mutex_);
  return std::ranges::count(queue_, false, &Entry::Landed);
}

BroadcastReport SkipLandedBroadcaster::Broadcast(const Context& context,
                                                 const StageChecks& checks) {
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
  BroadcastReport sent = next_->Broadcast(context, checks);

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
