#include "deployer/broadcaster/account.h"

#include "deployer/broadcaster/candidate.h"
#include "deployer/broadcaster/gas.h"
#include "deployer/broadcaster/queued_elsewhere.h"
#include "deployer/create2.h"
#include "deployer/l1_evm.h"
#include "deployer/l1_reader.h"
#include "net/txmgr/sender.h"

namespace cv::deployer {
namespace {

/// Whether `standing` holds the receipt of a version of ours that L1 showed mined at its nonce.
bool IsMinedStanding(const NonceStanding& standing) {
  return (standing.Standing == NonceStanding::kMined ||
          standing.Standing == NonceStanding::kReverted) &&
         standing.Receipt;
}

}  // namespace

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
  {
    const MutexLock lock(mutex_);
    NoteSigned(tx);
  }
  in_flight_.Signed(tx.Nonce());
  return {};
}

void Account::NoteSigned(const chain::Transaction& tx) {
  const uint64_t nonce = tx.Nonce();
  const Hash hash = txmgr::HashOf(tx);
  const auto entry = standings_.find(nonce);
  // A version at a nonce of the table, as one that replaces what an earlier run signed there, is
  // the entry's newest; what the node shows of the nonce stays until the manager reports it.
  if (entry != standings_.end() && entry->second.Does != NonceStanding::kPassOver) {
    if (std::ranges::find(entry->second.Versions, hash, txmgr::HashOf) ==
        entry->second.Versions.end()) {
      entry->second.Versions.push_back(tx);
    }
    return;
  }
  // The stage is the record's, which gives a version the stage of the first at its nonce.
  const std::vector<RecordedTransaction> record = ledger_.All();
  const auto recorded = std::ranges::find(record, hash, &RecordedTransaction::Hash);
  standings_.insert_or_assign(
      nonce, NonceStanding{.Nonce = nonce,
                           .Stage = recorded != record.end() ? recorded->Stage : stage_,
                           .Standing = NonceStanding::kSent,
                           .Versions = {tx},
                           .New = true});
}

// The node holding a version is the send's to watch; what the node showed at the start stays the
// standing until the send ends.
void Account::Published(const chain::Transaction& /*tx*/) {}

void Account::Mined(uint64_t nonce, const chain::Receipt& receipt) {
  {
    const MutexLock lock(mutex_);
    if (const auto entry = standings_.find(nonce);
        entry != standings_.end() && entry->second.Does != NonceStanding::kPassOver) {
      NoteStanding(entry->second, receipt);
    }
    NoteMined(nonce, receipt);
  }
  in_flight_.Ended(nonce);
}

void Account::Lost(uint64_t nonce) {
  {
    const MutexLock lock(mutex_);
    if (const auto entry = standings_.find(nonce);
        entry != standings_.end() && entry->second.Standing == NonceStanding::kSent) {
      entry->second.Standing = NonceStanding::kLost;
    }
  }
  in_flight_.Ended(nonce);
}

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

Result<txmgr::NonceHolder> Account::HolderOf(const Context& context, uint64_t nonce,
                                             std::span<const Hash> versions) {
  return HolderOfNonce(context, *node_, from_, nonce, versions);
}

Result<std::optional<chain::Receipt>> Account::ReceiptOfHolder(const Context& context,
                                                               const txmgr::NonceHolder& holder) {
  std::optional<HeldTransaction> held = CV_TRY(ReadHolder(context, *node_, holder));
  return held ? std::optional(std::move(held->Receipt)) : std::nullopt;
}

void Account::NoteStanding(NonceStanding& entry, const chain::Receipt& receipt) const {
  entry.Standing = receipt.Status == chain::ReceiptStatusSuccessful ? NonceStanding::kMined
                                                                    : NonceStanding::kReverted;
  entry.Receipt = receipt;
  // The version that was mined is the one that the entry gives from now on, as a transfer of
  // nothing that ended the nonce, which the record holds once it was signed.
  if (std::ranges::find(entry.Versions, receipt.TxHash, txmgr::HashOf) == entry.Versions.end()) {
    for (const RecordedTransaction& recorded : ledger_.At(entry.Nonce)) {
      if (recorded.Hash == receipt.TxHash) {
        if (Result<chain::Transaction> tx = DecodeRecorded(recorded)) {
          entry.Versions.push_back(*std::move(tx));
        }
      }
    }
  }
}

