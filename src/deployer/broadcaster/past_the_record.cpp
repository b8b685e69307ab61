#include "deployer/broadcaster/account.h"
#include "deployer/broadcaster/candidate.h"
#include "deployer/create2.h"
#include "deployer/l1_reader.h"
#include "net/rpc/errors.h"
#include "net/txmgr/sender.h"
#include "script/addresses.h"

// What L1 shows that the account did past all that the record holds, as where an older copy of the
// state replaced the one that recorded it: how a stage that runs again meets it by the one rule,
// what ran on a failure there, and where the run refuses an older copy.
namespace cv::deployer {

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
  uint64_t past_from = 0;
  {
    const MutexLock lock(mutex_);
    if (!unread_past_ || salt_.IsZero() || Create2Salt(made.To, made.TxData) != salt_) {
      return {};
    }
    untold = untold_past_;
    past_from = past_from_;
  }
  // Whether the record holds all of the stage or part of it: a contract that a version of the
  // record made, or may still make, is the stage's own to find on L1, any other is of a run that
  // the record lacks.
  std::set<uint64_t> held;
  for (const RecordedTransaction& tx : ledger_.All()) {
    if (tx.Stage == stage) {
      held.insert(tx.Nonce);
    }
    if (MakesOnL1(tx, *target)) {
      return {};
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
          records, from_, past_from,
          untold == Untold::kNotGiven ? "the node gives no transaction or receipt of some of them"
                                      : "more of them than a rerun reads past the record"),
      untold);
}

bool Account::MakesOnL1(const RecordedTransaction& tx, const Address& target) const {
  // What the stage went on without was mined, though the table doesn't hold it; what the record
  // dropped never was.
  if (tx.PassedOver) {
    const Result<chain::Transaction> own = DecodeRecorded(tx);
    return !tx.Dropped && own && Create2Target(own->To(), own->Data()) == target;
  }
  // A version that the node mined, or may still mine: not one whose nonce another transaction or
  // a transfer of nothing holds.
  const std::optional<NonceStanding> standing = StandingAt(tx.Nonce);
  return std::ranges::any_of(RecordedAt(tx.Nonce), [&](const chain::Transaction& version) {
    return Create2Target(version.To(), version.Data()) == target &&
           (!standing || standing->IsOpen() || standing->Standing == NonceStanding::kUnknown ||
            (standing->Receipt && standing->Receipt->TxHash == txmgr::HashOf(version)));
  });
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

}  // namespace cv::deployer
