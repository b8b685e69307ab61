#include "deployer/broadcaster/account.h"

#include "deployer/broadcaster/candidate.h"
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
      "deployed, and a rerun goes on without it",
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

bool Account::EndedByTransfer(const NonceStanding& standing) const {
  if (standing.Versions.empty()) {
    return false;
  }
  if (!standing.IsOpen()) {
    return IsTransferOfNothing(VersionOf(standing));
  }
  return std::ranges::any_of(standing.Versions, [&](const chain::Transaction& version) {
    return IsTransferOfNothing(version);
  });
}

/// Whether what an earlier run of a stage that isn't finished made at `standing`'s nonce failed on
/// L1, with a warning that says why. A version of ours that the record dropped, which the node
/// mined there after all, stands for what the stage made there. A CREATE2 whose contract another
/// transaction put on L1 is marked as landed: it counts as deployed.
Result<bool> Account::FailedAt(const Context& context, NonceStanding& standing,
                               const log::Logger& logger) const {
  if (standing.Standing == NonceStanding::kTaken && standing.TakenBy->Dropped &&
      standing.TakenBy->Stage == standing.Stage && standing.Receipt) {
    standing.Versions = {*standing.TakenBy->Dropped};
    standing.Standing = standing.Receipt->Status == chain::ReceiptStatusSuccessful
                            ? NonceStanding::kMined
                            : NonceStanding::kReverted;
    standing.TakenBy.reset();
  }
  if (standing.Standing == NonceStanding::kTaken) {
    logger.Warn(standing.TakenBy->Stage.empty()
                    ? "a nonce of the stage was taken on L1 by a transaction that this directory's "
                      "record doesn't hold, as another sender's of the same key: the stage goes "
                      "on after the account's count from there"
                    : "a nonce of the stage was taken on L1 by a transaction that an earlier run "
                      "dropped: the stage goes on after the account's count from there",
                "stage", standing.Stage, "nonce", standing.Nonce, "hash",
                standing.TakenBy->TxHash.Hex());
    return true;
  }
  if (standing.Versions.empty()) {
    return false;
  }
  const chain::Transaction& tx = VersionOf(standing);
  const bool open = standing.IsOpen();
  if (standing.Standing != NonceStanding::kReverted && !open) {
    return false;
  }
  if (const std::optional<Creator> creator = CV_TRY(HeldByAnother(context, tx))) {
    standing.Landed = true;
    logger.Warn(open ? "the contract of a CREATE2 transaction of an earlier run that the node "
                       "hasn't mined is on L1 already: it counts as deployed, and its nonce is "
                       "ended by a transfer of nothing"
                     : "a CREATE2 transaction of an earlier run reverted, but its contract is on "
                       "L1: it counts as deployed",
                "stage", standing.Stage, "nonce", standing.Nonce, "hash", txmgr::HashOf(tx).Hex(),
                "address", Create2Target(tx.To(), tx.Data())->Hex(), "by", creator->String());
    return false;
  }
  if (open) {
    return false;
  }
  logger.Warn(
      "a transaction of an earlier run of the stage was mined and reverted: the stage goes on "
      "after the account's count from there",
      "stage", standing.Stage, "nonce", standing.Nonce, "hash", standing.Receipt->TxHash.Hex(),
      "reason", RevertReasonOf(context, *node_, from_, tx, *standing.Receipt, *bundle_));
  return true;
}

bool Account::IsIntact(const EarlierRun& run) const {
  // What succeeded after the first that failed ran on what that left: where it made a contract
  // from the account, or called one that the stage made so, the stage's contracts may hold what
  // the rest of the stage, made again, can't build on. A payment, or a call to another's
  // contract, leaves them as they were.
  std::set<Address> made;
  for (const NonceStanding& entry : run.Entries) {
    if (entry.Receipt && !entry.Receipt->ContractAddress.IsZero()) {
      made.insert(entry.Receipt->ContractAddress);
    }
  }
  return std::ranges::none_of(run.Entries, [&](const NonceStanding& entry) {
    if (!run.FailedFrom || entry.Nonce <= *run.FailedFrom || !IsDone(entry)) {
      return false;
    }
    const chain::Transaction& tx = VersionOf(entry);
    return !tx.To() || made.contains(*tx.To());
  });
}

