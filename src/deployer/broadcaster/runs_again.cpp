#include "deployer/broadcaster/account.h"
#include "deployer/broadcaster/candidate.h"
#include "deployer/create2.h"
#include "deployer/l1_evm.h"
#include "deployer/l1_reader.h"
#include "net/rpc/errors.h"
#include "net/txmgr/sender.h"
#include "script/addresses.h"

// The one rule for a stage that runs again: what its earlier runs made, as the account's table
// holds it, is matched in order with what its scripts make now.
namespace cv::deployer {

namespace {

/// The block of `reverted`, after which a contract that came later was made.
std::optional<uint64_t> RevertedIn(const chain::Receipt& reverted) {
  return reverted.BlockNumber && reverted.BlockNumber->IsUint64()
             ? std::optional(reverted.BlockNumber->Uint64())
             : std::nullopt;
}

/// Whether the contract that `creator` made came in a later block than `reverted`'s.
bool CameAfter(const Creator& creator, const chain::Receipt& reverted) {
  const std::optional<uint64_t> block = RevertedIn(reverted);
  return creator.Block && block && *creator.Block > *block;
}

}  // namespace

bool Account::EndedByTransfer(const NonceStanding& standing) const {
  if (standing.Versions.empty()) {
    return false;
  }
  if (!standing.IsOpen()) {
    return IsTransferOfNothing(standing.Version());
  }
  return std::ranges::any_of(standing.Versions, [&](const chain::Transaction& version) {
    return IsTransferOfNothing(version);
  });
}

bool Account::IsCancelled(const NonceStanding& standing) const {
  if (standing.IsOpen() || standing.Versions.empty() || !standing.Receipt ||
      !IsTransferOfNothing(standing.Version())) {
    return false;
  }
  const Hash ending = txmgr::HashOf(standing.Version());
  return std::ranges::none_of(ledger_.At(standing.Nonce),
                              [&](const RecordedTransaction& tx) { return tx.Hash == ending; });
}

/// Whether what an earlier run of a stage that isn't finished made at `standing`'s nonce failed on
/// L1, with a warning that says why. A version of ours that the record dropped, which the node
/// mined there after all, stands for what the stage made there. A CREATE2 whose contract another
/// transaction put on L1 is marked as landed: it counts as deployed, unless it reverted and the
/// contract came in a later block, which the stage's later transactions didn't see.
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
  if (IsCancelled(standing)) {
    logger.Warn(
        "a nonce of the stage was ended on L1 by a transfer of nothing that this directory's "
        "record doesn't hold, so what the stage signed there never took effect: the stage goes on "
        "after the account's count from there",
        "stage", standing.Stage, "nonce", standing.Nonce, "hash",
        txmgr::HashOf(standing.Version()).Hex());
    return true;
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
  const chain::Transaction& tx = standing.Version();
  const bool open = standing.IsOpen();
  if (standing.Standing != NonceStanding::kReverted && !open) {
    return false;
  }
  if (const std::optional<Creator> creator =
          CV_TRY(HeldByAnother(context, tx, open ? std::nullopt : RevertedIn(*standing.Receipt)))) {
    // Put there in a later block than the revert, it wasn't there for what the stage made after
    // it, which ran without it: the CREATE2 failed as any other, whoever made it since.
    if (!open && CameAfter(*creator, *standing.Receipt)) {
      logger.Warn(
          "a CREATE2 transaction of an earlier run reverted, and its contract was put on L1 in a "
          "later block, so what the stage made after it ran without it: the stage goes on after "
          "the account's count from there",
          "stage", standing.Stage, "nonce", standing.Nonce, "hash", txmgr::HashOf(tx).Hex(),
          "address", Create2Target(tx.To(), tx.Data())->Hex(), "by", creator->String());
      standing.LandedLater = true;
      return true;
    }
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

Result<bool> Account::IsIntact(const Context& context, std::string_view stage,
                               const EarlierRun& run,
                               const std::map<uint64_t, NonceStanding>& table,
                               const log::Logger& logger) const {
  if (!run.FailedFrom) {
    return true;
  }
  // What succeeded from the nonce that failed on: another sender's that took it, and the stage's
  // own after it. What a run that went on after the count made anew there, of which nothing
  // failed, ran on what that run kept, as its scripts meant: it tells nothing of it.
  std::vector<const NonceStanding*> before;
  std::vector<DoneAfter> after;
  for (const uint64_t nonce : run.Nonces) {
    const NonceStanding& entry = table.at(nonce);
    const std::optional<NonceStanding::Taker>& taker = entry.TakenBy;
    if (nonce < *run.FailedFrom) {
      before.push_back(&entry);
    } else if (nonce > *run.FailedFrom && IsDone(entry) && !run.Stands(nonce)) {
      after.push_back({nonce, &entry.Version(), &*entry.Receipt});
    } else if (entry.Standing == NonceStanding::kTaken && taker && taker->Tx && taker->Receipt &&
               taker->Receipt->Status == chain::ReceiptStatusSuccessful) {
      after.push_back({nonce, &*taker->Tx, &*taker->Receipt});
    }
  }
  if (after.empty()) {
    return true;
  }
  // What succeeded after the first that failed ran on what that left. What the stage made before
  // it is kept where none of that changed a contract that those made or changed: the rest of the
  // stage, made again, then finds them as its scripts left them. The account's own nonce and
  // balance change with every transaction, and the deterministic deployer, which holds no storage,
  // only counts its creations: neither tells the rest of the stage anything.
  const Result<std::optional<std::pair<uint64_t, Address>>> touched =
      ChangedAfter(context, before, after);
  if (touched && *touched) {
    logger.Info(
        "a transaction of the stage that succeeded after the first that failed changed a contract "
        "that the stage made or changed before it: what the stage made before is made again",
        "stage", stage, "nonce", (*touched)->first, "contract", (*touched)->second.Hex());
    return false;
  }
  if (touched) {
    logger.Info(
        "what succeeded of the stage after the first that failed changed nothing that the stage "
        "made or changed before it, as the node's replay of it tells: what the stage made before "
        "is kept",
        "stage", stage, "nonce", *run.FailedFrom);
    return true;
  }
  // A node that gave no answer, or a run that ends, has said nothing of what the node replays: the
  // verdict waits for one that answers, and nothing is sent on a guess.
  if (rpc::IsUnanswered(touched.error()) || !context.Err()) {
    return touched.error().Wrap(fmt::format(
        "the node gave no answer to the replay of what succeeded of stage {} after the first that "
        "failed, which tells whether what the stage made before it is kept",
        stage));
  }
  // Without the replay, what may be unsound to keep is made again: anything after the failure
  // that made a contract from the account, or called one that the stage made so.
  logger.Info(
      "the node doesn't replay what succeeded of the stage after the first that failed, so what "
      "the stage made before it is kept only where none of that made a contract from the account "
      "or called one that the stage made",
      "stage", stage, "nonce", *run.FailedFrom, "reason", touched.error().String());
  const std::set<Address> created = CreatedBy(run, table);
  return std::ranges::none_of(after,
                              [&](const DoneAfter& done) { return BuildsOn(*done.Tx, created); });
}

Result<std::optional<std::pair<uint64_t, Address>>> Account::ChangedAfter(
    const Context& context, const std::vector<const NonceStanding*>& before,
    std::span<const DoneAfter> after) const {
  const std::set<Address> kept = CV_TRY(MadeOrChangedBy(context, before));
  for (const DoneAfter& done : after) {
    for (const Address& written :
         CV_TRY(ReadAccountsWritten(context, *node_, from_, *done.Tx, *done.Receipt))) {
      if (kept.contains(written)) {
        return std::pair(done.Nonce, written);
      }
    }
  }
  return std::nullopt;
}

Result<std::set<Address>> Account::MadeOrChangedBy(
    const Context& context, const std::vector<const NonceStanding*>& entries) const {
  std::set<Address> kept;
  for (const NonceStanding* entry : entries) {
    if (!entry->Versions.empty()) {
      if (const std::optional<Address> target =
              Create2Target(entry->Version().To(), entry->Version().Data())) {
        kept.insert(*target);
      }
    }
    if (IsDone(*entry)) {
      kept.merge(
          CV_TRY(ReadAccountsWritten(context, *node_, from_, entry->Version(), *entry->Receipt)));
      kept.insert(entry->Receipt->ContractAddress);
    }
  }
  kept.erase(from_);
  kept.erase(script::DeterministicDeployerAddress);
  kept.erase(Address());
  return kept;
}

std::set<Address> Account::CreatedBy(const EarlierRun& run,
                                     const std::map<uint64_t, NonceStanding>& table) {
  std::set<Address> created;
  for (const uint64_t nonce : run.Nonces) {
    const NonceStanding& entry = table.at(nonce);
    if (entry.Receipt && !entry.Receipt->ContractAddress.IsZero()) {
      created.insert(entry.Receipt->ContractAddress);
    }
  }
  return created;
}

bool Account::BuildsOnTheStage(const NonceStanding& entry, const std::set<Address>& created) const {
  if (!IsDone(entry)) {
    return false;
  }
  return BuildsOn(entry.Version(), created);
}

bool Account::BuildsOn(const chain::Transaction& tx, const std::set<Address>& created) {
  return !tx.To() || created.contains(*tx.To());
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
      const chain::Transaction& tx = standing.Version();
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
    if (EndedByTransfer(standing) && !IsCancelled(standing)) {
      continue;
    }
    const std::optional<Address> target =
        standing.Versions.empty()
            ? std::nullopt
            : Create2Target(standing.Version().To(), standing.Version().Data());
    const bool failed =
        standing.Standing == NonceStanding::kReverted && target && ours.contains(*target)
            ? true
            : CV_TRY(FailedAt(context, standing, logger));
    if (failed && !run.FailedFrom) {
      run.FailedFrom = nonce;
    }
    if (failed) {
      run.LastFailed = nonce;
    }
    run.Failed = run.Failed || failed;
    run.Nonces.push_back(nonce);
  }
  FailWhereVoided(runs, recorded);
  FailWhereMarked(runs, recorded, logger);
  for (auto& [stage, run] : runs) {
    run.Intact = CV_TRY(IsIntact(context, stage, run, standings, logger));
  }
  return runs;
}

void Account::FailWhereMarked(EarlierRuns& runs, const StageRecorded& recorded,
                              const log::Logger& logger) const {
  for (const RecordedTransaction& tx : ledger_.All()) {
    if (tx.PassedOver && !recorded(tx.Stage)) {
      EarlierRun& run = runs[tx.Stage];
      if (!run.Failed) {
        logger.Info("the stage went on after the account's count before, and goes on so", "stage",
                    tx.Stage);
      }
      run.Failed = true;
      run.WentOnAbove = std::max(run.WentOnAbove.value_or(0), tx.Nonce);
    }
    if (tx.NextRefused && !tx.Dropped && !tx.PassedOver && !recorded(tx.Stage)) {
      logger.Info(
          "L1 refused what an earlier run of the stage made next, before it was signed: the stage "
          "may go on after the account's count where its scripts now make something else",
          "stage", tx.Stage, "nonce", tx.Nonce);
      EarlierRun& run = runs[tx.Stage];
      run.Failed = true;
      run.LastFailed = std::max(run.LastFailed.value_or(0), tx.Nonce);
    }
  }
}

void Account::FailPastTheRecord(EarlierRuns& runs,
                                std::span<const NonceStanding> unrecorded) const {
  // A run that went on after the account's count, as the record's marks tell, went on past all that
  // the record holds, where an older copy of the state replaced the one that recorded it: what it
  // made there again that reverted failed, and it no longer stands as a run that was only
  // interrupted. What reverted there that the stage's record holds nothing the same as is of a
  // later stage.
  const std::vector<RecordedTransaction> record = ledger_.All();
  for (auto& [stage, run] : runs) {
    for (const RecordedTransaction& recorded : record) {
      if (!run.WentOnAbove || recorded.Stage != stage || !recorded.Raw) {
        continue;
      }
      const Result<chain::Transaction> version = DecodeRecorded(recorded);
      for (const NonceStanding& standing : unrecorded) {
        if (version && standing.Standing == NonceStanding::kReverted &&
            !standing.Versions.empty() && DoesTheSame(standing.Version(), *version)) {
          run.LastFailed = std::max(run.LastFailed.value_or(0), standing.Nonce);
        }
      }
    }
  }
}

Status Account::MarkLandedLater(const Context& context, std::span<NonceStanding> unrecorded) const {
  for (NonceStanding& standing : unrecorded) {
    if (standing.Standing != NonceStanding::kReverted || standing.Versions.empty()) {
      continue;
    }
    if (const std::optional<Creator> creator =
            CV_TRY(HeldByAnother(context, standing.Version(), RevertedIn(*standing.Receipt)))) {
      standing.LandedLater = CameAfter(*creator, *standing.Receipt);
    }
  }
  return {};
}

Status Account::FailWhereALaterRunLanded(const Context& context, EarlierRuns& runs,
                                         std::map<uint64_t, NonceStanding>& standings,
                                         std::span<const NonceStanding> unrecorded,
                                         const log::Logger& logger) const {
  // The contracts that CREATE2 transactions of ours put on L1 past all that the record holds: a
  // later run of the stage made them, as it made again what reverted, and the earlier one that
  // reverted there failed as any other (`RunsOfStagesToFinish`).
  std::set<Address> ours;
  for (const NonceStanding& standing : unrecorded) {
    if (IsDone(standing)) {
      if (const std::optional<Address> target =
              Create2Target(standing.Version().To(), standing.Version().Data())) {
        ours.insert(*target);
      }
    }
  }
  bool unread = false;
  {
    const MutexLock lock(mutex_);
    unread = unread_past_;
  }
  for (auto& [stage, run] : runs) {
    bool failed = false;
    for (const uint64_t nonce : run.Nonces) {
      NonceStanding& entry = standings.at(nonce);
      if (!entry.Landed || entry.Standing != NonceStanding::kReverted || entry.Versions.empty()) {
        continue;
      }
      const std::optional<Address> target =
          Create2Target(entry.Version().To(), entry.Version().Data());
      if (target && unread) {
        CV_TRY(RefuseAnUntoldLanding(context, entry, *target));
      }
      if (!target || !ours.contains(*target)) {
        continue;
      }
      logger.Warn(
          "the contract of a CREATE2 transaction of an earlier run that reverted was put on L1 by "
          "a later run of the account's, past all that the record holds: the transaction failed, "
          "and the stage goes on after the account's count from there",
          "stage", stage, "nonce", nonce, "address", target->Hex());
      entry.Landed = false;
      run.Failed = true;
      run.FailedFrom = std::min(run.FailedFrom.value_or(nonce), nonce);
      run.LastFailed = std::max(run.LastFailed.value_or(nonce), nonce);
      failed = true;
    }
    if (failed) {
      run.Intact = CV_TRY(IsIntact(context, stage, run, standings, logger));
    }
  }
  return {};
}

Status Account::RefuseAnUntoldLanding(const Context& context, const NonceStanding& entry,
                                      const Address& target) const {
  const Creator creator = CV_TRY(CreatorOf(context, *node_, target, RevertedIn(*entry.Receipt)),
                                 "failed to tell who put the contract at {} on L1", target);
  if (creator.Block) {
    return {};
  }
  uint64_t past_from = 0;
  {
    const MutexLock lock(mutex_);
    past_from = past_from_;
  }
  // Counted as another's, the contract would have the stage keep what it made after the revert,
  // which may have run without it; counted as a failure, the stage would make again what may
  // stand on another's contract.
  return Errorf(
      "the contract at {}, for which the CREATE2 transaction of stage {} at nonce {} reverted, is "
      "on L1, and {} used its nonces from {} on, past all that this directory's state.json "
      "records, more of them than a rerun reads: whether a later run of this directory put it "
      "there after that revert can't be told, as the node doesn't name the block that it was "
      "created in, so nothing was sent: run apply through a node that keeps the state of old "
      "blocks",
      target, entry.Stage, entry.Nonce, from_, past_from);
}

void Account::FailWhereVoided(EarlierRuns& runs, const StageRecorded& recorded) const {
  // A nonce of a stage that isn't finished of which an earlier run dropped every version: that run
  // voided it, before anything was signed, to go on after the account's count from there, though it
  // may have signed nothing after (the funds or the node stopped it). The stage failed there.
  for (const RecordedTransaction& tx : ledger_.All()) {
    if (tx.Dropped && !recorded(tx.Stage) &&
        std::ranges::all_of(ledger_.At(tx.Nonce), &RecordedTransaction::Dropped)) {
      EarlierRun& run = runs[tx.Stage];
      run.Failed = true;
      run.FailedFrom = std::min(run.FailedFrom.value_or(tx.Nonce), tx.Nonce);
      run.LastFailed = std::max(run.LastFailed.value_or(tx.Nonce), tx.Nonce);
    }
  }
}

Result<std::set<Hash>> Account::EndWhatIsLeftOpen(std::map<uint64_t, NonceStanding>& standings,
                                                  const EarlierRuns& earlier,
                                                  const StageRecorded& recorded,
                                                  const log::Logger& logger) const {
  // What a run that went on after the account's count made anew there, of which nothing failed,
  // stands: the stage takes it up, or publishes it again, as that of a run that was interrupted.
  const auto after_failure = [&](const NonceStanding& standing) {
    const auto run = earlier.find(standing.Stage);
    return run != earlier.end() && run->second.FailedFrom &&
           standing.Nonce >= *run->second.FailedFrom && !run->second.Stands(standing.Nonce);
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
      standing.Does = NonceStanding::kEnd;
    }
    if (after_failure(standing) && standing.Standing == NonceStanding::kWaiting) {
      waiting[standing.Stage] = nonce;
    }
    if (after_failure(standing) && standing.Standing == NonceStanding::kUnknown) {
      first_unknown.try_emplace(standing.Stage, nonce);
    }
  }
  std::set<Hash> voided;
  for (auto& [nonce, standing] : standings) {
    if (!after_failure(standing)) {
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
      standing.Does = NonceStanding::kEnd;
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
        standing.Does = NonceStanding::kPassOver;
      }
    }
  }
  return voided;
}

