#include "deployer/broadcaster/account.h"

#include "deployer/broadcaster/gas.h"
#include "deployer/broadcaster/queued_elsewhere.h"
#include "deployer/create2.h"
#include "deployer/l1_evm.h"
#include "deployer/l1_reader.h"
#include "net/txmgr/sender.h"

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

Result<BigInt> Account::Balance(const Context& context) const {
  return node_->BalanceAt(ForRequest(context), from_, eth::kLatest)
      .map_error(Wrap(fmt::format("failed to get the balance of {}", from_)));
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

Status Account::MayPublishAgain(const Context& context, const chain::Transaction& tx) {
  const Result<std::optional<Creator>> creator = HeldByAnother(context, tx);
  if (!creator || !*creator) {
    return {};
  }
  // A version of this very nonce put it there, as a replica that lags on receipts shows before it
  // gives the receipt: published again, it only finds its nonce used.
  const std::vector<chain::Transaction> versions = RecordedAt(tx.Nonce());
  if ((*creator)->Tx &&
      std::ranges::find(versions, *(*creator)->Tx, txmgr::HashOf) != versions.end()) {
    return {};
  }
  return Errorf(
      "transaction {} at nonce {} was not published again: the contract that it creates through "
      "the deterministic deployer, at {}, is on L1 already, put there by {}; it counts as "
      "deployed, and a rerun runs the stage again from the account's count",
      txmgr::HashOf(tx), tx.Nonce(), Create2Target(tx.To(), tx.Data())->Hex(),
      (*creator)->String());
}

void Account::NoteMined(uint64_t nonce, const chain::Receipt& receipt) {
  mined_end_ = std::max(mined_end_, nonce + 1);
  if (receipt.BlockNumber && *receipt.BlockNumber > mined_up_to_) {
    mined_up_to_ = *receipt.BlockNumber;
  }
}

bool Account::IsTransferOfNothing(const chain::Transaction& tx) const {
  return tx.To() == from_ && tx.Data().empty() && tx.Value() == 0;
}

namespace {

/// The version of `standing` that its receipt names, or else its last.
const chain::Transaction& VersionOf(const NonceStanding& standing) {
  if (standing.Receipt) {
    const auto mined =
        std::ranges::find(standing.Versions, standing.Receipt->TxHash, txmgr::HashOf);
    if (mined != standing.Versions.end()) {
      return *mined;
    }
  }
  return standing.Versions.back();
}

}  // namespace

/// The stages that run again from the account's count, as `Reconcile` tells them, with a warning
/// for each that says why.
Result<std::set<std::string, std::less<>>> Account::StagesToRunAgain(
    const Context& context, const std::map<uint64_t, NonceStanding>& standings,
    const StageRecorded& recorded, const log::Logger& logger) const {
  // The contracts that CREATE2 transactions of ours put on L1: one that a later run of a stage
  // made is its own, and the earlier one that reverted there failed as any other.
  std::set<Address> ours;
  for (const auto& [nonce, standing] : standings) {
    if (standing.Standing == NonceStanding::kMined && !standing.Versions.empty()) {
      const chain::Transaction& tx = VersionOf(standing);
      if (const std::optional<Address> target = Create2Target(tx.To(), tx.Data())) {
        ours.insert(*target);
      }
    }
  }
  std::set<std::string, std::less<>> again;
  // A stage that ran again before, and dropped what it replaced, runs again as it did.
  for (const RecordedTransaction& tx : ledger_.All()) {
    if (tx.Dropped && !tx.Stage.empty() && !recorded(tx.Stage) && !again.contains(tx.Stage)) {
      logger.Info("the stage ran again from the account's count before, and goes on so", "stage",
                  tx.Stage);
      again.insert(tx.Stage);
    }
  }
  for (const auto& [nonce, standing] : standings) {
    if (standing.Stage.empty() || recorded(standing.Stage) || again.contains(standing.Stage) ||
        standing.Versions.empty()) {
      continue;
    }
    // A nonce that holds a transfer of nothing, mined or not, was one that a run of the stage
    // replaced, as it runs again, though the run stopped before the record said so.
    if (std::ranges::any_of(standing.Versions, [&](const chain::Transaction& version) {
          return IsTransferOfNothing(version);
        })) {
      logger.Info("the stage ran again from the account's count before, and goes on so", "stage",
                  standing.Stage);
      again.insert(standing.Stage);
      continue;
    }
    const chain::Transaction& tx = VersionOf(standing);
    const std::optional<Address> target = Create2Target(tx.To(), tx.Data());
    const bool made_by_us = target && ours.contains(*target);
    if (standing.Standing == NonceStanding::kTaken) {
      const NonceStanding::Taker& by = *standing.TakenBy;
      logger.Warn(by.Stage.empty()
                      ? "a nonce of the stage was taken on L1 by a transaction that this "
                        "directory's record doesn't hold, as another sender's of the same key: the "
                        "stage runs again from the account's count"
                      : "a nonce of the stage was taken on L1 by a transaction that an earlier run "
                        "dropped: the stage runs again from the account's count",
                  "stage", standing.Stage, "nonce", nonce, "hash", by.TxHash.Hex());
      again.insert(standing.Stage);
    } else if (standing.Standing == NonceStanding::kReverted) {
      if (const std::optional<Creator> creator =
              made_by_us ? std::nullopt : CV_TRY(HeldByAnother(context, tx))) {
        logger.Warn(
            "a CREATE2 transaction of an earlier run reverted, but its contract is on L1: it "
            "counts as deployed",
            "stage", standing.Stage, "nonce", nonce, "hash", standing.Receipt->TxHash.Hex(),
            "address", Create2Target(tx.To(), tx.Data())->Hex(), "by", creator->String());
        continue;
      }
      logger.Warn(
          "a transaction of an earlier run of the stage was mined and reverted: the stage runs "
          "again from the account's count",
          "stage", standing.Stage, "nonce", nonce, "hash", standing.Receipt->TxHash.Hex(), "reason",
          RevertReasonOf(context, *node_, from_, tx, *standing.Receipt));
      again.insert(standing.Stage);
    } else if (standing.Standing == NonceStanding::kLost ||
               standing.Standing == NonceStanding::kWaiting) {
      // Published again, or mined as it waits, it would only revert, and burn its gas: one that
      // waits is replaced by a transfer of nothing.
      if (const std::optional<Creator> creator = CV_TRY(HeldByAnother(context, tx))) {
        logger.Warn(
            "the contract of a CREATE2 transaction of an earlier run that the node hasn't mined "
            "is on L1 already: it counts as deployed, and the stage runs again from the "
            "account's count",
            "stage", standing.Stage, "nonce", nonce, "hash", txmgr::HashOf(tx).Hex(), "address",
            Create2Target(tx.To(), tx.Data())->Hex(), "by", creator->String());
        again.insert(standing.Stage);
      }
    }
  }
  return again;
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

  // A stage that runs again keeps what it did on L1, and leaves what it didn't to the new run.
  const std::set<std::string, std::less<>> again =
      CV_TRY(StagesToRunAgain(context, standings, recorded, logger));
  // What of such a stage waits in the node's pool would do there what the new run does again, and
  // what the node lost may still be mined, from another node's pool or by whoever kept its bytes:
  // each is replaced by a transfer of nothing before anything else is sent. A version that a state
  // of an earlier version kept by its hash alone can't be priced for that: its nonce is the new
  // run's, unless one that waits above it holds the nonce's place.
  std::map<std::string, uint64_t, std::less<>> waiting;
  std::map<std::string, uint64_t, std::less<>> first_unknown;
  for (const auto& [nonce, standing] : standings) {
    if (again.contains(standing.Stage) && standing.Standing == NonceStanding::kWaiting) {
      waiting[standing.Stage] = nonce;
    }
    if (again.contains(standing.Stage) && standing.Standing == NonceStanding::kUnknown) {
      first_unknown.try_emplace(standing.Stage, nonce);
    }
  }
  std::set<Hash> voided;
  std::set<uint64_t> passed_over;
  for (auto it = standings.begin(); it != standings.end();) {
    NonceStanding& standing = it->second;
    if (!again.contains(standing.Stage)) {
      ++it;
      continue;
    }
    passed_over.insert(standing.Nonce);
    const auto last_waiting = waiting.find(standing.Stage);
    const bool below_waiting =
        last_waiting != waiting.end() && standing.Nonce <= last_waiting->second;
    const auto unknown = first_unknown.find(standing.Stage);
    const bool above_unknown = unknown != first_unknown.end() && standing.Nonce > unknown->second;
    const bool open =
        standing.Standing == NonceStanding::kWaiting || standing.Standing == NonceStanding::kLost;
    if (open && (below_waiting || !above_unknown)) {
      logger.Warn(
          "a transaction of an earlier run of the stage, which runs again, is replaced by a "
          "transfer of nothing",
          "stage", standing.Stage, "nonce", standing.Nonce, "hash",
          txmgr::HashOf(standing.Versions.back()).Hex());
      standing.Cancel = true;
    } else if (standing.Standing == NonceStanding::kUnknown && below_waiting) {
      return Errorf(
          "nonce {} of stage {}, which runs again from the account's count, holds a transaction "
          "that a state of an earlier version kept by its hash alone, below one that waits in the "
          "node's pool, so nothing was sent: run apply again once the node has mined or dropped "
          "what waits",
          standing.Nonce, standing.Stage);
    } else if (standing.Standing == NonceStanding::kLost ||
               standing.Standing == NonceStanding::kUnknown ||
               standing.Standing == NonceStanding::kTaken) {
      for (const RecordedTransaction& version : ledger_.At(standing.Nonce)) {
        voided.insert(version.Hash);
      }
      // What a version of ours that took the nonce did stays, for the stage to keep.
      if (!standing.TakenBy || !standing.TakenBy->Dropped) {
        it = standings.erase(it);
        continue;
      }
    }
    ++it;
  }
  // Written before anything is signed: no later run publishes them either.
  CV_TRY(ledger_.Drop(voided));

  // Nonces past all that the record holds went to transactions that it doesn't know: another
  // sender's, or those of runs of this directory whose state.json was replaced by an older copy.
  // What begins next begins after them. A nonce that a version of ours which the record dropped
  // took is no other's.
  const uint64_t end = std::max(End(), standings.empty() ? 0 : standings.rbegin()->first + 1);
  if (end > 0 && count > end) {
    logger.Warn(
        "the account sent transactions that this directory's record doesn't hold, after all "
        "that it holds: the next stage begins after them",
        "account", from_.Hex(), "from", end, "to", count - 1);
  }

  uint64_t next = count;
  std::vector<NonceStanding> settle;
  for (auto& [nonce, standing] : standings) {
    if (standing.Standing == NonceStanding::kUnknown) {
      continue;
    }
    next = std::max(next, nonce + 1);
    const bool open =
        standing.Standing == NonceStanding::kWaiting || standing.Standing == NonceStanding::kLost;
    if (!open || (!standing.Stage.empty() && !recorded(standing.Stage) && !standing.Cancel)) {
      continue;
    }
    // A CREATE2 of a finished stage whose contract another transaction put on L1 would only
    // revert, and burn its gas: its nonce is ended by a transfer of nothing.
    if (const std::optional<Creator> creator =
            standing.Cancel ? std::nullopt
                            : CV_TRY(HeldByAnother(context, standing.Versions.back()))) {
      logger.Warn(
          "the contract of a CREATE2 transaction of a finished stage that the node hasn't mined is "
          "on L1 already: it counts as deployed, and its nonce is ended by a transfer of nothing",
          "stage", standing.Stage, "nonce", nonce, "hash",
          txmgr::HashOf(standing.Versions.back()).Hex(), "address",
          Create2Target(standing.Versions.back().To(), standing.Versions.back().Data())->Hex(),
          "by", creator->String());
      standing.Cancel = true;
    }
    settle.push_back(standing);
  }
  for (const RecordedTransaction& tx : ledger_.All()) {
    if (!standings.contains(tx.Nonce)) {
      passed_over.insert(tx.Nonce);
    }
  }

  const MutexLock lock(mutex_);
  for (const auto& [nonce, standing] : standings) {
    if (standing.Standing != NonceStanding::kLost && standing.Standing != NonceStanding::kWaiting &&
        standing.Receipt) {
      NoteMined(nonce, *standing.Receipt);
    }
  }
  standings_ = std::move(standings);
  settle_ = std::move(settle);
  passed_over_ = std::move(passed_over);
  again_ = again;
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
  const bool mined = standing && (standing->Standing == NonceStanding::kMined ||
                                  standing->Standing == NonceStanding::kReverted);
  return mined && standing->Receipt ? standing : std::nullopt;
}

uint64_t Account::End() const { return ledger_.End(); }

std::vector<chain::Transaction> Account::DoneBefore(std::string_view stage) const {
  const MutexLock lock(mutex_);
  std::vector<chain::Transaction> done;
  if (!again_.contains(stage)) {
    return done;
  }
  // A call did what it did, in whichever earlier run of the stage, before or after one that
  // failed, and one that carried value paid it. Whether one that went to code would do it again,
  // or one to an address without code, as a contract whose creation failed, did nothing, is L1's
  // to say when the stage makes it again (`RevertsNow`).
  for (const auto& [nonce, standing] : standings_) {
    std::optional<chain::Transaction> mined;
    if (standing.Stage == stage && standing.Standing == NonceStanding::kMined && standing.Receipt) {
      const auto found =
          std::ranges::find(standing.Versions, standing.Receipt->TxHash, txmgr::HashOf);
      mined = found != standing.Versions.end() ? std::optional(*found) : std::nullopt;
    } else if (standing.Standing == NonceStanding::kTaken && standing.TakenBy->Stage == stage &&
               standing.Receipt && standing.Receipt->Status == chain::ReceiptStatusSuccessful) {
      // A version that an earlier run dropped, which the node mined after all.
      mined = standing.TakenBy->Dropped;
    }
    if (mined && mined->To() && !Create2Target(mined->To(), mined->Data())) {
      done.push_back(*std::move(mined));
    }
  }
  return done;
}

Result<std::optional<Creator>> Account::HeldByAnother(const Context& context,
                                                      const chain::Transaction& tx) const {
  return HeldByAnother(context, tx.To(), tx.Data());
}

Result<std::optional<Creator>> Account::HeldByAnother(const Context& context,
                                                      const std::optional<Address>& to,
                                                      ByteView data) const {
  const std::optional<Address> target = Create2Target(to, data);
  if (!target) {
    return std::nullopt;
  }
  const PinnedBlock block =
      CV_TRY(PinLatest(context, *node_), "failed to get the block to look for {} in", *target);
  if (!CV_TRY(HoldsCode(context, *node_, *target, block),
              "can't tell whether the contract that a recorded CREATE2 transaction makes at {} is "
              "on L1, so nothing was sent",
              *target)) {
    return std::nullopt;
  }
  // Who put it there is only told: a node that can't say leaves it a contract of another's.
  return CreatorOf(context, *node_, *target).value_or(Creator{});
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
  mined.Standing = receipt.Status == chain::ReceiptStatusSuccessful ? NonceStanding::kMined
                                                                    : NonceStanding::kReverted;
  mined.Receipt = receipt;
  NoteMined(nonce, receipt);
}

BigInt Account::MinedUpTo() const {
  const MutexLock lock(mutex_);
  return mined_up_to_;
}

}  // namespace cv::deployer