/// What the earlier runs of each stage that isn't finished made, in the order of their nonces,
/// and whether any of it failed on L1 (`FailedAt`), or L1 refused what the stage made next.
Result<Account::EarlierRuns> Account::RunsOfStagesToFinish(
    const Context& context, std::map<uint64_t, NonceStanding>& standings,
    const StageRecorded& recorded, const log::Logger& logger) {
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
  EarlierRuns runs;
  for (auto& [nonce, standing] : standings) {
    // A version of ours that the record dropped, which the node mined at a nonce of another stage
    // after all, is what its own stage made there; the other stage lost the nonce.
    if (standing.Standing == NonceStanding::kTaken && standing.TakenBy->Dropped &&
        standing.Receipt && !standing.TakenBy->Stage.empty() &&
        standing.TakenBy->Stage != standing.Stage && !recorded(standing.TakenBy->Stage)) {
      CV_TRY(FailedAt(context, standing, logger));
      std::set<Hash> lost;
      for (const RecordedTransaction& version : ledger_.At(nonce)) {
        lost.insert(version.Hash);
      }
      CV_TRY(ledger_.Drop(lost));
      standing.Stage = standing.TakenBy->Stage;
    }
    if (standing.Stage.empty() || recorded(standing.Stage)) {
      continue;
    }
    EarlierRun& run = runs[standing.Stage];
    // A transfer of nothing that ends a nonce is no transaction of the scripts': it filled the
    // place of one that must not be mined.
    if (EndedByTransfer(standing)) {
      continue;
    }
    const std::optional<Address> target =
        standing.Versions.empty()
            ? std::nullopt
            : Create2Target(VersionOf(standing).To(), VersionOf(standing).Data());
    const bool failed =
        standing.Standing == NonceStanding::kReverted && target && ours.contains(*target)
            ? true
            : CV_TRY(FailedAt(context, standing, logger));
    if (failed && !run.FailedFrom) {
      run.FailedFrom = nonce;
    }
    run.Failed = run.Failed || failed;
    run.Entries.push_back(standing);
  }
  for (auto& [stage, run] : runs) {
    run.Intact = IsIntact(run);
  }
  for (const RecordedTransaction& tx : ledger_.All()) {
    if (tx.PassedOver && !recorded(tx.Stage) && !runs[tx.Stage].Failed) {
      logger.Info("the stage went on after the account's count before, and goes on so", "stage",
                  tx.Stage);
      runs[tx.Stage].Failed = true;
    }
    if (tx.NextRefused && !tx.Dropped && !tx.PassedOver && !recorded(tx.Stage)) {
      logger.Info(
          "L1 refused what an earlier run of the stage made next, before it was signed: the stage "
          "may go on after the account's count where its scripts now make something else",
          "stage", tx.Stage, "nonce", tx.Nonce);
      runs[tx.Stage].Failed = true;
    }
  }
  return runs;
}

namespace {

/// Says which nonces of finished stages stand as mined without a receipt, as a node that keeps no
/// receipts of old transactions leaves them.
void LogUnread(const std::map<uint64_t, NonceStanding>& standings, const Address& account,
               const log::Logger& logger) {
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
        "account", account.Hex(), "nonces", unread);
  }
}

}  // namespace