Account::Meeting Account::MeetAt(const NonceStanding& standing,
                                 const txmgr::TxCandidate& made) const {
  // Another's transaction took the nonce, or the run voided it: nothing of ours will be mined
  // there.
  if (standing.Standing == NonceStanding::kTaken || standing.Does == NonceStanding::kPassOver) {
    return Meeting::kOther;
  }
  if (standing.Versions.empty()) {
    // A state of an earlier version kept it by its hash alone, and the node doesn't know it: the
    // nonce is free for what the scripts make there.
    return standing.Standing == NonceStanding::kUnknown ? Meeting::kSame : Meeting::kOther;
  }
  // A transfer of nothing ends it, or has ended it: only a CREATE2 whose contract another put on L1
  // is done there, with no nonce.
  if (standing.Ends()) {
    const auto ended = std::ranges::find_if(
        standing.Versions.rbegin(), standing.Versions.rend(),
        [&](const chain::Transaction& version) { return !IsTransferOfNothing(version); });
    return standing.Landed && ended != standing.Versions.rend() && !Difference(made, *ended)
               ? Meeting::kLanded
               : Meeting::kOther;
  }
  if (EndedByTransfer(standing)) {
    return Meeting::kOther;
  }
  if (Difference(made, standing.Version())) {
    return Meeting::kOther;
  }
  // What reverted is done only where it is a CREATE2 whose contract another put on L1.
  return standing.Standing != NonceStanding::kReverted || standing.Landed ? Meeting::kSame
                                                                          : Meeting::kOther;
}

