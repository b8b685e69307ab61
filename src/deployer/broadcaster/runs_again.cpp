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

/// Whether the contract that `creator` made came in a later block than `reverted`'s.
bool CameAfter(const Creator& creator, const chain::Receipt& reverted) {
  return creator.Block && reverted.BlockNumber && reverted.BlockNumber->IsUint64() &&
         *creator.Block > reverted.BlockNumber->Uint64();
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
  if (const std::optional<Creator> creator = CV_TRY(HeldByAnother(context, tx))) {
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
    if (const std::optional<Creator> creator = CV_TRY(HeldByAnother(context, standing.Version()))) {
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
  const Creator creator = CV_TRY(CreatorOf(context, *node_, target),
                                 "failed to tell who put the contract at {} on L1", target);
  if (creator.Block) {
    return {};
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
      target, entry.Stage, entry.Nonce, from_, ledger_.End());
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

std::vector<size_t> Account::SameUnrecorded(std::string_view stage, const Progress& progress,
                                            const txmgr::TxCandidate& made) const {
  // Past a transaction that the stage made anew, nothing is what a later run made; and where
  // nothing there shows a run of this directory, the key's other transactions are met only in
  // their order.
  std::vector<size_t> same;
  // In their order, the next is past what a failed run of the stage left there: what failed, what
  // ran on that, and what the stage doesn't keep.
  size_t next = progress.Unrecorded;
  while (next < unrecorded_.size() && IsLeftBehind(stage, progress, next)) {
    ++next;
  }
  const size_t end = LaterRunShows() ? unrecorded_.size() : std::min(unrecorded_.size(), next + 1);
  for (size_t index = progress.Unrecorded; !progress.MadeNew && index < end; ++index) {
    if (MeetAt(standings_.at(unrecorded_[index]), made) != Meeting::kSame) {
      continue;
    }
    // What the scripts make the same as what ran on a failure is what the failed run made there.
    if (RanOnTheFailure(stage, progress, index)) {
      JudgeKept(stage, progress, index);
    } else if (!IsUnkept(stage, index)) {
      same.push_back(index);
    }
  }
  return same;
}

bool Account::RanOnTheFailure(std::string_view stage, const Progress& progress,
                              size_t index) const {
  // A run of the stage went on being mined after something of it failed, and L1 shows that past
  // the record: a creation of the stage's own there, or a call to one, ran on what the failure
  // left, as within the record (`Meet`). A later run reads the failure on L1 before it sends
  // anything: what was mined with the failure or before it, or after something of the stage that
  // reverted while no later run began since (`MadeAgainSince`), is of the run that failed.
  const EarlierRun* run = RunOf(stage);
  const NonceStanding& entry = standings_.at(unrecorded_[index]);
  if (run && run->Stands(entry.Nonce)) {
    return false;
  }
  if (!BuildsOnTheStage(entry, CreatedBefore(run, index))) {
    return false;
  }
  if (MinedWithTheFailure(run, progress, index)) {
    return true;
  }
  const std::vector<const NonceStanding*> failures = FailuresBefore(run, progress, index);
  std::optional<uint64_t> reverted;
  for (const NonceStanding* failure : failures) {
    if (failure->Standing == NonceStanding::kReverted) {
      reverted = std::max(reverted.value_or(0), failure->Nonce);
    }
  }
  return reverted && !MadeAgainSince(run, progress, index, failures, *reverted);
}

std::vector<const NonceStanding*> Account::FailuresBefore(const EarlierRun* run,
                                                          const Progress& progress,
                                                          size_t index) const {
  // What reverted (a CREATE2 too, though its contract is on L1 since), or never took effect as
  // another transaction took its nonce.
  std::vector<const NonceStanding*> failures;
  for (const uint64_t at : run ? run->Nonces : std::vector<uint64_t>()) {
    failures.push_back(&standings_.at(at));
  }
  for (size_t at = progress.Began; at < index; ++at) {
    failures.push_back(&standings_.at(unrecorded_[at]));
  }
  const uint64_t nonce = unrecorded_[index];
  std::erase_if(failures, [&](const NonceStanding* failure) {
    return failure->Versions.empty() || failure->Nonce >= nonce ||
           (failure->Standing != NonceStanding::kReverted &&
            failure->Standing != NonceStanding::kTaken && !IsCancelled(*failure) &&
            failure->Nonce != progress.TakenAt);
  });
  return failures;
}

bool Account::MadeAgainSince(const EarlierRun* run, const Progress& progress, size_t index,
                             std::span<const NonceStanding* const> failures,
                             uint64_t reverted) const {
  // A later run makes again first what failed, or, where what the stage made before it isn't
  // kept, the stage from its start: what it made before the first failure.
  const uint64_t first = std::ranges::min(failures, {}, &NonceStanding::Nonce)->Nonce;
  std::vector<const chain::Transaction*> done_before;
  for (const uint64_t at : run ? run->Nonces : std::vector<uint64_t>()) {
    if (at < first && IsDone(standings_.at(at))) {
      done_before.push_back(&standings_.at(at).Version());
    }
  }
  for (size_t at = progress.Began; at < index && unrecorded_[at] < first; ++at) {
    if (IsDone(standings_.at(unrecorded_[at]))) {
      done_before.push_back(&standings_.at(unrecorded_[at]).Version());
    }
  }
  // What a later run makes again first of what failed is the first of it that nothing made again
  // and done since; what it makes again after that, as its own failures cut it short, is its own.
  for (auto later = standings_.upper_bound(reverted);
       later != standings_.end() && later->first <= unrecorded_[index]; ++later) {
    if (!IsDone(later->second)) {
      continue;
    }
    const chain::Transaction& tx = later->second.Version();
    if (std::ranges::any_of(
            done_before, [&](const chain::Transaction* done) { return DoesTheSame(tx, *done); })) {
      return true;
    }
    const chain::Transaction* open = FirstOpen(failures, later->first);
    if (open && DoesTheSame(tx, *open)) {
      return true;
    }
    const std::vector<const chain::Transaction*> past_the_landed =
        MadeFirstPastTheLanded(run, progress, index, failures, later->first);
    if (std::ranges::any_of(past_the_landed, [&](const chain::Transaction* made) {
          return DoesTheSame(tx, *made);
        })) {
      return true;
    }
  }
  return false;
}

std::vector<const chain::Transaction*> Account::MadeFirstPastTheLanded(
    const EarlierRun* run, const Progress& progress, size_t index,
    std::span<const NonceStanding* const> failures, uint64_t before) const {
  // A later run that finds the contracts of the CREATE2s that failed first on L1 makes them no
  // more: it makes first what followed them, up to the next failure that nothing made again.
  std::vector<const NonceStanding*> unlanded;
  std::ranges::copy_if(failures, std::back_inserter(unlanded),
                       [](const NonceStanding* failure) { return !failure->LandedLater; });
  const chain::Transaction* next = FirstOpen(unlanded, before);
  const uint64_t until = next ? next->Nonce() : before;
  // The stage's transactions in the order that it made them: of the record's run, then of what L1
  // shows past the record before the `index`-th.
  std::vector<const NonceStanding*> entries;
  for (const uint64_t at : run ? run->Nonces : std::vector<uint64_t>()) {
    entries.push_back(&standings_.at(at));
  }
  for (size_t at = progress.Began; at < index; ++at) {
    entries.push_back(&standings_.at(unrecorded_[at]));
  }
  std::vector<const chain::Transaction*> done;
  bool landed = false;
  for (const NonceStanding* entry : entries) {
    if (entry->Nonce >= until || entry->Versions.empty()) {
      continue;
    }
    if (entry->LandedLater) {
      landed = true;
    } else if (landed && IsDone(*entry) && !IsTransferOfNothing(entry->Version())) {
      done.push_back(&entry->Version());
    } else if (!landed && IsDone(*entry)) {
      continue;
    } else {
      break;
    }
  }
  if (landed && next) {
    done.push_back(next);
  }
  return done;
}

const chain::Transaction* Account::FirstOpen(std::span<const NonceStanding* const> failures,
                                             uint64_t before) const {
  for (const NonceStanding* failure : failures) {
    for (const chain::Transaction& version : failure->Versions) {
      if (IsTransferOfNothing(version)) {
        continue;
      }
      bool done_again = false;
      for (auto since = standings_.upper_bound(failure->Nonce);
           !done_again && since != standings_.end() && since->first < before; ++since) {
        done_again = IsDone(since->second) && DoesTheSame(since->second.Version(), version);
      }
      if (!done_again) {
        return &version;
      }
    }
  }
  return nullptr;
}

std::set<Address> Account::CreatedBefore(const EarlierRun* run, size_t index) const {
  std::set<Address> created = run ? CreatedBy(*run, standings_) : std::set<Address>();
  for (size_t at = 0; at < index; ++at) {
    const std::optional<chain::Receipt>& before = standings_.at(unrecorded_[at]).Receipt;
    if (before && !before->ContractAddress.IsZero()) {
      created.insert(before->ContractAddress);
    }
  }
  return created;
}

void Account::JudgeKept(std::string_view stage, const Progress& progress, size_t index) const {
  const EarlierRun* run = RunOf(stage);
  const std::vector<const NonceStanding*> failures = FailuresBefore(run, progress, index);
  if (unkept_.contains(stage) || failures.empty()) {
    return;
  }
  const uint64_t failure = std::ranges::min(failures, {}, &NonceStanding::Nonce)->Nonce;
  // What the stage made or called before its first failure: of the record's run of it, and of
  // what it passed past the record.
  std::vector<const NonceStanding*> before;
  for (const uint64_t nonce : run ? run->Nonces : std::vector<uint64_t>()) {
    if (nonce < failure) {
      before.push_back(&standings_.at(nonce));
    }
  }
  for (size_t at = progress.Began; at < index && unrecorded_[at] < failure; ++at) {
    before.push_back(&standings_.at(unrecorded_[at]));
  }
  std::set<Address> kept;
  for (const NonceStanding* entry : before) {
    if (entry->Versions.empty()) {
      continue;
    }
    const chain::Transaction& tx = entry->Version();
    if (const std::optional<Address> target = Create2Target(tx.To(), tx.Data())) {
      kept.insert(*target);
    } else if (IsDone(*entry)) {
      kept.insert(tx.To().value_or(entry->Receipt->ContractAddress));
    }
  }
  kept.erase(from_);
  kept.erase(script::DeterministicDeployerAddress);
  kept.erase(Address());
  // Where it changed one of those, what the stage made before the failure is made anew, as the
  // record's run of it would be (`IsIntact`). Without the node's replay, a call to a contract that
  // the stage made tells it.
  const NonceStanding& ran = standings_.at(unrecorded_[index]);
  const auto replayed = writes_past_.find(ran.Nonce);
  if (replayed != writes_past_.end() && !replayed->second.Unanswered) {
    if (unjudged_) {
      unjudged_ = replayed->second.Unanswered.error().Wrap(fmt::format(
          "the node gave no answer to the replay of the account's transaction at nonce {}, past "
          "all that the record holds, which tells whether what stage {} made before what failed "
          "is kept",
          ran.Nonce, stage));
    }
    return;
  }
  const std::optional<Address>& to = ran.Version().To();
  const bool changed =
      replayed != writes_past_.end() && replayed->second.Written
          ? std::ranges::any_of(*replayed->second.Written,
                                [&](const Address& address) { return kept.contains(address); })
          : to && CreatedBefore(run, index).contains(*to);
  if (changed) {
    unkept_.emplace(stage, failure);
  }
}

bool Account::IsLeftBehind(std::string_view stage, const Progress& progress, size_t index) const {
  const NonceStanding& entry = standings_.at(unrecorded_[index]);
  return entry.Standing == NonceStanding::kReverted || IsUnkept(stage, index) ||
         (IsDone(entry) && RanOnTheFailure(stage, progress, index));
}

bool Account::IsUnkept(std::string_view stage, size_t index) const {
  const auto unkept = unkept_.find(stage);
  if (unkept == unkept_.end() || unrecorded_[index] >= unkept->second) {
    return false;
  }
  return BuildsOnTheStage(standings_.at(unrecorded_[index]), CreatedBefore(RunOf(stage), index));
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

std::map<uint64_t, Account::Replayed> Account::ReadWritesPastTheRecord(
    const Context& context, const EarlierRuns& earlier,
    const std::map<uint64_t, NonceStanding>& standings, std::span<const NonceStanding> unrecorded,
    const log::Logger& logger) const {
  // Only what succeeded after something that failed, of a stage that isn't finished or past the
  // record, may have changed what that stage made before.
  std::optional<uint64_t> failed;
  for (const auto& [stage, run] : earlier) {
    if (run.FailedFrom) {
      failed = std::min(failed.value_or(*run.FailedFrom), *run.FailedFrom);
    }
  }
  for (const NonceStanding& standing : unrecorded) {
    if (standing.Standing == NonceStanding::kReverted) {
      failed = std::min(failed.value_or(standing.Nonce), standing.Nonce);
    }
  }
  // Of those, only a creation from the account or a call to a contract that the account created
  // may be what ran on a failure (`RanOnTheFailure`).
  std::set<Address> created;
  for (const auto& [nonce, standing] : standings) {
    if (standing.Receipt && !standing.Receipt->ContractAddress.IsZero()) {
      created.insert(standing.Receipt->ContractAddress);
    }
  }
  for (const NonceStanding& standing : unrecorded) {
    if (standing.Receipt && !standing.Receipt->ContractAddress.IsZero()) {
      created.insert(standing.Receipt->ContractAddress);
    }
  }
  std::map<uint64_t, Replayed> writes;
  // Once the node gave no answer, or doesn't replay, it isn't asked again.
  std::optional<Replayed> unread;
  for (const NonceStanding& standing : unrecorded) {
    if (!failed || standing.Nonce < *failed || !IsDone(standing) ||
        !BuildsOn(standing.Version(), created)) {
      continue;
    }
    if (unread) {
      writes.emplace(standing.Nonce, *unread);
      continue;
    }
    Result<std::set<Address>> written =
        ReadAccountsWritten(context, *node_, from_, standing.Version(), *standing.Receipt);
    if (written) {
      writes.emplace(standing.Nonce, Replayed{.Written = std::move(*written)});
      continue;
    }
    // As within the record (`IsIntact`): a node that gave no answer has told nothing. That decides
    // only where the scripts make the same as it (`JudgeKept`).
    if (rpc::IsUnanswered(written.error()) || !context.Err()) {
      unread = Replayed{.Unanswered = written.error()};
    } else {
      logger.Info(
          "the node doesn't replay what the account did past all that the record holds, so what a "
          "stage made before what failed there is kept only where nothing that ran on the failure "
          "called a contract that the stage made",
          "reason", written.error().String());
      unread = Replayed{};
    }
    writes.emplace(standing.Nonce, *unread);
  }
  return writes;
}

bool Account::MinedWithTheFailure(const EarlierRun* run, const Progress& progress,
                                  size_t index) const {
  // The first failure of the record's run, or where the record holds none, the first of what the
  // stage passed past the record that reverted or took its place.
  std::optional<uint64_t> failed_at = run ? run->FailedFrom : std::nullopt;
  for (size_t at = progress.Began; !failed_at && at < index; ++at) {
    if (standings_.at(unrecorded_[at]).Standing == NonceStanding::kReverted ||
        unrecorded_[at] == progress.TakenAt) {
      failed_at = unrecorded_[at];
    }
  }
  if (!failed_at) {
    return false;
  }
  const NonceStanding& failure = standings_.at(*failed_at);
  // Its block: that of its own receipt, or of the transaction that took its nonce.
  const std::optional<chain::Receipt>& failed =
      failure.TakenBy && !failure.Receipt ? failure.TakenBy->Receipt : failure.Receipt;
  const std::optional<chain::Receipt>& mined = standings_.at(unrecorded_[index]).Receipt;
  return failed && failed->BlockNumber && mined && mined->BlockNumber &&
         *mined->BlockNumber <= *failed->BlockNumber;
}

Account::Place Account::MeetUnrecorded(std::string_view stage, const Progress& progress,
                                       const txmgr::TxCandidate& made) const {
  // What L1 shows that the account did after all that the record holds goes on in its order from
  // where the stages before took it up to. Where a stage makes something else than the next of it,
  // a later run made that after the account's count, leaving behind what an earlier one made
  // there: what follows that is the same is where that run went on, the first of it unless the
  // plan chose another (`StartOf`). Before a record that holds nothing, the key may have sent
  // other things first: the directory's run began at one that the scripts make the same.
  const bool later = LaterRunShows();
  const std::vector<size_t> same = SameUnrecorded(stage, progress, made);
  if (!same.empty()) {
    const size_t index =
        same[StartOf(stage, progress.Placed, same.size(), FirstTried(progress, same))];
    return {.How = Place::kAt,
            .Nonce = unrecorded_[index],
            .InOrder = progress.InOrder,
            .Unrecorded = index + 1};
  }
  // A later run took up a payment or a call to another's contract that an earlier one made
  // wherever it stood: so does this one, from what the stage passed.
  for (size_t index = progress.Began; later && !progress.MadeNew && index < progress.Unrecorded;
       ++index) {
    const NonceStanding& entry = standings_.at(unrecorded_[index]);
    if (!entry.TakenUp && IsPooled(entry, {}) && MeetAt(entry, made) == Meeting::kSame) {
      return {.How = Place::kAt,
              .Nonce = entry.Nonce,
              .InOrder = progress.InOrder,
              .Unrecorded = progress.Unrecorded};
    }
  }
  if (salted_ && progress.Unrecorded == 0) {
    // A CREATE2 whose contract is on L1 is the broadcaster's to pass over; anything else would be
    // made anew beside what the directory's salt made (`RefusalOfAnOlderCopy`).
    return {.How = Create2Target(made.To, made.TxData) ? Place::kNext : Place::kRefused,
            .InOrder = progress.InOrder};
  }
  // The next of it is what the stage makes, reverted: the run that made it failed there, after all
  // that the record holds. It is made again after the account's count, and what follows may be
  // what that run went on making.
  if (!progress.MadeNew && progress.Unrecorded < unrecorded_.size() &&
      Remakes(standings_.at(unrecorded_[progress.Unrecorded]), made)) {
    return {.How = Place::kAfter,
            .InOrder = progress.InOrder,
            .Unrecorded = progress.Unrecorded + 1,
            .Remakes = true,
            .Remade = unrecorded_[progress.Unrecorded]};
  }
  // The next of it took the place of what a run of the stage made there: the stage failed there,
  // and what follows may be what that run went on making.
  if (const std::optional<size_t> taker = TakerOfThePlace(stage, progress)) {
    return {.How = Place::kAfter,
            .InOrder = progress.InOrder,
            .Unrecorded = *taker + 1,
            .Remakes = true,
            .TakenAt = unrecorded_[*taker]};
  }
  // It is made in the place of what the stage's failed run made after its failure, which a call
  // to what the stage makes anew differs from: what follows may still be what that run went on
  // making, and tells what it changed.
  if (GoesOnPastTheFailure(stage, progress)) {
    return {.How = Place::kAfter,
            .InOrder = progress.InOrder,
            .Unrecorded = progress.Unrecorded,
            .Remakes = true};
  }
  // Nothing of it is the same: it is made anew after all that the account used. Where what L1
  // shows there is of a later run of this directory, what follows may still meet the rest; else
  // nothing more of it is taken up.
  return {.How = unrecorded_.empty() && !unread_past_ ? Place::kNext : Place::kAfter,
          .InOrder = progress.InOrder,
          .Unrecorded = later ? progress.Unrecorded : unrecorded_.size() + 1};
}

bool Account::GoesOnPastTheFailure(std::string_view stage, const Progress& progress) const {
  if (progress.MadeNew) {
    return false;
  }
  // The stage's own failure: in its record, where something took its place past it, or where it
  // passed what reverted there. What reverted further on may be a later stage's.
  const EarlierRun* run = RunOf(stage);
  bool failed = (run != nullptr && run->FailedFrom) || progress.TakenAt;
  const size_t passed = std::min(progress.Unrecorded, unrecorded_.size());
  for (size_t at = progress.Began; !failed && at < passed; ++at) {
    failed = standings_.at(unrecorded_[at]).Standing == NonceStanding::kReverted;
  }
  for (size_t index = progress.Unrecorded; failed && index < unrecorded_.size(); ++index) {
    if (RanOnTheFailure(stage, progress, index)) {
      return true;
    }
  }
  return false;
}

std::optional<size_t> Account::TakerOfThePlace(std::string_view stage,
                                               const Progress& progress) const {
  if (progress.MadeNew || !LaterRunShows()) {
    return std::nullopt;
  }
  size_t next = progress.Unrecorded;
  while (next < unrecorded_.size() && IsLeftBehind(stage, progress, next)) {
    ++next;
  }
  if (next >= unrecorded_.size()) {
    return std::nullopt;
  }
  // No creation, and no call to what the account made: nothing that a run of the directory would
  // build on.
  const NonceStanding& entry = standings_.at(unrecorded_[next]);
  if (entry.Standing != NonceStanding::kMined || entry.Versions.empty() || !entry.Receipt) {
    return std::nullopt;
  }
  const chain::Transaction& tx = entry.Version();
  if (!tx.To() || Create2Target(tx.To(), tx.Data())) {
    return std::nullopt;
  }
  for (const auto& [nonce, standing] : standings_) {
    const std::optional<Address> target =
        standing.Versions.empty()
            ? std::nullopt
            : Create2Target(standing.Version().To(), standing.Version().Data());
    if ((standing.Receipt && standing.Receipt->ContractAddress == *tx.To()) || target == tx.To()) {
      return std::nullopt;
    }
  }
  return next;
}

bool Account::LaterRunShows() const {
  // What the stages took up of it, in order, is what their scripts made there.
  return later_run_ || WentPastTheRecord();
}

size_t Account::FirstTried(const Progress& progress, std::span<const size_t> same) const {
  // Before a record that holds nothing, what the key sent first may be another directory's, which
  // the scripts make the same: this directory's run is the one that used its salt, and it began at
  // the last of them before that. What follows goes on from there in its order.
  if (!ledger_.All().empty() || salt_.IsZero() || progress.Unrecorded != 0) {
    return 0;
  }
  size_t at = 0;
  for (; at < unrecorded_.size(); ++at) {
    const NonceStanding& entry = standings_.at(unrecorded_[at]);
    const chain::Transaction* tx = entry.Versions.empty() ? nullptr : &entry.Version();
    if (tx != nullptr && Create2Salt(tx->To(), tx->Data()) == salt_) {
      break;
    }
  }
  if (at == unrecorded_.size()) {
    return 0;
  }
  size_t first = 0;
  for (size_t candidate = 0; candidate < same.size() && same[candidate] <= at; ++candidate) {
    first = candidate;
  }
  return first;
}

size_t Account::StartOf(std::string_view stage, size_t at, size_t candidates,
                        size_t preferred) const {
  auto known = std::ranges::find_if(
      starts_, [&](const Start& start) { return start.Stage == stage && start.At == at; });
  if (known == starts_.end()) {
    known =
        starts_.insert(starts_.end(), {.Stage = std::string(stage), .At = at, .Chosen = preferred});
  }
  known->Candidates = std::max(known->Candidates, candidates);
  return std::min(known->Chosen, candidates - 1);
}

std::vector<Account::Start> Account::Starts() const {
  const MutexLock lock(mutex_);
  return starts_;
}

void Account::StartAt(std::string_view stage, size_t at, size_t chosen) {
  const MutexLock lock(mutex_);
  StartOf(stage, at, 1);
  const auto known = std::ranges::find_if(
      starts_, [&](const Start& start) { return start.Stage == stage && start.At == at; });
  known->Chosen = chosen;
}

Status Account::RefusalOfAnOlderCopy() const {
  const MutexLock lock(mutex_);
  if (!salted_) {
    return {};
  }
  return OlderCopy(
      fmt::format("records no transaction, but the contract at {} that its salt makes "
                  "through the deterministic deployer is on L1, put there by "
                  "transaction {} at nonce {} of {}",
                  salted_->Contract, salted_->Tx, salted_->Nonce, from_));
}

Status Account::RefusalOfAnOlderCopy(const Context& context, std::string_view stage,
                                     const Progress& progress,
                                     const txmgr::TxCandidate& made) const {
  const std::optional<Address> target = Create2Target(made.To, made.TxData);
  std::optional<Salted> ahead;
  {
    const MutexLock lock(mutex_);
    ahead = SaltedAhead(progress);
  }
  // A CREATE2 whose contract is on L1 is passed over, however a later run ordered it.
  if (ahead && !(target && CV_TRY(HoldsCreate2(context, *target)))) {
    return OlderCopy(
        fmt::format("records no transaction at nonce {} of {}, which put the contract at {} on L1 "
                    "with its salt through the deterministic deployer, past all that the "
                    "state.json holds, while stage {} makes something else before it",
                    ahead->Nonce, from_, ahead->Contract, stage));
  }
  Untold untold = Untold::kNo;
  {
    const MutexLock lock(mutex_);
    if (!unread_past_ || salt_.IsZero() || Create2Salt(made.To, made.TxData) != salt_) {
      return {};
    }
    untold = untold_past_;
  }
  // Whether the record holds all of the stage or part of it: a contract that a version of the
  // record makes is the stage's own to find on L1, any other is of a run that the record lacks.
  std::set<uint64_t> held;
  for (const RecordedTransaction& tx : ledger_.All()) {
    if (tx.Stage == stage) {
      held.insert(tx.Nonce);
    }
    for (const chain::Transaction& version : RecordedAt(tx.Nonce)) {
      if (Create2Target(version.To(), version.Data()) == target) {
        return {};
      }
    }
  }
  if (!CV_TRY(HoldsCreate2(context, *target))) {
    return {};
  }
  const std::string records =
      held.empty()
          ? fmt::format("records nothing of stage {}, but the contract at {} that", stage, *target)
          : fmt::format(
                "records {} transactions of stage {}, but not the contract at {} "
                "that",
                held.size(), stage, *target);
  return OlderCopy(
      fmt::format(
          "{} the stage makes with the directory's salt through the deterministic deployer is on "
          "L1, and {} used its nonces from {} on, past all that the state.json holds, for "
          "transactions that can't be read: {}",
          records, from_, ledger_.End(),
          untold == Untold::kNotGiven ? "the node gives no transaction or receipt of some of them"
                                      : "more of them than a rerun reads past the record"),
      untold);
}

bool Account::ShowsALaterRun() const {
  // Past a record that holds nothing, L1 is read only where the account used the directory's salt
  // there (`ReadPastAnEmptyRecord`): a run of this directory, after what the key sent before it.
  if (salted_ || SaltedAhead({}) || (ledger_.All().empty() && !unrecorded_.empty())) {
    return true;
  }
  // A creation that the record holds, made again, or a call to a contract that the record's
  // transactions made: the key went on with this directory's deployment there.
  const std::set<uint64_t> past(unrecorded_.begin(), unrecorded_.end());
  std::set<Address> made;
  std::set<Bytes> creations;
  for (const auto& [nonce, entry] : standings_) {
    if (past.contains(nonce) || entry.Versions.empty()) {
      continue;
    }
    const chain::Transaction& tx = entry.Version();
    if (!tx.To()) {
      creations.insert(tx.Data());
    } else if (const std::optional<Address> target = Create2Target(tx.To(), tx.Data())) {
      made.insert(*target);
    }
    if (entry.Receipt && !entry.Receipt->ContractAddress.IsZero()) {
      made.insert(entry.Receipt->ContractAddress);
    }
  }
  // What reverted, recorded or past the record, made again after it: a later run of the stage
  // went on after the account's count from there, as the one rule has it.
  std::vector<const chain::Transaction*> reverted;
  for (const auto& [nonce, entry] : standings_) {
    if (entry.Standing == NonceStanding::kReverted && !entry.Versions.empty()) {
      reverted.push_back(&entry.Version());
    }
  }
  const auto made_again = [&](const chain::Transaction& tx) {
    return std::ranges::any_of(reverted, [&](const chain::Transaction* failed) {
      return failed->Nonce() < tx.Nonce() && DoesTheSame(tx, *failed);
    });
  };
  for (const uint64_t nonce : unrecorded_) {
    const NonceStanding& entry = standings_.at(nonce);
    if (IsDone(entry) && (made_again(entry.Version()) ||
                          (entry.Version().To() ? made.contains(*entry.Version().To())
                                                : creations.contains(entry.Version().Data())))) {
      return true;
    }
  }
  return false;
}

std::optional<Account::Salted> Account::SaltedAhead(const Progress& progress) const {
  // A later run of this directory made it, and went on from there: what the stages make new now,
  // before it, differs from what that run made.
  for (size_t index = progress.Unrecorded; index < unrecorded_.size() && !salt_.IsZero(); ++index) {
    const NonceStanding& entry = standings_.at(unrecorded_[index]);
    if (entry.TakenUp || !IsDone(entry)) {
      continue;
    }
    const chain::Transaction& tx = entry.Version();
    if (const std::optional<Address> contract = Create2Target(tx.To(), tx.Data());
        contract && Create2Salt(tx.To(), tx.Data()) == salt_) {
      return Salted{.Contract = *contract, .Tx = entry.Receipt->TxHash, .Nonce = entry.Nonce};
    }
  }
  return std::nullopt;
}

Status Account::OlderCopy(std::string_view lacks, Untold untold) {
  if (untold == Untold::kTooMany) {
    return Errorf(
        "this directory's state.json {}: the state.json looks like an older copy of one that a "
        "run of this directory wrote, and what that run made past it can't be told from what the "
        "stages make now, so nothing was sent: put back the state.json that the later run left, "
        "or deploy from a new work directory",
        lacks);
  }
  if (untold == Untold::kNotGiven) {
    return Errorf(
        "this directory's state.json {}: the state.json looks like an older copy of one that a "
        "run of this directory wrote, and what that run made past it can't be told from what the "
        "stages make now, so nothing was sent: put back the state.json that the later run left, "
        "or run apply through a node that keeps the account's transactions and receipts",
        lacks);
  }
  return Errorf(
      "this directory's state.json {}: the state.json looks like an older copy of one that a run "
      "of this directory wrote, and what the stages make now differs from what L1 shows, so "
      "nothing was sent: put back the state.json that the later run left, or deploy from a new "
      "work directory",
      lacks);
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