Result<std::set<Hash>> Account::EndWhatIsLeftOpen(std::map<uint64_t, NonceStanding>& standings,
                                                  const EarlierRuns& earlier,
                                                  const StageRecorded& recorded,
                                                  const log::Logger& logger) const {
  const auto after_failure = [&](const NonceStanding& standing) {
    const auto run = earlier.find(standing.Stage);
    return run != earlier.end() && run->second.FailedFrom &&
           standing.Nonce >= *run->second.FailedFrom;
  };
  // What of a stage that goes on after the account's count waits in the node's pool after what
  // failed would do there what the new run does again, and what the node lost may still be mined,
  // from another node's pool or by whoever kept its bytes: each is replaced by a transfer of
  // nothing before anything else is sent. So is a CREATE2 whose contract another put on L1, which
  // would only revert, and a nonce that a run was ending so. A version that a state of an earlier
  // version kept by its hash alone can't be priced for that: its nonce is the new run's, unless one
  // that waits above it holds the nonce's place.
  std::map<std::string, uint64_t, std::less<>> waiting;
  std::map<std::string, uint64_t, std::less<>> first_unknown;
  for (auto& [nonce, standing] : standings) {
    if (standing.IsOpen() && !recorded(standing.Stage) &&
        (standing.Landed || EndedByTransfer(standing))) {
      logger.Warn(
          standing.Landed
              ? "a CREATE2 transaction of an earlier run whose contract is on L1 already is "
                "replaced by a transfer of nothing"
              : "the transfer of nothing that an earlier run replaced a transaction with "
                "is published again",
          "stage", standing.Stage, "nonce", nonce, "hash",
          txmgr::HashOf(standing.Versions.back()).Hex());
      standing.Cancel = true;
    }
    if (after_failure(standing) && standing.Standing == NonceStanding::kWaiting) {
      waiting[standing.Stage] = nonce;
    }
    if (after_failure(standing) && standing.Standing == NonceStanding::kUnknown) {
      first_unknown.try_emplace(standing.Stage, nonce);
    }
  }
  std::set<Hash> voided;
  for (auto it = standings.begin(); it != standings.end();) {
    NonceStanding& standing = it->second;
    if (!after_failure(standing)) {
      ++it;
      continue;
    }
    const auto last_waiting = waiting.find(standing.Stage);
    const bool below_waiting =
        last_waiting != waiting.end() && standing.Nonce <= last_waiting->second;
    const auto unknown = first_unknown.find(standing.Stage);
    const bool above_unknown = unknown != first_unknown.end() && standing.Nonce > unknown->second;
    if (standing.IsOpen() && (below_waiting || !above_unknown)) {
      logger.Warn(
          "a transaction of an earlier run of the stage, which goes on after the account's count, "
          "is replaced by a transfer of nothing",
          "stage", standing.Stage, "nonce", standing.Nonce, "hash",
          txmgr::HashOf(standing.Versions.back()).Hex());
      standing.Cancel = true;
    } else if (standing.Standing == NonceStanding::kUnknown && below_waiting) {
      return Errorf(
          "nonce {} of stage {}, which goes on after the account's count, holds a transaction "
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
  return voided;
}

Result<std::vector<NonceStanding>> Account::ToPublishAgain(
    const Context& context, std::map<uint64_t, NonceStanding>& standings,
    const StageRecorded& recorded, const log::Logger& logger) const {
  std::vector<NonceStanding> settle;
  for (auto& [nonce, standing] : standings) {
    if (standing.Standing == NonceStanding::kUnknown || !standing.IsOpen() ||
        (!standing.Stage.empty() && !recorded(standing.Stage) && !standing.Cancel)) {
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
  return settle;
}

Result<std::vector<NonceStanding>> Account::ReadUnrecorded(const Context& context, uint64_t end,
                                                           uint64_t count,
                                                           const log::Logger& logger) const {
  std::vector<NonceStanding> unrecorded;
  // A key that has sent much else since is no older record's: nothing of that is taken up.
  constexpr uint64_t kMostUnrecorded = 64;
  if (count <= end || count - end > kMostUnrecorded) {
    return unrecorded;
  }
  for (uint64_t nonce = end; nonce < count; ++nonce) {
    const std::optional<Hash> hash =
        CV_TRY(MinedAtNonce(context, *node_, from_, nonce),
               "failed to tell which transaction took nonce {} of {}", nonce, from_);
    const Result<eth::FoundTransaction> found =
        hash ? node_->TransactionByHash(ForRequest(context), *hash)
             : Result<eth::FoundTransaction>(eth::NotFound);
    const std::optional<chain::Receipt> receipt =
        found ? CV_TRY(ReceiptInChain(context, *node_, std::array{*hash}, /*awaited=*/true),
                       "failed to look up transaction {} at nonce {}", *hash, nonce)
              : std::nullopt;
    // What can't be read can't be taken up: the stages go on after all of it, as before.
    if (!receipt) {
      logger.Info(
          "the account's transactions after all that the record holds can't be read "
          "from the node, so none of them is taken up",
          "account", from_.Hex(), "nonce", nonce);
      return std::vector<NonceStanding>();
    }
    unrecorded.push_back({.Nonce = nonce,
                          .Standing = receipt->Status == chain::ReceiptStatusSuccessful
                                          ? NonceStanding::kMined
                                          : NonceStanding::kReverted,
                          .Receipt = receipt,
                          .Versions = {found->Tx}});
  }
  logger.Warn(
      "the account sent transactions that this directory's record doesn't hold, after all that it "
      "holds, as from a state.json that an older copy replaced: what the stages make the same of "
      "them is taken up, in order, and recorded as theirs",
      "account", from_.Hex(), "from", end, "to", count - 1);
  return unrecorded;
}

Result<uint64_t> Account::Reconcile(const Context& context, const StageRecorded& recorded,
                                    const log::Logger& logger) {
  const uint64_t count = CV_TRY(Count(context));
  std::map<uint64_t, NonceStanding> standings = CV_TRY(
      ledger_.Reconcile(context, *node_, from_, count, recorded, [&] { return Count(context); }));
  CV_TRY(RefuseNoncesQueuedElsewhere(context, *node_, from_, standings));
  LogUnread(standings, from_, logger);

  // A stage that runs again takes up what its earlier runs did on L1; one of which something
  // failed goes on after the account's count from there, and leaves nothing open behind it.
  EarlierRuns earlier = CV_TRY(RunsOfStagesToFinish(context, standings, recorded, logger));
  // Written before anything is signed: no later run publishes them either.
  CV_TRY(ledger_.Drop(CV_TRY(EndWhatIsLeftOpen(standings, earlier, recorded, logger))));

  // Nonces past all that the record holds went to transactions that it doesn't know: another
  // sender's, or those of runs of this directory whose state.json was replaced by an older copy.
  // What begins next begins after them. A nonce that a version of ours which the record dropped
  // took is no other's.
  const uint64_t end = std::max(End(), standings.empty() ? 0 : standings.rbegin()->first + 1);
  std::vector<NonceStanding> unrecorded =
      end > 0 ? CV_TRY(ReadUnrecorded(context, end, count, logger)) : std::vector<NonceStanding>();
  if (end > 0 && count > end && unrecorded.empty()) {
    logger.Warn(
        "the account sent transactions that this directory's record doesn't hold, after all "
        "that it holds: the next stage begins after them",
        "account", from_.Hex(), "from", end, "to", count - 1);
  }
  for (const NonceStanding& standing : unrecorded) {
    standings.emplace(standing.Nonce, standing);
  }
  uint64_t next = count;
  for (const auto& [nonce, standing] : standings) {
    next = standing.Standing == NonceStanding::kUnknown ? next : std::max(next, nonce + 1);
  }
  std::vector<NonceStanding> settle = CV_TRY(ToPublishAgain(context, standings, recorded, logger));
  std::set<uint64_t> passed_over;
  for (const RecordedTransaction& tx : ledger_.All()) {
    if (!standings.contains(tx.Nonce)) {
      passed_over.insert(tx.Nonce);
    }
  }

  const MutexLock lock(mutex_);
  for (const auto& [nonce, standing] : standings) {
    if (!standing.IsOpen() && standing.Receipt) {
      NoteMined(nonce, *standing.Receipt);
    }
  }
  standings_ = std::move(standings);
  settle_ = std::move(settle);
  passed_over_ = std::move(passed_over);
  for (auto& [stage, run] : earlier) {
    for (NonceStanding& entry : run.Entries) {
      const auto now = standings_.find(entry.Nonce);
      if (now == standings_.end()) {
        // Voided: nothing of it will be mined, and nothing is made again at its nonce.
        entry.Standing = NonceStanding::kTaken;
      } else if (now->second.Stage == entry.Stage) {
        entry = now->second;
      }
    }
  }
  earlier_ = std::move(earlier);
  unrecorded_ = std::move(unrecorded);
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

Account::Meeting Account::MeetAt(const NonceStanding& standing,
                                 const txmgr::TxCandidate& made) const {
  // Another's transaction took the nonce: nothing of ours will be mined there.
  if (standing.Standing == NonceStanding::kTaken) {
    return Meeting::kOther;
  }
  if (standing.Versions.empty()) {
    // A state of an earlier version kept it by its hash alone, and the node doesn't know it: the
    // nonce is free for what the scripts make there.
    return standing.Standing == NonceStanding::kUnknown ? Meeting::kSame : Meeting::kOther;
  }
  // A transfer of nothing ends it, or has ended it: only a CREATE2 whose contract another put on L1
  // is done there, with no nonce.
  if (standing.Cancel) {
    return standing.Landed && !Difference(made, standing.Versions.back()) ? Meeting::kLanded
                                                                          : Meeting::kOther;
  }
  if (EndedByTransfer(standing)) {
    return Meeting::kOther;
  }
  if (Difference(made, VersionOf(standing))) {
    return Meeting::kOther;
  }
  // What reverted is done only where it is a CREATE2 whose contract another put on L1.
  return standing.Standing != NonceStanding::kReverted || standing.Landed ? Meeting::kSame
                                                                          : Meeting::kOther;
}

bool Account::IsDone(const NonceStanding& standing) const {
  return standing.Standing == NonceStanding::kMined && !standing.Versions.empty() &&
         standing.Receipt && standing.Receipt->Status == chain::ReceiptStatusSuccessful &&
         !IsTransferOfNothing(VersionOf(standing));
}

bool Account::IsPooled(const NonceStanding& standing, const std::set<Address>& unkept) const {
  if (!IsDone(standing)) {
    return false;
  }
  const chain::Transaction& tx = VersionOf(standing);
  return tx.To() && !Create2Target(tx.To(), tx.Data()) && !unkept.contains(*tx.To());
}

Account::Place Account::Meet(std::string_view stage, const Progress& progress,
                             const txmgr::TxCandidate& made) const {
  const MutexLock lock(mutex_);
  const auto found = earlier_.find(stage);
  if (found == earlier_.end()) {
    return MeetUnrecorded(progress, made);
  }
  const EarlierRun& run = found->second;
  // The contracts that the earlier runs created from the account and no record of this one took
  // up: the stage makes them anew, and what went to them went to what it doesn't keep.
  std::set<Address> unkept;
  for (const NonceStanding& entry : run.Entries) {
    if (!progress.Taken.contains(entry.Nonce) && entry.Receipt &&
        !entry.Receipt->ContractAddress.IsZero()) {
      unkept.insert(entry.Receipt->ContractAddress);
    }
  }
  // In their order, while what they built on stands: the next that is left, passing over, in a run
  // that failed, the calls to others' contracts that differ, which may be taken up out of order.
  size_t index = progress.InOrder;
  while (run.Intact && index < run.Entries.size()) {
    const NonceStanding& entry = run.Entries[index];
    if (progress.Taken.contains(entry.Nonce)) {
      ++index;
      continue;
    }
    const Meeting meeting = MeetAt(entry, made);
    if (meeting == Meeting::kSame) {
      return {.How = Place::kAt, .Nonce = entry.Nonce, .InOrder = index + 1};
    }
    if (meeting == Meeting::kLanded) {
      return {.How = Place::kLanded, .Nonce = entry.Nonce, .InOrder = index + 1};
    }
    if (!run.Failed) {
      // A run that failed nothing is refused where it differs, naming the difference.
      return {.How = Place::kAt, .Nonce = entry.Nonce, .InOrder = index + 1};
    }
    if (!IsPooled(entry, unkept)) {
      ++index;
      break;
    }
    ++index;
  }
  if (!run.Failed) {
    Place next = MeetUnrecorded(progress, made);
    next.InOrder = index;
    return next;
  }
  // Else what L1 shows done that isn't the stage's own to make anew: a payment, or a call to a
  // contract that the stage didn't create or keeps. It is made once.
  for (const NonceStanding& entry : run.Entries) {
    if (!progress.Taken.contains(entry.Nonce) && IsPooled(entry, unkept) &&
        MeetAt(entry, made) == Meeting::kSame) {
      return {.How = Place::kAt, .Nonce = entry.Nonce, .InOrder = index};
    }
  }
  return {.How = Place::kAfter, .InOrder = index};
}

Account::Place Account::MeetUnrecorded(const Progress& progress,
                                       const txmgr::TxCandidate& made) const {
  // What L1 shows that the account did after all that the record holds goes on in its order from
  // where the stages before took it up to; once a stage makes something else, nothing more of it
  // is taken up.
  if (progress.Unrecorded >= unrecorded_.size()) {
    return {.How = progress.Unrecorded > unrecorded_.size() ? Place::kAfter : Place::kNext,
            .InOrder = progress.InOrder,
            .Unrecorded = progress.Unrecorded};
  }
  const NonceStanding& entry = unrecorded_[progress.Unrecorded];
  if (MeetAt(entry, made) == Meeting::kSame) {
    return {.How = Place::kAt,
            .Nonce = entry.Nonce,
            .InOrder = progress.InOrder,
            .Unrecorded = progress.Unrecorded + 1};
  }
  return {.How = Place::kAfter, .InOrder = progress.InOrder, .Unrecorded = unrecorded_.size() + 1};
}

std::vector<NonceStanding> Account::LeftBy(std::string_view stage, const Progress& progress) const {
  const MutexLock lock(mutex_);
  std::vector<NonceStanding> left;
  if (const auto run = earlier_.find(stage); run != earlier_.end()) {
    std::ranges::copy_if(run->second.Entries, std::back_inserter(left), [&](const auto& entry) {
      return !progress.Taken.contains(entry.Nonce) && entry.Standing != NonceStanding::kTaken;
    });
  }
  return left;
}

bool Account::HasFailed(std::string_view stage) const {
  const MutexLock lock(mutex_);
  const auto run = earlier_.find(stage);
  return run != earlier_.end() && run->second.Failed;
}

std::optional<uint64_t> Account::PastEarlier(std::string_view stage) const {
  const MutexLock lock(mutex_);
  std::optional<uint64_t> past;
  for (const auto& [nonce, standing] : standings_) {
    if (standing.Stage == stage) {
      past = nonce + 1;
    }
  }
  return past;
}

std::set<uint64_t> Account::EarlierOf(std::string_view stage) const {
  const MutexLock lock(mutex_);
  std::set<uint64_t> nonces;
  for (const auto& [nonce, standing] : standings_) {
    if (standing.Stage == stage) {
      nonces.insert(nonce);
    }
  }
  if (const auto run = earlier_.find(stage); run != earlier_.end()) {
    for (const NonceStanding& entry : run->second.Entries) {
      nonces.insert(entry.Nonce);
    }
  }
  return nonces;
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
  // What the node showed at the start, with the node's copies of what a state of an earlier version
  // kept by its hash alone, and after it each version signed since.
  std::vector<chain::Transaction> versions;
  if (const std::optional<NonceStanding> known = StandingAt(nonce)) {
    versions = known->Versions;
  }
  for (const RecordedTransaction& recorded : ledger_.At(nonce)) {
    if (std::ranges::find(versions, recorded.Hash, txmgr::HashOf) != versions.end()) {
      continue;
    }
    if (Result<chain::Transaction> tx = DecodeRecorded(recorded)) {
      versions.push_back(*std::move(tx));
    }
  }
  return versions;
}

std::optional<chain::Transaction> Account::VersionAt(uint64_t nonce) const {
  if (const std::optional<NonceStanding> mined = MinedAt(nonce);
      mined && !mined->Versions.empty()) {
    return VersionOf(*mined);
  }
  std::vector<chain::Transaction> versions = RecordedAt(nonce);
  return versions.empty() ? std::nullopt : std::optional(std::move(versions.back()));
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