bool Account::Remakes(const NonceStanding& standing, const txmgr::TxCandidate& made) const {
  if (standing.Landed || standing.Versions.empty()) {
    return false;
  }
  if (standing.Standing == NonceStanding::kReverted) {
    return !EndedByTransfer(standing) && !Difference(made, standing.Version());
  }
  // What another transaction took the nonce of, or a cancel ended, never took effect either.
  if (standing.Standing != NonceStanding::kTaken && !IsCancelled(standing)) {
    return false;
  }
  return std::ranges::any_of(standing.Versions, [&](const chain::Transaction& version) {
    return !IsTransferOfNothing(version) && !Difference(made, version);
  });
}

bool Account::IsDone(const NonceStanding& standing) const {
  return standing.Standing == NonceStanding::kMined && !standing.Versions.empty() &&
         standing.Receipt && standing.Receipt->Status == chain::ReceiptStatusSuccessful &&
         !IsTransferOfNothing(standing.Version());
}

bool Account::IsPooled(const NonceStanding& standing, const std::set<Address>& unkept) const {
  if (!IsDone(standing)) {
    return false;
  }
  const chain::Transaction& tx = standing.Version();
  return tx.To() && !Create2Target(tx.To(), tx.Data()) && !unkept.contains(*tx.To());
}