void Account::NoteMined(uint64_t nonce, const chain::Receipt& receipt) {
  mined_end_ = std::max(mined_end_, nonce + 1);
  if (receipt.BlockNumber && *receipt.BlockNumber > mined_up_to_) {
    mined_up_to_ = *receipt.BlockNumber;
  }
}

bool Account::IsTransferOfNothing(const chain::Transaction& tx) const {
  return deployer::IsTransferOfNothing(tx, from_);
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

Status Account::ToPublishAgain(const Context& context, std::map<uint64_t, NonceStanding>& standings,
                               const StageRecorded& recorded, const log::Logger& logger) const {
  for (auto& [nonce, standing] : standings) {
    if (standing.Does == NonceStanding::kPassOver || standing.Standing == NonceStanding::kUnknown ||
        !standing.IsOpen() ||
        (!standing.Stage.empty() && !recorded(standing.Stage) && !standing.Ends())) {
      continue;
    }
    // A CREATE2 of a finished stage whose contract another transaction put on L1 would only
    // revert, and burn its gas: its nonce is ended by a transfer of nothing.
    if (const std::optional<Creator> creator =
            standing.Ends() ? std::nullopt
                            : CV_TRY(HeldByAnother(context, standing.Versions.back()))) {
      logger.Warn(
          "the contract of a CREATE2 transaction of a finished stage that the node hasn't mined is "
          "on L1 already: it counts as deployed, and its nonce is ended by a transfer of nothing",
          "stage", standing.Stage, "nonce", nonce, "hash",
          txmgr::HashOf(standing.Versions.back()).Hex(), "address",
          Create2Target(standing.Versions.back().To(), standing.Versions.back().Data())->Hex(),
          "by", creator->String());
      standing.Does = NonceStanding::kEnd;
    }
    if (!standing.Ends()) {
      standing.Does = NonceStanding::kPublishAgain;
    }
  }
  return {};
}

namespace {

/// The most of the account's transactions past all that the record holds that are read: a key that
/// has sent much else since is no older record's, and nothing of that is taken up.
constexpr uint64_t kMostUnrecorded = 64;

/// Whether one of `unrecorded` is a CREATE2 with `salt` that reverted: a run with that salt tried
/// it, though it left nothing on L1.
bool TriedWithSalt(std::span<const NonceStanding> unrecorded, const Hash& salt) {
  return std::ranges::any_of(unrecorded, [&](const NonceStanding& standing) {
    const chain::Transaction& tx = standing.Version();
    return standing.Standing == NonceStanding::kReverted && Create2Salt(tx.To(), tx.Data()) == salt;
  });
}

}  // namespace

Result<std::optional<std::vector<NonceStanding>>> Account::ReadUnrecorded(
    const Context& context, uint64_t end, uint64_t count, std::optional<uint64_t> after,
    const log::Logger& logger) const {
  std::vector<NonceStanding> unrecorded;
  if (count <= end || count - end > kMostUnrecorded) {
    return unrecorded;
  }
  for (uint64_t nonce = end; nonce < count; ++nonce) {
    const NonceHolder holder =
        CV_TRY(HolderOfNonce(context, *node_, from_, nonce, /*ours=*/{}, after));
    std::optional<HeldTransaction> held = CV_TRY(ReadHolder(context, *node_, holder),
                                                 "failed to look up the account's nonce {}", nonce);
    // What the node doesn't give is no verdict on it: it may be what a later run made.
    if (!held) {
      logger.Info(
          "the node gives no transaction or receipt of the account's past all that the record "
          "holds",
          "account", from_.Hex(), "nonce", nonce);
      return std::nullopt;
    }
    // The next nonce is mined in the same block or a later one.
    if (const std::optional<uint64_t> before = BlockBefore(held->Receipt)) {
      after = before;
    }
    unrecorded.push_back({.Nonce = nonce,
                          .Standing = held->Receipt.Status == chain::ReceiptStatusSuccessful
                                          ? NonceStanding::kMined
                                          : NonceStanding::kReverted,
                          .Receipt = std::move(held->Receipt),
                          .Versions = {std::move(held->Tx)}});
  }
  return unrecorded;
}

Result<std::optional<Account::Salted>> Account::MadeWithSalt(
    const Context& context, std::span<const NonceStanding> unrecorded, const Hash& salt) const {
  for (const NonceStanding& standing : unrecorded) {
    const chain::Transaction& tx = standing.Version();
    const std::optional<Address> target = Create2Target(tx.To(), tx.Data());
    if (standing.Standing != NonceStanding::kMined || !target ||
        Create2Salt(tx.To(), tx.Data()) != salt) {
      continue;
    }
    if (CV_TRY(HoldsCreate2(context, *target))) {
      return Salted{.Contract = *target, .Tx = txmgr::HashOf(tx), .Nonce = standing.Nonce};
    }
  }
  return std::nullopt;
}

Result<Account::PastAnEmptyRecord> Account::ReadPastAnEmptyRecord(const Context& context,
                                                                  uint64_t count, const Hash& salt,
                                                                  const log::Logger& logger) const {
  // A record that holds nothing, on a key that sent before: a new directory, or the state.json
  // that `init` wrote, put back after a run. Only what the account did with this directory's salt
  // tells the two apart: a contract of it on L1, or a CREATE2 of it that reverted, after which the
  // stage made its other contracts with salts of its own. Of another's, nothing is taken up.
  // A node that keeps no state of old blocks finds them in its recent blocks.
  const uint64_t head =
      CV_TRY(node_->BlockNumber(ForRequest(context)), "failed to get the node's head");
  std::optional<std::vector<NonceStanding>> read =
      CV_TRY(ReadUnrecorded(context, count > kMostUnrecorded ? count - kMostUnrecorded : 0, count,
                            head - std::min(head, kScannedBlocks), logger));
  // Where the node doesn't give them, a contract that the stages make with the directory's salt
  // on L1 tells of a run that the record lacks (`RefusalOfAnOlderCopy`).
  if (!read) {
    return PastAnEmptyRecord{.Unread = Untold::kNotGiven};
  }
  PastAnEmptyRecord past{.Made = CV_TRY(MadeWithSalt(context, *read, salt))};
  if (past.Made || TriedWithSalt(*read, salt)) {
    past.Unrecorded = *std::move(read);
  } else if (count > kMostUnrecorded) {
    // A run of this directory may have used the nonces before them: a contract that the stages
    // make with the directory's salt on L1 tells of it (`RefusalOfAnOlderCopy`).
    past.Unread = Untold::kTooMany;
  }
  return past;
}

Result<std::vector<NonceStanding>> Account::ReadPastTheRecord(
    const Context& context, const std::map<uint64_t, NonceStanding>& standings, uint64_t count,
    const Hash& salt, const log::Logger& logger) {
  // Nonces past all that the record holds went to transactions that it doesn't know: another
  // sender's, or those of runs of this directory whose state.json was replaced by an older copy.
  // What begins next begins after them. A nonce that a version of ours which the record dropped
  // took is no other's.
  uint64_t end = End();
  // What a stage went on without was mined at its nonce before the stage went on after the count:
  // the record holds it all the same, though it decides nothing of this run.
  for (const RecordedTransaction& tx : ledger_.All()) {
    end = tx.PassedOver && !tx.Dropped ? std::max(end, tx.Nonce + 1) : end;
  }
  // What the account sent after all that the record holds was mined in the block of the last that
  // the record shows mined, or after it.
  std::optional<uint64_t> after;
  for (const auto& [nonce, standing] : standings) {
    // One that another transaction took is within the record all the same: its taker is known.
    end = standing.Does == NonceStanding::kPassOver && standing.Standing != NonceStanding::kTaken
              ? end
              : std::max(end, nonce + 1);
    if (const std::optional<uint64_t> before =
            standing.Receipt ? BlockBefore(*standing.Receipt) : std::nullopt) {
      after = std::max(after.value_or(0), *before);
    }
  }
  std::optional<Salted> salted;
  std::vector<NonceStanding> unrecorded;
  Untold unread = Untold::kNo;
  if (end > 0) {
    const std::optional<std::vector<NonceStanding>> read =
        CV_TRY(ReadUnrecorded(context, end, count, after, logger));
    if (!read) {
      // Sending after them could make again what a later run of this directory made there.
      return Errorf(
          "{} used its nonces from {} to {}, past all that this directory's state.json records, "
          "and the node gives no transaction or receipt of some of them: what a later run of this "
          "directory made there can't be told from what another sender of the key did, so nothing "
          "was sent: run apply through a node that keeps the account's transactions and receipts",
          from_, end, count - 1);
    }
    unrecorded = *read;
  } else if (count > 0 && !salt.IsZero() && ledger_.All().empty()) {
    const PastAnEmptyRecord read = CV_TRY(ReadPastAnEmptyRecord(context, count, salt, logger));
    unread = read.Unread;
    salted = read.Made;
    unrecorded = read.Unrecorded;
  }
  if (!unrecorded.empty()) {
    logger.Warn(
        "the account sent transactions that this directory's record doesn't hold, after all that "
        "it holds, as from a state.json that an older copy replaced: what the stages make the same "
        "of them is taken up and recorded as theirs",
        "account", from_.Hex(), "from", unrecorded.front().Nonce, "to", count - 1);
  } else if (end > 0 && count > end) {
    logger.Warn(
        "the account sent transactions that this directory's record doesn't hold, after all "
        "that it holds: the next stage begins after them",
        "account", from_.Hex(), "from", end, "to", count - 1);
  }
  const MutexLock lock(mutex_);
  salted_ = salted;
  // Nonces past the record that weren't read are used all the same: what begins next begins
  // after the count, and a CREATE2 of the directory's salt that is on L1 may be of a run that
  // the record lacks (`RefusalOfAnOlderCopy`).
  unread_from_.reset();
  if (end > 0 && count > end && unrecorded.empty()) {
    unread = Untold::kTooMany;
    unread_from_ = after.value_or(0);
  }
  unread_past_ = unread != Untold::kNo;
  untold_past_ = unread;
  past_from_ = end;
  salt_ = salt;
  return unrecorded;
}

Status Account::RecordSignedElsewhere(const std::map<uint64_t, NonceStanding>& standings,
                                      const log::Logger& logger) {
  for (const auto& [nonce, standing] : standings) {
    if (!standing.SignedElsewhere) {
      continue;
    }
    // Recorded before anything is signed, so that every later read finds it as the stage's own.
    logger.Info(
        "a transaction of the stage was signed again elsewhere, as a wallet speeds one up, and "
        "mined in place of the one that the record holds: it is what the stage made there, and "
        "recorded as its own",
        "stage", standing.Stage, "nonce", nonce, "hash", standing.Receipt->TxHash.Hex());
    CV_TRY(ledger_.Add(standing.Stage, standing.Version()));
  }
  return {};
}

Result<uint64_t> Account::Reconcile(const Context& context, const StageRecorded& recorded,
                                    const Hash& salt, const log::Logger& logger) {
  const uint64_t count = CV_TRY(Count(context));
  std::map<uint64_t, NonceStanding> standings = CV_TRY(ReadStandings(
      context, ledger_,
      {.Node = *node_, .Account = from_, .Count = count, .Finished = recorded, .Recount = [&] {
         return Count(context);
       }}));
  CV_TRY(RefuseNoncesQueuedElsewhere(context, *node_, from_, standings));
  LogUnread(standings, from_, logger);
  CV_TRY(RecordSignedElsewhere(standings, logger));

  // A stage that runs again takes up what its earlier runs did on L1; one of which something
  // failed goes on after the account's count from there, and leaves nothing open behind it.
  EarlierRuns earlier = CV_TRY(RunsOfStagesToFinish(context, standings, recorded, logger));
  // Written before anything is signed: no later run publishes them either.
  CV_TRY(ledger_.Drop(CV_TRY(EndWhatIsLeftOpen(standings, earlier, recorded, logger))));

  std::vector<NonceStanding> unrecorded =
      CV_TRY(ReadPastTheRecord(context, standings, count, salt, logger));
  FailPastTheRecord(earlier, unrecorded);
  CV_TRY(MarkLandedLater(context, unrecorded));
  CV_TRY(FailWhereALaterRunLanded(context, earlier, standings, unrecorded, logger));
  std::map<uint64_t, Replayed> writes =
      ReadWritesPastTheRecord(context, earlier, standings, unrecorded, logger);
  std::vector<uint64_t> unrecorded_nonces;
  for (NonceStanding& standing : unrecorded) {
    unrecorded_nonces.push_back(standing.Nonce);
    standings.insert_or_assign(standing.Nonce, std::move(standing));
  }
  uint64_t next = count;
  for (const auto& [nonce, standing] : standings) {
    next = standing.Standing == NonceStanding::kUnknown || standing.Does == NonceStanding::kPassOver
               ? next
               : std::max(next, nonce + 1);
  }
  CV_TRY(ToPublishAgain(context, standings, recorded, logger));
  // What the stages went on without, as the record holds it, decides nothing of this run.
  for (const RecordedTransaction& tx : ledger_.All()) {
    if (!standings.contains(tx.Nonce)) {
      standings.emplace(tx.Nonce, NonceStanding{.Nonce = tx.Nonce,
                                                .Stage = tx.Stage,
                                                .Standing = NonceStanding::kUnknown,
                                                .Does = NonceStanding::kPassOver});
    }
  }

  const MutexLock lock(mutex_);
  for (const auto& [nonce, standing] : standings) {
    if (standing.Does != NonceStanding::kPassOver && !standing.IsOpen() && standing.Receipt) {
      NoteMined(nonce, *standing.Receipt);
    }
  }
  standings_ = std::move(standings);
  // What rehearsals found of what is kept was found of the table that this one replaces.
  unkept_.clear();
  unjudged_ = {};
  settling_ = true;
  earlier_ = std::move(earlier);
  unrecorded_ = std::move(unrecorded_nonces);
  writes_past_ = std::move(writes);
  later_run_ = ShowsALaterRun();
  return next;
}

std::optional<uint64_t> Account::FirstNonceOf(std::string_view stage) const {
  std::set<uint64_t> passed_over;
  {
    const MutexLock lock(mutex_);
    for (const auto& [nonce, standing] : standings_) {
      if (standing.Does == NonceStanding::kPassOver) {
        passed_over.insert(nonce);
      }
    }
  }
  return ledger_.FirstNonceOf(stage, passed_over);
}

void Account::BeginTakingUp(std::string_view stage) {
  const MutexLock lock(mutex_);
  std::set<uint64_t> own(unrecorded_.begin(), unrecorded_.end());
  if (const auto run = earlier_.find(stage); run != earlier_.end()) {
    own.insert(run->second.Nonces.begin(), run->second.Nonces.end());
  }
  for (auto& [nonce, standing] : standings_) {
    if (standing.Stage == stage || own.contains(nonce)) {
      standing.TakenUp = false;
    }
  }
}

void Account::TakeUp(uint64_t nonce) {
  const MutexLock lock(mutex_);
  if (const auto entry = standings_.find(nonce); entry != standings_.end()) {
    entry->second.TakenUp = true;
  }
}

void Account::Replace(uint64_t nonce) {
  const MutexLock lock(mutex_);
  if (const auto entry = standings_.find(nonce);
      entry != standings_.end() && entry->second.Does != NonceStanding::kPassOver) {
    entry->second.Does = NonceStanding::kReplace;
  }
}

std::optional<NonceStanding> Account::StandingAt(uint64_t nonce) const {
  const MutexLock lock(mutex_);
  const auto known = standings_.find(nonce);
  return known != standings_.end() && known->second.Does != NonceStanding::kPassOver
             ? std::optional(known->second)
             : std::nullopt;
}

std::optional<NonceStanding> Account::MinedAt(uint64_t nonce) const {
  std::optional<NonceStanding> standing = StandingAt(nonce);
  return standing && IsMinedStanding(*standing) ? standing : std::nullopt;
}

std::vector<chain::Receipt> Account::MinedReceipts() const {
  const MutexLock lock(mutex_);
  std::vector<chain::Receipt> receipts;
  for (const auto& [nonce, standing] : standings_) {
    if (IsMinedStanding(standing)) {
      receipts.push_back(*standing.Receipt);
    }
  }
  return receipts;
}

std::optional<uint64_t> Account::UnreadFrom() const {
  const MutexLock lock(mutex_);
  return unread_from_;
}

uint64_t Account::End() const { return ledger_.End(); }

Result<std::optional<Creator>> Account::HeldByAnother(const Context& context,
                                                      const chain::Transaction& tx,
                                                      std::optional<uint64_t> reverted_in) const {
  return HeldByAnother(context, tx.To(), tx.Data(), reverted_in);
}

Result<std::optional<Creator>> Account::HeldByAnother(const Context& context,
                                                      const std::optional<Address>& to,
                                                      ByteView data,
                                                      std::optional<uint64_t> reverted_in) const {
  const std::optional<Address> target = Create2Target(to, data);
  if (!target) {
    return std::nullopt;
  }
  if (!CV_TRY(HoldsCreate2(context, *target))) {
    return std::nullopt;
  }
  // Who put it there is only told: a node that can't say leaves it a contract of another's.
  return CreatorOf(context, *node_, *target, reverted_in).value_or(Creator{});
}

Result<bool> Account::HoldsCreate2(const Context& context, const Address& target) const {
  const PinnedBlock block =
      CV_TRY(PinLatest(context, *node_), "failed to get the block to look for {} in", target);
  return CV_TRY(HoldsCode(context, *node_, target, block),
                "can't tell whether the CREATE2 contract at {} is on L1 already, so nothing was "
                "sent",
                target);
}

std::vector<chain::Transaction> Account::RecordedAt(uint64_t nonce) const {
  // The table's entry holds what the node showed at the start, with the node's copies of what a
  // state of an earlier version kept by its hash alone, and each version signed since; the record
  // gives what the table doesn't hold yet, as before the reconciliation.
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
    return mined->Version();
  }
  std::vector<chain::Transaction> versions = RecordedAt(nonce);
  return versions.empty() ? std::nullopt : std::optional(std::move(versions.back()));
}

