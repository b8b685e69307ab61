#include "deployer/broadcaster/account.h"

#include "deployer/broadcaster/queued_elsewhere.h"
#include "deployer/l1_reader.h"

namespace cv::deployer {

void Account::SetStage(std::string_view stage) {
  const MutexLock lock(mutex_);
  stage_ = stage;
}

std::string Account::Stage() const {
  const MutexLock lock(mutex_);
  return stage_;
}

Result<uint64_t> Account::Count(const Context& context) {
  uint64_t mined_end = 0;
  {
    const MutexLock lock(mutex_);
    mined_end = mined_end_;
  }
  const auto read = [&] { return node_->NonceAt(ForRequest(context), from_, eth::kLatest); };
  return txmgr::AgreedCount(context, read,
                            mined_end == 0 ? std::nullopt : std::optional(mined_end - 1))
      .map_error(Wrap(fmt::format("failed to get the nonce of {}", from_)));
}

Status Account::Signed(const chain::Transaction& tx) {
  CV_TRY(ledger_.Add(Stage(), tx));
  in_flight_.Signed(tx.Nonce());
  return {};
}

// The node holding a version is the send's to watch; what the node showed at the start stays the
// standing until the send ends.
void Account::Published(const chain::Transaction& /*tx*/) {}

void Account::Mined(uint64_t nonce, const chain::Receipt& receipt) {
  {
    const MutexLock lock(mutex_);
    NoteMined(nonce, receipt);
  }
  in_flight_.Ended(nonce);
}

void Account::Lost(uint64_t nonce) { in_flight_.Ended(nonce); }

std::vector<uint64_t> Account::Unheld(uint64_t nonce, uint64_t count) const {
  return in_flight_.Unheld(nonce, count);
}

void Account::NoteMined(uint64_t nonce, const chain::Receipt& receipt) {
  mined_end_ = std::max(mined_end_, nonce + 1);
  if (receipt.BlockNumber && *receipt.BlockNumber > mined_up_to_) {
    mined_up_to_ = *receipt.BlockNumber;
  }
}

Result<uint64_t> Account::Reconcile(const Context& context, const StageRecorded& recorded,
                                    const log::Logger& logger) {
  const uint64_t count = CV_TRY(Count(context));
  std::map<uint64_t, NonceStanding> standings = CV_TRY(
      ledger_.Reconcile(context, *node_, from_, count, recorded, [&] { return Count(context); }));
  CV_TRY(RefuseNoncesQueuedElsewhere(context, *node_, from_, standings));
  std::string unread;
  for (const auto& [nonce, standing] : standings) {
    if (standing.Standing == NonceStanding::kMined && !standing.Receipt) {
      unread += fmt::format("{}{}", unread.empty() ? "" : ",", nonce);
    }
  }
  if (!unread.empty()) {
    logger.Info(
        "the node gives no receipt of transactions of finished stages that the account's count "
        "has passed, as a node that keeps no receipts of old transactions does: they stand as "
        "mined",
        "account", from_.Hex(), "nonces", unread);
  }
  // Nonces past all that the record holds went to transactions that it doesn't know: another
  // sender's, or those of runs of this directory whose state.json was replaced by an older copy.
  // What begins next begins after them.
  if (const uint64_t end = ledger_.End(); end > 0 && count > end) {
    logger.Warn(
        "the account sent transactions that this directory's record doesn't hold, after all "
        "that it holds: the next stage begins after them",
        "account", from_.Hex(), "from", end, "to", count - 1);
  }

  uint64_t next = count;
  std::vector<NonceStanding> settle;
  for (const auto& [nonce, standing] : standings) {
    if (standing.Standing == NonceStanding::kUnknown) {
      continue;
    }
    next = std::max(next, nonce + 1);
    const bool open =
        standing.Standing == NonceStanding::kWaiting || standing.Standing == NonceStanding::kLost;
    if (open && (standing.Stage.empty() || recorded(standing.Stage))) {
      settle.push_back(standing);
    }
  }
  std::set<uint64_t> passed_over;
  for (const RecordedTransaction& tx : ledger_.All()) {
    if (!standings.contains(tx.Nonce)) {
      passed_over.insert(tx.Nonce);
    }
  }

  const MutexLock lock(mutex_);
  for (const auto& [nonce, standing] : standings) {
    if (standing.Standing == NonceStanding::kMined && standing.Receipt) {
      NoteMined(nonce, *standing.Receipt);
    }
  }
  standings_ = std::move(standings);
  settle_ = std::move(settle);
  passed_over_ = std::move(passed_over);
  return next;
}

std::optional<uint64_t> Account::FirstNonceOf(std::string_view stage) const {
  std::set<uint64_t> passed_over;
  {
    const MutexLock lock(mutex_);
    passed_over = passed_over_;
  }
  return ledger_.FirstNonceOf(stage, passed_over);
}

std::optional<NonceStanding> Account::StandingAt(uint64_t nonce) const {
  const MutexLock lock(mutex_);
  const auto known = standings_.find(nonce);
  return known != standings_.end() ? std::optional(known->second) : std::nullopt;
}

std::optional<NonceStanding> Account::MinedAt(uint64_t nonce) const {
  std::optional<NonceStanding> standing = StandingAt(nonce);
  if (standing && standing->Standing == NonceStanding::kMined && standing->Receipt) {
    return standing;
  }
  return std::nullopt;
}

std::vector<chain::Transaction> Account::RecordedAt(uint64_t nonce) const {
  if (const std::optional<NonceStanding> known = StandingAt(nonce);
      known && !known->Versions.empty()) {
    return known->Versions;
  }
  std::vector<chain::Transaction> versions;
  for (const RecordedTransaction& recorded : ledger_.At(nonce)) {
    if (Result<chain::Transaction> tx = DecodeRecorded(recorded)) {
      versions.push_back(*std::move(tx));
    }
  }
  return versions;
}

std::vector<NonceStanding> Account::ToSettle() const {
  const MutexLock lock(mutex_);
  return settle_;
}

std::vector<NonceStanding> Account::TakeToSettle() {
  const MutexLock lock(mutex_);
  return std::exchange(settle_, {});
}

void Account::Settled(NonceStanding standing, const chain::Receipt& receipt) {
  const MutexLock lock(mutex_);
  const uint64_t nonce = standing.Nonce;
  NonceStanding& mined = standings_[nonce] = std::move(standing);
  mined.Standing = NonceStanding::kMined;
  mined.Receipt = receipt;
  NoteMined(nonce, receipt);
}

BigInt Account::MinedUpTo() const {
  const MutexLock lock(mutex_);
  return mined_up_to_;
}

}  // namespace cv::deployer