Account::Place Account::Meet(std::string_view stage, const Progress& progress,
                             const txmgr::TxCandidate& made) const {
  const MutexLock lock(mutex_);
  const auto found = earlier_.find(stage);
  if (found == earlier_.end()) {
    return MeetUnrecorded(stage, progress, made);
  }
  const EarlierRun& run = found->second;
  const std::set<Address> created = CreatedBy(run, standings_);
  const std::set<Address> unkept = UnkeptOf(run);
  // Once the stage took up what L1 shows that the account did after all that the record holds,
  // a later run went on from there, and the record's run was left behind.
  const bool kept = !unkept_.contains(stage);
  bool failed = run.Failed || WentPastTheRecord() || !kept;
  bool remakes = false;
  // In their order, while what they built on stands: the next that is left, passing over, in a run
  // that failed, the calls to others' contracts that differ, which may be taken up out of order.
  size_t index = progress.InOrder;
  while (run.Intact && kept && index < run.Nonces.size()) {
    const NonceStanding& entry = standings_.at(run.Nonces[index]);
    if (entry.TakenUp) {
      ++index;
      continue;
    }
    // What succeeded after the first that failed ran on what that left: a creation of the
    // stage's own, or a call to one, isn't taken up in order past it, whatever was kept before.
    if (run.FailedFrom && entry.Nonce > *run.FailedFrom && BuildsOnTheStage(entry, created)) {
      break;
    }
    const Meeting meeting = MeetAt(entry, made);
    if (meeting == Meeting::kSame) {
      // What L1 shows past the record may hold the same: a later run made the stage anew there,
      // leaving the record's behind.
      return LaterRunOf(stage, progress, made)
          .value_or(Place{.How = Place::kAt, .Nonce = entry.Nonce, .InOrder = index + 1});
    }
    if (meeting == Meeting::kLanded) {
      return {.How = Place::kLanded, .Nonce = entry.Nonce, .InOrder = index + 1};
    }
    // A run that failed nothing is refused where it differs, naming the difference, unless what
    // L1 shows next past the record is what the scripts make there: a later run of this directory,
    // whose record an older copy of the state replaced, went on after the account's count from
    // here, as where L1 refused what came next before it was signed. It is taken up in its order.
    // So is what a run that went on after the count from an earlier one's failure made, where
    // nothing of it failed and the scripts make the same nowhere in it: the earlier failure is
    // behind it.
    const bool stands = run.Stands(entry.Nonce) && !MeetsAnyLeft(run, made);
    if ((!failed || stands) && MeetUnrecorded(stage, progress, made).How != Place::kAt) {
      return {.How = Place::kAt, .Nonce = entry.Nonce, .InOrder = index + 1};
    }
    failed = true;
    remakes = remakes || Remakes(entry, made);
    ++index;
    if (!IsPooled(entry, unkept)) {
      break;
    }
  }
  if (!failed) {
    Place next = MeetUnrecorded(stage, progress, made);
    next.InOrder = index;
    return next;
  }
  if (const std::optional<uint64_t> done = DoneOutOfOrder(run, unkept, made)) {
    // As in their order: what L1 shows past the record may hold the same, where a later run made
    // the stage anew, leaving this one behind.
    return LaterRunOf(stage, progress, made)
        .value_or(Place{.How = Place::kAt, .Nonce = *done, .InOrder = index});
  }
  return PastTheFailure(stage, progress, made, index, remakes);
}