Result<std::vector<chain::Transaction>> Account::Versions() const {
  std::vector<chain::Transaction> versions = CV_TRY(ledger_.Versions({}));
  const MutexLock lock(mutex_);
  for (const uint64_t nonce : unrecorded_) {
    const auto entry = standings_.find(nonce);
    if (entry == standings_.end()) {
      continue;
    }
    for (const chain::Transaction& tx : entry->second.Versions) {
      // What a stage took up of them is in the record from then on.
      if (std::ranges::find(versions, txmgr::HashOf(tx), txmgr::HashOf) == versions.end()) {
        versions.push_back(tx);
      }
    }
  }
  return versions;
}

std::vector<NonceStanding> Account::ToSettle() const {
  const MutexLock lock(mutex_);
  std::vector<NonceStanding> settle;
  if (settling_) {
    for (const auto& [nonce, standing] : standings_) {
      if (standing.Does == NonceStanding::kPublishAgain || standing.Does == NonceStanding::kEnd) {
        settle.push_back(standing);
      }
    }
  }
  return settle;
}

std::vector<NonceStanding> Account::TakeToSettle() {
  std::vector<NonceStanding> settle = ToSettle();
  const MutexLock lock(mutex_);
  settling_ = false;
  return settle;
}

void Account::Settled(const NonceStanding& standing, const chain::Receipt& receipt) {
  const MutexLock lock(mutex_);
  // What the run decided of the nonce since the copy was taken stays the entry's.
  const auto known = standings_.find(standing.Nonce);
  const std::optional<NonceStanding> before =
      known != standings_.end() ? std::optional(known->second) : std::nullopt;
  NonceStanding& entry = standings_[standing.Nonce] = standing;
  if (before) {
    entry.TakenUp = before->TakenUp;
    entry.New = before->New;
    entry.Does = before->Does == NonceStanding::kReplace ? before->Does : entry.Does;
  }
  NoteStanding(entry, receipt);
  NoteMined(standing.Nonce, receipt);
}

BigInt Account::MinedUpTo() const {
  const MutexLock lock(mutex_);
  return mined_up_to_;
}

}  // namespace cv::deployer