Account::Place Account::PastTheFailure(std::string_view stage, const Progress& progress,
                                       const txmgr::TxCandidate& made, size_t in_order,
                                       bool remakes) const {
  // What L1 shows that the account did after all that the record holds is what a later run of the
  // stage made after the account's count, where an older copy of the state replaced the one that
  // recorded it: it is taken up in its order as what the stage makes there.
  Place past = MeetUnrecorded(stage, progress, made);
  past.InOrder = in_order;
  if (past.How == Place::kAt) {
    return past;
  }
  past.How = Place::kAfter;
  // Where it is what the run failed, made again, what follows past the record may still be what
  // that run went on making, as a copy of its state taken while it signed the stage holds less.
  if (remakes && !past.Remakes) {
    past.Unrecorded = progress.Unrecorded;
    past.Remakes = true;
  }
  return past;
}

std::optional<uint64_t> Account::DoneOutOfOrder(const EarlierRun& run,
                                                const std::set<Address>& unkept,
                                                const txmgr::TxCandidate& made) const {
  // What a run that went on after the count made anew, of which nothing failed, and L1 shows
  // done, or that waits or was lost, to be published again, in its own order, of which the first
  // that is the same is where it went on. What ran on a later failure is not taken up so.
  for (const uint64_t nonce : run.Nonces) {
    const NonceStanding& entry = standings_.at(nonce);
    if (run.Stands(nonce) && !entry.TakenUp && (IsDone(entry) || entry.IsOpen()) &&
        MeetAt(entry, made) == Meeting::kSame) {
      return nonce;
    }
  }
  // Else what L1 shows done that isn't the stage's own to make anew: a payment, or a call to a
  // contract that the stage didn't create or keeps. It is made once.
  for (const uint64_t nonce : run.Nonces) {
    const NonceStanding& entry = standings_.at(nonce);
    if (!entry.TakenUp && IsPooled(entry, unkept) && MeetAt(entry, made) == Meeting::kSame) {
      return nonce;
    }
  }
  return std::nullopt;
}

std::set<Address> Account::UnkeptOf(const EarlierRun& run) const {
  std::set<Address> unkept;
  for (const uint64_t nonce : run.Nonces) {
    const NonceStanding& entry = standings_.at(nonce);
    if (!entry.TakenUp && entry.Receipt && !entry.Receipt->ContractAddress.IsZero()) {
      unkept.insert(entry.Receipt->ContractAddress);
    }
  }
  return unkept;
}

std::optional<Account::Place> Account::LaterRunOf(std::string_view stage, const Progress& progress,
                                                  const txmgr::TxCandidate& made) const {
  const std::vector<size_t> past = SameUnrecorded(stage, progress, made);
  if (past.empty()) {
    return std::nullopt;
  }
  // Once the stage took up what a later run made past the record, that run made the stage anew
  // there, leaving the record's behind: its next comes first, and the record's last.
  const bool later_first = WentPastTheRecord();
  const size_t chosen = StartOf(stage, progress.Placed, past.size() + 1);
  if (chosen == (later_first ? past.size() : 0)) {
    return std::nullopt;
  }
  const size_t index = past[later_first ? chosen : chosen - 1];
  return Place{.How = Place::kAt,
               .Nonce = unrecorded_[index],
               .InOrder = progress.InOrder,
               .Unrecorded = index + 1};
}

bool Account::MeetsAnyLeft(const EarlierRun& run, const txmgr::TxCandidate& made) const {
  for (const uint64_t nonce : run.Nonces) {
    const NonceStanding& entry = standings_.at(nonce);
    if (!entry.TakenUp && MeetAt(entry, made) == Meeting::kSame) {
      return true;
    }
  }
  return false;
}

const Account::EarlierRun* Account::RunOf(std::string_view stage) const {
  const auto found = earlier_.find(stage);
  return found == earlier_.end() ? nullptr : &found->second;
}

Status Account::Unjudged() const {
  const MutexLock lock(mutex_);
  return unjudged_;
}

std::vector<std::string> Account::Unkept() const {
  const MutexLock lock(mutex_);
  std::vector<std::string> stages;
  stages.reserve(unkept_.size());
  for (const auto& [stage, failure] : unkept_) {
    stages.push_back(stage);
  }
  return stages;
}

std::vector<NonceStanding> Account::LeftBy(std::string_view stage) const {
  const MutexLock lock(mutex_);
  std::vector<NonceStanding> left;
  if (const auto run = earlier_.find(stage); run != earlier_.end()) {
    for (const uint64_t nonce : run->second.Nonces) {
      const NonceStanding& entry = standings_.at(nonce);
      if (!entry.TakenUp && entry.Standing != NonceStanding::kTaken &&
          entry.Does != NonceStanding::kPassOver) {
        left.push_back(entry);
      }
    }
  }
  return left;
}

std::vector<NonceStanding> Account::OpenBelow(std::string_view stage, uint64_t nonce) const {
  const MutexLock lock(mutex_);
  std::vector<NonceStanding> open;
  if (const auto run = earlier_.find(stage); run != earlier_.end()) {
    for (const uint64_t at : run->second.Nonces) {
      const NonceStanding& entry = standings_.at(at);
      if (at < nonce && entry.TakenUp && entry.IsOpen() && !entry.Ends() &&
          !entry.Versions.empty()) {
        open.push_back(entry);
      }
    }
  }
  return open;
}

bool Account::HasFailed(std::string_view stage) const {
  const MutexLock lock(mutex_);
  const auto run = earlier_.find(stage);
  return run != earlier_.end() && (run->second.Failed || WentPastTheRecord());
}

bool Account::WentPastTheRecord() const {
  // A loop, as the analysis of what the mutex guards doesn't see into a lambda.
  for (const uint64_t nonce : unrecorded_) {
    if (standings_.at(nonce).TakenUp) {
      return true;
    }
  }
  return false;
}

std::optional<uint64_t> Account::PastEarlier(std::string_view stage) const {
  const MutexLock lock(mutex_);
  std::optional<uint64_t> past;
  for (const auto& [nonce, standing] : standings_) {
    if (standing.Stage == stage && !standing.New && standing.Does != NonceStanding::kPassOver) {
      past = nonce + 1;
    }
  }
  return past;
}

std::set<uint64_t> Account::UntakenOf(std::string_view stage) const {
  const MutexLock lock(mutex_);
  std::set<uint64_t> nonces;
  for (const auto& [nonce, standing] : standings_) {
    if (standing.Stage == stage && !standing.New && !standing.TakenUp &&
        standing.Does != NonceStanding::kPassOver) {
      nonces.insert(nonce);
    }
  }
  if (const auto run = earlier_.find(stage); run != earlier_.end()) {
    for (const uint64_t nonce : run->second.Nonces) {
      if (!standings_.at(nonce).TakenUp) {
        nonces.insert(nonce);
      }
    }
  }
  return nonces;
}

}  // namespace cv::deployer
