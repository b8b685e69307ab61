#pragma once

#include <map>
#include <set>

#include "base/log/logger.h"
#include "deployer/broadcaster/ledger.h"
#include "deployer/broadcaster/reconciliation.h"
#include "deployer/l1_reader.h"
#include "net/txmgr/account.h"
#include "net/txmgr/candidate.h"
#include "script/forge/catalog.h"

namespace cv::deployer {

/// Whether a stage's result is in the state, by the stage's name.
using StageRecorded = std::function<bool(std::string_view stage)>;

/// The deployer's account: the record of what it signed, the stage that signs now, what the node
/// showed of each recorded nonce, what is in flight, what is to be published again, what is known
/// mined, and its count on L1, which nothing else asks the node for. The transaction manager
/// reports to it (signed, published, mined, lost), and the broadcaster and its rehearsal ask it.
/// Any thread may use it.
class Account final : public txmgr::Account {
 public:
  Account(std::shared_ptr<eth::Client> node, Address from) : node_(std::move(node)), from_(from) {}

  const Address& From() const { return from_; }

  deployer::Ledger& Ledger() { return ledger_; }
  const deployer::Ledger& Ledger() const { return ledger_; }

  /// The stage whose transactions are signed from now on, and recorded as its.
  void SetStage(std::string_view stage);
  std::string Stage() const;

  /// Fails with "failed to get the nonce of <account>" where the node can't be read.
  Result<uint64_t> Count(const Context& context) override;

  /// What the account holds at the node's latest block. Fails with "failed to get the balance of
  /// <account>" where the node can't be read.
  Result<BigInt> Balance(const Context& context) const;

  /// Records the version for the stage that signs now; its nonce is in flight from then. The table
  /// gives it at its nonce from then on: in the entry there, or in a new one
  /// (`NonceStanding::kSent`) that the manager's reports change.
  Status Signed(const chain::Transaction& tx) override;

  void Published(const chain::Transaction& tx) override;
  void Mined(uint64_t nonce, const chain::Receipt& receipt) override;
  void Lost(uint64_t nonce) override;

  /// The nonces from `count` up to `nonce` that no send in flight holds.
  std::vector<uint64_t> Unheld(uint64_t nonce, uint64_t count) const override;

  /// Fails for a CREATE2 whose contract another transaction put on L1 (`HeldByAnother`): published
  /// again, it would revert, and burn what its gas may.
  Status MayPublishAgain(const Context& context, const chain::Transaction& tx) override;

  /// As the reader's one rule tells it (`HolderOfNonce`).
  Result<txmgr::NonceHolder> HolderOf(const Context& context, uint64_t nonce,
                                      std::span<const Hash> versions) override;
  /// As the reader reads it (`ReadHolder`).
  Result<std::optional<chain::Receipt>> ReceiptOfHolder(const Context& context,
                                                        const txmgr::NonceHolder& holder) override;

  /// Has the node and the record agree, before anything is signed: reads what the node shows of
  /// each recorded nonce, and keeps what of it the stages that `recorded` names finished lack on
  /// L1, to be published again. Gives the nonce that a stage which no earlier run began begins at:
  /// past the count and past all that is to be published again. Fails where L1 contradicts the
  /// record.
  ///
  /// A stage that `recorded` doesn't name runs again from its first nonce, and what its scripts
  /// make is matched, in order, with what its earlier runs made (`Meet`). Where any of that failed
  /// on L1 (it was mined and reverted, another transaction took its nonce, or a CREATE2 of it that
  /// wasn't mined had its contract put on L1 by another), or L1 refused what the stage made next
  /// before it was signed, the stage goes on after the account's count from the first that failed
  /// or differs: each of its nonces that waits in the node's pool or was lost is then to be
  /// replaced by a transfer of nothing (`NonceStanding::Cancel`), published with what is to be
  /// published again, so that no copy of what it signed there can be mined after.
  ///
  /// A record that holds nothing, on a key that has sent before, is the state.json that `init`
  /// wrote, put back after a run, where L1 holds a contract that a CREATE2 of the account's with
  /// the directory's `salt` made: what L1 shows that the account did is then met as past a record
  /// (`Meet`), from the first that the scripts make the same.
  Result<uint64_t> Reconcile(const Context& context, const StageRecorded& recorded,
                             const Hash& salt, const log::Logger& logger);

  /// How far the records of a stage that runs again took up what its earlier runs made: the
  /// place in their order that the next one meets. What they took up is the table's
  /// (`NonceStanding::TakenUp`).
  struct Progress {
    size_t InOrder = 0;
    /// How far the stages took up what L1 shows that the account did after all that the record
    /// holds.
    size_t Unrecorded = 0;
    /// Where the stage began in that.
    size_t Began = 0;
    /// How many transactions of the stage were placed.
    size_t Placed = 0;
    /// Whether the stage made something anew that no earlier run failed there: nothing after it
    /// is what a later run made.
    bool MadeNew = false;
    /// The first nonce past the record at which L1 shows a transaction of the account's that took
    /// the stage's place (`Place::TakenAt`): the stage failed there.
    std::optional<uint64_t> TakenAt;
  };

  /// A transaction of a stage (its `At`-th) that is the same as more than one of what its earlier
  /// runs made, where it may be taken up: the first that its stage's record holds and what L1 shows
  /// past the record from where the stages took it up to, or several of the latter, as where a
  /// later run made the stage anew after an earlier one that a failure cut short. It meets the one
  /// `Chosen` of its `Candidates`: the first, unless the plan chose another.
  struct Start {
    std::string Stage;
    size_t At = 0;
    size_t Candidates = 0;
    size_t Chosen = 0;
  };
  /// The transactions that met more than one so far, in the order in which they did.
  std::vector<Start> Starts() const;
  /// Has the `at`-th transaction of `stage` meet the `chosen` of its candidates.
  void StartAt(std::string_view stage, size_t at, size_t chosen);

  /// Where a transaction that a stage's scripts make goes, as `Meet` matches it with what the
  /// stage's earlier runs made.
  struct Place {
    enum Kind : uint8_t {
      kNext,  ///< The earlier runs made nothing more: it takes the stage's next nonce.
      /// At `Nonce`, where they made the same, which is taken up as L1 shows it; or, where nothing
      /// of theirs failed, something else, which the stage refuses.
      kAt,
      /// A CREATE2 of theirs at `Nonce` that wasn't mined, whose contract another transaction put
      /// on L1: it counts as deployed, and takes no nonce.
      kLanded,
      /// After all that the record holds: it meets nothing of theirs.
      kAfter,
      /// Nowhere: the record holds nothing while L1 holds what the directory's salt made, and the
      /// stages' first transaction meets nothing that L1 shows (`RefusalOfAnOlderCopy`).
      kRefused,
    };
    Kind How = kNext;
    uint64_t Nonce = 0;
    size_t InOrder = 0;     ///< The place in their order that the next record meets.
    size_t Unrecorded = 0;  ///< As `Progress::Unrecorded` stands after it.
    /// `kAfter`, as what an earlier run made there and L1 reverted is made again: what follows
    /// past the record may still be what that run went on making.
    bool Remakes = false;
    /// `kAfter` and `Remakes`, as what L1 shows next past the record, at this nonce, is a
    /// transaction of the account's that is none of the stage's, where the stage makes something
    /// else: it took the place of what a run of the stage made there, as another sender's of the
    /// same key or a wallet's cancel does, and the stage failed there.
    std::optional<uint64_t> TakenAt;
    /// Where that is past all that the record holds, its nonce.
    std::optional<uint64_t> Remade;
  };

  /// Matches `made`, a transaction that `stage`'s scripts make, with what the stage's earlier runs
  /// made, as far as `progress` took that up. One rule, whatever stopped them:
  /// - Where nothing of theirs failed on L1, `made` meets what they made next: the same is taken
  ///   up, awaited or published again; what differs is refused, naming the difference.
  /// - Where something failed (it reverted, another transaction took its nonce, or L1 refused what
  ///   came next before it was signed), what they made is taken up in their order while it is the
  ///   same and was mined and succeeded, or waits, or is a CREATE2 whose contract is on L1: a plain
  ///   creation keeps its address. Only while nothing that succeeded after the first that failed,
  ///   which ran on what the failure left, changed what was made before it (`IsIntact`). From the
  ///   first that failed or differs, the rest goes after the account's count, but for a call with
  ///   the same target, value and input as one that they made, mined and succeeded, to a contract
  ///   that the stage didn't create or keeps (a payment, a call to another stage's contract): that
  ///   is taken up, and takes effect once.
  /// - Where nothing of theirs failed, but what the scripts make differs from what they made next
  ///   while it is what L1 shows next of the account's past all that the record holds, a later run
  ///   went on after the account's count from there, whose record an older copy of the state
  ///   replaced: the stage goes on as where something failed, and takes that run up in its order.
  Place Meet(std::string_view stage, const Progress& progress,
             const txmgr::TxCandidate& made) const;

  /// Why a transaction that `Meet` refused can't be made: the contract that the directory's salt
  /// made, and what to do.
  Status RefusalOfAnOlderCopy() const;
  /// The same refusal for `made`, a transaction of `stage` that goes after the account's count
  /// with the stage's `progress`: where what L1 shows that the account did past the record holds,
  /// further on than the stages took it up to, a CREATE2 with the directory's salt that nothing
  /// took up, a later run of this directory made it, and the stages now make something else before
  /// it. Also where the account used nonces past the record that weren't read, and `made` is a
  /// CREATE2 with the directory's salt whose contract is on L1 while no version that the record
  /// holds makes it: a run of this directory that the record lacks made it, whether the record
  /// holds nothing of the stage or part of it, as an older copy written within the stage does.
  /// Nothing otherwise.
  Status RefusalOfAnOlderCopy(const Context& context, std::string_view stage,
                              const Progress& progress, const txmgr::TxCandidate& made) const;

  /// What of `stage`'s earlier runs no record of this run took up, at the stage's end, but for what
  /// the reconciliation voided.
  std::vector<NonceStanding> LeftBy(std::string_view stage) const;
  /// What of `stage`'s earlier runs a record of this run took up below `nonce` that waits or was
  /// lost, to be published again.
  std::vector<NonceStanding> OpenBelow(std::string_view stage, uint64_t nonce) const;

  /// Starts `stage` afresh: nothing of its earlier runs, or of what L1 shows past the record, is
  /// taken up by it, whatever a rehearsal of it took up before.
  void BeginTakingUp(std::string_view stage);

  /// Marks the entry at `nonce` taken up by the stage that runs now, as `Meet` placed a record of
  /// it there.
  void TakeUp(uint64_t nonce);

  /// Marks the entry at `nonce` as published again at other gas and fees.
  void Replace(uint64_t nonce);

  /// The stages of which what an earlier run made before something that failed isn't kept, as a
  /// rehearsal found past all that the record holds (`JudgeKept`): each makes it anew from then on.
  std::vector<std::string> Unkept() const;
  /// Fails where a rehearsal couldn't judge what a stage keeps, as the node gave no answer to the
  /// replay that tells it: nothing is to be sent on a guess.
  Status Unjudged() const;

  /// Whether something that `stage`'s earlier runs made failed on L1, or the stage took up what a
  /// later run of it made past all that the record holds (`Meet`).
  bool HasFailed(std::string_view stage) const;

  /// One past the highest nonce that the record holds of `stage`, transfers of nothing included.
  std::optional<uint64_t> PastEarlier(std::string_view stage) const;

  /// The nonces of `stage`'s earlier runs that no record of it took up: once the stage goes on
  /// after the account's count, it goes on without them.
  std::set<uint64_t> UntakenOf(std::string_view stage) const;

  /// The first nonce of `stage`'s recorded transactions, if any are recorded, but for those that
  /// the reconciliation passed over: what a state of an earlier version kept of them, by hashes
  /// alone, is neither on L1 nor where a stage begins.
  std::optional<uint64_t> FirstNonceOf(std::string_view stage) const;

  /// The table's entry at `nonce`: what the node showed of it when the run started, or that a
  /// version was signed there in this run, and what the manager reported of it since.
  std::optional<NonceStanding> StandingAt(uint64_t nonce) const;

  /// The versions that the record holds at `nonce`, oldest first, as the table gives them; those
  /// that a state of an earlier version lacks the bytes of, as the node gave them.
  std::vector<chain::Transaction> RecordedAt(uint64_t nonce) const;

  /// The version that the record holds at `nonce` as L1 shows it: the one that was mined there, or
  /// else the last; none where the record holds none.
  std::optional<chain::Transaction> VersionAt(uint64_t nonce) const;

  /// What L1 may show that the account did for the work directory: the versions that the record
  /// holds with their bytes, then the account's own transactions that the reconciliation read from
  /// the node's blocks past all of it, as where an older copy of the state replaced the one that
  /// recorded them. Fails where the record can't be read.
  Result<std::vector<chain::Transaction>> Versions() const;

  /// What the node showed of `nonce`, where it showed a version of ours mined, with its receipt:
  /// one that succeeded, or a CREATE2 that reverted in a stage that goes on from it, whose contract
  /// another transaction put on L1 (see `HeldByAnother`).
  std::optional<NonceStanding> MinedAt(uint64_t nonce) const;

  /// The receipts of the account's versions that the table holds as mined (`MinedAt`), by nonce:
  /// what the node showed of them once, which a node that gives each receipt once can't show again.
  std::vector<chain::Receipt> MinedReceipts() const;

  /// Where the account used nonces past all that a record that holds something holds, more of
  /// them than a rerun reads, so that none was read: a block at or before the first that they were
  /// mined in, the one before that of the last that the record shows mined, or 0 where it shows
  /// none mined.
  std::optional<uint64_t> UnreadFrom() const;

  /// One past the highest nonce of a recorded version that may still be published.
  uint64_t End() const;

  /// Whether L1 holds code at `target`, the address of a contract that the deterministic deployer
  /// creates, at the node's latest block, by answers that agree (`HoldsCode`). Only that deployer,
  /// given one salt and init code, can put code there. Fails where the node gives no verdict.
  Result<bool> HoldsCreate2(const Context& context, const Address& target) const;

  /// Who put the contract that `tx` creates through the deterministic deployer on L1, where L1
  /// holds code at its address while no transaction of ours made it there: the contract counts as
  /// deployed. Nothing for another transaction, or where L1 holds no code there. For `tx` that
  /// reverted in block `reverted_in`, a node that keeps no old state is read for a creator in the
  /// blocks after it (`CreatorOf`).
  Result<std::optional<Creator>> HeldByAnother(
      const Context& context, const chain::Transaction& tx,
      std::optional<uint64_t> reverted_in = std::nullopt) const;
  /// The same, of a transaction to `to` with `data`.
  Result<std::optional<Creator>> HeldByAnother(
      const Context& context, const std::optional<Address>& to, ByteView data,
      std::optional<uint64_t> reverted_in = std::nullopt) const;

  /// Whether `tx` is a transfer of nothing to the account itself, as replaces a version.
  bool IsTransferOfNothing(const chain::Transaction& tx) const;

  /// What is to be published again; `TakeToSettle` leaves nothing.
  std::vector<NonceStanding> ToSettle() const;
  std::vector<NonceStanding> TakeToSettle();

  /// Notes that the transaction of `standing` was published again and mined with `receipt`.
  void Settled(const NonceStanding& standing, const chain::Receipt& receipt);

  /// The highest block that holds a transaction of the account known mined; zero for none.
  BigInt MinedUpTo() const;

  /// What tells the account's reverts in words and names what its transactions create: the
  /// bundle's, which the run hands it before its stages run; until then, one without a bundle.
  void KnowBundle(std::shared_ptr<const script::Catalog> bundle) { bundle_ = std::move(bundle); }
  const script::Catalog& Bundle() const { return *bundle_; }

 private:
  void NoteMined(uint64_t nonce, const chain::Receipt& receipt)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Has the table give `tx`, which the record holds, at its nonce.
  void NoteSigned(const chain::Transaction& tx) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Has `entry` of the table give what `receipt` says was mined at its nonce.
  void NoteStanding(NonceStanding& entry, const chain::Receipt& receipt) const;
  /// What an earlier run of a stage that isn't finished made, at the nonces in the order that its
  /// scripts made them, and whether any of it failed on L1.
  struct EarlierRun {
    std::vector<uint64_t> Nonces;  ///< Of its entries in the table, in order.
    bool Failed = false;
    std::optional<uint64_t> FailedFrom;  ///< The nonce of the first that failed on L1.
    /// Whether what it made before the first that failed is kept (`IsIntact`).
    bool Intact = true;
    /// The nonce of the last that failed on L1, or after which L1 refused what came next.
    std::optional<uint64_t> LastFailed;
    /// The highest nonce that a run of the stage went on without after the account's count.
    std::optional<uint64_t> WentOnAbove;
    /// Whether `nonce` holds what a run that went on after the account's count made anew, of which
    /// nothing failed: that run stands as one that was only interrupted.
    bool Stands(uint64_t nonce) const {
      return WentOnAbove && nonce > *WentOnAbove && (!LastFailed || *LastFailed <= *WentOnAbove);
    }
  };
  using EarlierRuns = std::map<std::string, EarlierRun, std::less<>>;

  Result<EarlierRuns> RunsOfStagesToFinish(const Context& context,
                                           std::map<uint64_t, NonceStanding>& standings,
                                           const StageRecorded& recorded,
                                           const log::Logger& logger);
  Result<bool> FailedAt(const Context& context, NonceStanding& standing,
                        const log::Logger& logger) const;
  /// Marks what of the stages that `earlier` names is to be ended by a transfer of nothing, and
  /// passes over in `standings` what is never to be published again: gives those versions, for
  /// the record to drop.
  Result<std::set<Hash>> EndWhatIsLeftOpen(std::map<uint64_t, NonceStanding>& standings,
                                           const EarlierRuns& earlier,
                                           const StageRecorded& recorded,
                                           const log::Logger& logger) const;
  /// Marks what is to be published again, or ended, before the stages run: what the finished
  /// stages lack on L1, and the nonces to end by a transfer of nothing.
  Status ToPublishAgain(const Context& context, std::map<uint64_t, NonceStanding>& standings,
                        const StageRecorded& recorded, const log::Logger& logger) const;
  /// Whether what `run` of `stage` made before what failed of it can be kept: nothing that
  /// succeeded at the nonce that failed (another sender's that took it) or after it changed a
  /// contract that it made or changed, as the node's replay of both
  /// tells (`ReadAccountsWritten`). Where the node doesn't replay them, says so, and keeps it only
  /// where nothing that succeeded after made a contract from the account or called one that the
  /// stage made so. Fails where the node gave no answer to a replay: that tells neither.
  Result<bool> IsIntact(const Context& context, std::string_view stage, const EarlierRun& run,
                        const std::map<uint64_t, NonceStanding>& table,
                        const log::Logger& logger) const;
  /// What succeeded of a stage after its first failure, at `Nonce`.
  struct DoneAfter {
    uint64_t Nonce;
    const chain::Transaction* Tx;
    const chain::Receipt* Receipt;
  };
  /// The first of `after` whose transaction changed a contract that `before` made or changed, as
  /// the node's replay tells, and that contract; none.
  Result<std::optional<std::pair<uint64_t, Address>>> ChangedAfter(
      const Context& context, const std::vector<const NonceStanding*>& before,
      std::span<const DoneAfter> after) const;
  /// The contracts that `entries` made, or that their transactions changed as the node's replay
  /// tells, but for the account itself and the deterministic deployer.
  Result<std::set<Address>> MadeOrChangedBy(const Context& context,
                                            const std::vector<const NonceStanding*>& entries) const;
  /// Marks as failed each stage that isn't finished which a run went on after the account's count
  /// from, or after a nonce of which L1 refused what came next before it was signed, as the
  /// record's marks tell.
  void FailWhereMarked(EarlierRuns& runs, const StageRecorded& recorded,
                       const log::Logger& logger) const;
  /// Marks as failed each stage that isn't finished at the first nonce of which the record dropped
  /// every version.
  void FailWhereVoided(EarlierRuns& runs, const StageRecorded& recorded) const;
  /// Has each of `runs` fail at a CREATE2 of it that reverted, and whose contract counted as
  /// deployed by another (`NonceStanding::Landed`), where what L1 shows past the record
  /// (`unrecorded`) holds the account's own CREATE2 that put it there. Where the account used more
  /// nonces past the record than are read, it refuses such a CREATE2 whose contract the node
  /// can't tell the block of (`RefuseAnUntoldLanding`): one put there later failed
  /// (`FailedAt`).
  Status FailWhereALaterRunLanded(const Context& context, EarlierRuns& runs,
                                  std::map<uint64_t, NonceStanding>& standings,
                                  std::span<const NonceStanding> unrecorded,
                                  const log::Logger& logger) const;
  /// Refuses where the node doesn't name the block that created `target`, the contract of
  /// `entry`'s CREATE2 that reverted, for where the nonces past the record weren't all read: a
  /// later run of the account's may have put it there after the revert.
  Status RefuseAnUntoldLanding(const Context& context, const NonceStanding& entry,
                               const Address& target) const;
  /// Has each of `runs` that went on after the account's count fail at what reverted of
  /// `unrecorded`, what L1 shows past the record, that does what a version that the record holds of
  /// its stage does.
  void FailPastTheRecord(EarlierRuns& runs, std::span<const NonceStanding> unrecorded) const;
  /// Marks each CREATE2 of `unrecorded`, what L1 shows past the record, that reverted and whose
  /// contract came on L1 in a later block (`NonceStanding::LandedLater`), as `FailedAt` marks one
  /// that the record holds.
  Status MarkLandedLater(const Context& context, std::span<NonceStanding> unrecorded) const;
  /// The contracts that `run`'s transactions created from the account, as their receipts tell.
  static std::set<Address> CreatedBy(const EarlierRun& run,
                                     const std::map<uint64_t, NonceStanding>& table);
  /// Whether `entry` is done, and made a contract from the account or called one of `created`:
  /// what it did rests on what the stage made before it.
  bool BuildsOnTheStage(const NonceStanding& entry, const std::set<Address>& created) const;
  /// Whether `tx` made a contract from the account or called one of `created`.
  static bool BuildsOn(const chain::Transaction& tx, const std::set<Address>& created);
  /// Whether a transfer of nothing that the record doesn't hold ended `standing`'s nonce: what the
  /// stage signed there never took effect, whoever sent it.
  bool IsCancelled(const NonceStanding& standing) const;
  /// Whether a transfer of nothing ended `standing`'s nonce, or was to.
  bool EndedByTransfer(const NonceStanding& standing) const;
  /// Whether the version that `standing`'s receipt names was mined and succeeded, and is no
  /// transfer of nothing.
  bool IsDone(const NonceStanding& standing) const;
  /// What L1 shows that the account did at the nonces from `end` to `count`, past all that the
  /// record holds, in the blocks after `after` where the node keeps no state of old blocks, as
  /// where an older copy of the state replaced the one that recorded it: none where it is more than
  /// a deployment sends; nothing where the node doesn't give it all.
  Result<std::optional<std::vector<NonceStanding>>> ReadUnrecorded(const Context& context,
                                                                   uint64_t end, uint64_t count,
                                                                   std::optional<uint64_t> after,
                                                                   const log::Logger& logger) const;
  /// A contract that a CREATE2 of the account's with the directory's salt put on L1, and that
  /// transaction.
  struct Salted {
    Address Contract;
    Hash Tx;
    uint64_t Nonce = 0;
  };
  /// The first of `unrecorded` that made a contract with `salt` which is on L1; none.
  Result<std::optional<Salted>> MadeWithSalt(const Context& context,
                                             std::span<const NonceStanding> unrecorded,
                                             const Hash& salt) const;
  /// Records each version that the node mined which the record lacks but which does what one of
  /// its versions does (`NonceStanding::SignedElsewhere`), as a version of its nonce.
  Status RecordSignedElsewhere(const std::map<uint64_t, NonceStanding>& standings,
                               const log::Logger& logger);
  /// Why what the account did past the record can't be told from what the stages make now.
  enum class Untold : uint8_t {
    kNo,        ///< It can: L1 shows something else.
    kNotGiven,  ///< The node gives no transaction or receipt of some of it; a node that keeps
                ///< them can tell.
    kTooMany,   ///< It is more than a rerun reads.
  };
  /// What L1 shows past a record that holds nothing: the account's last transactions, where one
  /// is a CREATE2 with the directory's `salt` whose contract is on L1 (`Made`) or one that
  /// reverted; `Unread` where the node doesn't give them, or where the account used nonces before
  /// them, which a rerun doesn't read.
  struct PastAnEmptyRecord {
    std::vector<NonceStanding> Unrecorded;
    std::optional<Salted> Made;
    Untold Unread = Untold::kNo;
  };
  Result<PastAnEmptyRecord> ReadPastAnEmptyRecord(const Context& context, uint64_t count,
                                                  const Hash& salt,
                                                  const log::Logger& logger) const;
  /// What L1 shows that the account did past all that the record holds (`ReadUnrecorded`), as
  /// `standings` holds it; before a record that holds nothing, only where the account used `salt`
  /// (`ReadPastAnEmptyRecord`), and what it made of it on L1 is kept (`salted_`).
  Result<std::vector<NonceStanding>> ReadPastTheRecord(
      const Context& context, const std::map<uint64_t, NonceStanding>& standings, uint64_t count,
      const Hash& salt, const log::Logger& logger);
  /// Whether the stage that runs now took up something of what L1 shows that the account did past
  /// all that the record holds.
  bool WentPastTheRecord() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// `Meet` past what the record holds of a stage: what L1 shows after the record, in order from
  /// where the stages took it up to, the first that is the same; before a record that holds
  /// nothing, for the stages' first transaction, a refusal where nothing is (`Place::kRefused`).
  /// Beyond that order where it shows a later run (`LaterRunShows`).
  Place MeetUnrecorded(std::string_view stage, const Progress& progress,
                       const txmgr::TxCandidate& made) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// `Meet` for a transaction that meets nothing more of the record's run of its stage, which
  /// failed, at `in_order` in that run's order: what L1 shows past the record, else after the
  /// account's count; where `remakes`, it is what failed there, made again (`Place::Remakes`).
  Place PastTheFailure(std::string_view stage, const Progress& progress,
                       const txmgr::TxCandidate& made, size_t in_order, bool remakes) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// The contracts that `run` created from the account and no record of this one took up: the
  /// stage makes them anew, and what went to them went to what it doesn't keep.
  std::set<Address> UnkeptOf(const EarlierRun& run) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Where `made`, a transaction of `stage` that meets the next of its record's run, or what of
  /// that run it takes up out of order, meets what L1 shows past the record instead, where the plan
  /// chose that (`StartOf`, its candidates the record's first, or last once the stage took up what
  /// L1 shows past the record); nothing otherwise.
  std::optional<Place> LaterRunOf(std::string_view stage, const Progress& progress,
                                  const txmgr::TxCandidate& made) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// The nonce of what `run` made and L1 shows done that `made`, which meets nothing in their
  /// order, takes up wherever it stands: what a later run made anew after the account's count, or
  /// a payment or a call to a contract that isn't one of `unkept`.
  std::optional<uint64_t> DoneOutOfOrder(const EarlierRun& run, const std::set<Address>& unkept,
                                         const txmgr::TxCandidate& made) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Whether `made` is the same as something of `run` that no record of this one took up.
  bool MeetsAnyLeft(const EarlierRun& run, const txmgr::TxCandidate& made) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Which of `candidates` places the `at`-th transaction of `stage` meets, as `Start` has it:
  /// the `preferred` until the plan chooses another.
  size_t StartOf(std::string_view stage, size_t at, size_t candidates, size_t preferred = 0) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Which of the places `same` (`SameUnrecorded`) a transaction meets first: before a record that
  /// holds nothing, where nothing of what L1 shows there was taken up yet (`progress`), the last
  /// before the first of it that used the directory's salt; else the first.
  size_t FirstTried(const Progress& progress, std::span<const size_t> same) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// The places in what L1 shows past the record, from where `progress` took it up to, whose
  /// transaction is the same as `made`: only the next, unless it shows a later run; never what ran
  /// on a failure of `stage` (`RanOnTheFailure`).
  std::vector<size_t> SameUnrecorded(std::string_view stage, const Progress& progress,
                                     const txmgr::TxCandidate& made) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Whether the `index`-th of what L1 shows past the record, the same as what the scripts make
  /// now, is a creation of `stage`'s own, or a call to one, that a failed run of it made after its
  /// failure: mined with it or before, or after something of the stage that reverted and wasn't
  /// made again since.
  bool RanOnTheFailure(std::string_view stage, const Progress& progress, size_t index) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// What failed of `run`, the record's run of a stage, and of what the stage passed past the
  /// record as `progress` has it, before the `index`-th of what L1 shows there.
  std::vector<const NonceStanding*> FailuresBefore(const EarlierRun* run, const Progress& progress,
                                                   size_t index) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Whether a later run of the stage began after `reverted`, the last of `failures`, up to the
  /// `index`-th of what L1 shows past the record: something done there does the same as one of
  /// `failures`, or as what the stage did before the first of them.
  bool MadeAgainSince(const EarlierRun* run, const Progress& progress, size_t index,
                      std::span<const NonceStanding* const> failures, uint64_t reverted) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// What the node's replay tells that each of the account's transactions past the record changed
  /// (`ReadAccountsWritten`), of those that succeeded after something of the account's that
  /// failed, where any did, and made a contract from the account or called one that it made.
  /// What the node's replay of one of the account's transactions past the record told.
  struct Replayed {
    /// What it changed (`ReadAccountsWritten`); none where the node doesn't replay.
    std::optional<std::set<Address>> Written;
    /// Fails where the node gave no answer to the replay: that tells neither.
    Status Unanswered;
  };
  std::map<uint64_t, Replayed> ReadWritesPastTheRecord(
      const Context& context, const EarlierRuns& earlier,
      const std::map<uint64_t, NonceStanding>& standings, std::span<const NonceStanding> unrecorded,
      const log::Logger& logger) const;
  /// Has `stage` make anew what it made before its first failure where the `index`-th of what L1
  /// shows past the record, which its scripts make the same as now while it ran on a failure
  /// (`RanOnTheFailure`), is what the failed run made there, and changed a contract that the stage
  /// made or called before it, as `IsIntact` has it within the record: where the node doesn't
  /// replay, where it called a contract that the stage made.
  void JudgeKept(std::string_view stage, const Progress& progress, size_t index) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// The place in what L1 shows past the record of the next that the stage meets in its order, as
  /// `progress` took it up to, where that took the stage's place (`Place::TakenAt`): the stage's
  /// scripts make something else there, and it is a payment, a cancel or a call to a contract that
  /// the account didn't make, while what L1 shows there is of a run of this directory.
  std::optional<size_t> TakerOfThePlace(std::string_view stage, const Progress& progress) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Whether what L1 shows past the record, from where `progress` took it up to, holds what a
  /// failed run of `stage` made after the stage's own failure (`RanOnTheFailure`): what the stage
  /// makes anew goes in its place, and what follows may be what that run went on making.
  bool GoesOnPastTheFailure(std::string_view stage, const Progress& progress) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Whether the `index`-th of what L1 shows past the record is what a failed run of `stage` left
  /// there: what reverted, what ran on a failure (`RanOnTheFailure`), or what the stage doesn't
  /// keep (`IsUnkept`).
  bool IsLeftBehind(std::string_view stage, const Progress& progress, size_t index) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Whether the `index`-th of what L1 shows past the record is what `stage` made before a failure
  /// past which it isn't kept (`JudgeKept`), a creation of its own or a call to one.
  bool IsUnkept(std::string_view stage, size_t index) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// The record's run of `stage`, if it holds one.
  const EarlierRun* RunOf(std::string_view stage) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// The contracts that the record's `run` of a stage created, and those that what L1 shows past
  /// the record created before its `index`-th.
  std::set<Address> CreatedBefore(const EarlierRun* run, size_t index) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// The version of the first of `failures` that nothing done after it, before nonce `before`, does
  /// the same as: what a later run makes again first.
  const chain::Transaction* FirstOpen(std::span<const NonceStanding* const> failures,
                                      uint64_t before) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Where the first of `failures` of a stage are CREATE2s whose contracts came on L1 since
  /// (`NonceStanding::LandedLater`), what a later run makes again first, before nonce `before`, as
  /// it makes those no more: what `run`, the record's run of the stage, and what L1 shows past the
  /// record before its `index`-th, did after them, and the next failure that nothing made again.
  std::vector<const chain::Transaction*> MadeFirstPastTheLanded(
      const EarlierRun* run, const Progress& progress, size_t index,
      std::span<const NonceStanding* const> failures, uint64_t before) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Whether the `index`-th of what L1 shows past the record was mined with the first failure of
  /// `run`, the record's run of a stage, or before it; where the record holds none, with the first
  /// of what `progress` passed past the record that reverted or took the stage's place.
  bool MinedWithTheFailure(const EarlierRun* run, const Progress& progress, size_t index) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Whether `made` does what L1 reverted at `standing`'s nonce, or what a version of ours did
  /// there while another transaction took the nonce or a cancel ended it, as a run of the stage
  /// makes again what failed.
  bool Remakes(const NonceStanding& standing, const txmgr::TxCandidate& made) const;
  /// The refusal of an older copy of the state, which `lacks` what L1 shows.
  static Status OlderCopy(std::string_view lacks, Untold untold = Untold::kNo);
  /// Whether `tx`, of the record, made the CREATE2 contract at `target`, or may still: a version of
  /// its nonce that the node mined or may mine, or the version that a stage went on without.
  bool MakesOnL1(const RecordedTransaction& tx, const Address& target) const;
  /// Whether what L1 shows past the record holds what a run of this directory made (`later_run_`).
  bool ShowsALaterRun() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// The same, or the stages took up some of it: what is met beyond its order.
  bool LaterRunShows() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// The first done CREATE2 with the directory's salt in what L1 shows past the record, from where
  /// `progress` took it up to, that nothing took up.
  std::optional<Salted> SaltedAhead(const Progress& progress) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  /// Whether `standing` is done, and a call to a contract that isn't one of `unkept`.
  bool IsPooled(const NonceStanding& standing, const std::set<Address>& unkept) const;
  /// How a transaction of a stage's scripts meets what an earlier run of it made at one nonce.
  enum class Meeting : uint8_t { kSame, kLanded, kOther };
  Meeting MeetAt(const NonceStanding& standing, const txmgr::TxCandidate& made) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  const std::shared_ptr<eth::Client> node_;
  const Address from_;
  std::shared_ptr<const script::Catalog> bundle_ = std::make_shared<const script::Catalog>();
  deployer::Ledger ledger_;
  txmgr::InFlight in_flight_;

  mutable Mutex mutex_;
  std::string stage_ ABSL_GUARDED_BY(mutex_);
  /// The table: every nonce that the record holds, and those past it that L1 shows the account
  /// used, with what the run does with each. The reconciliation gives it, the manager's reports
  /// change its entries, and every question about a nonce reads it.
  std::map<uint64_t, NonceStanding> standings_ ABSL_GUARDED_BY(mutex_);
  /// Whether what is to be published again or ended is still to be handed out (`TakeToSettle`).
  bool settling_ ABSL_GUARDED_BY(mutex_) = false;
  EarlierRuns earlier_ ABSL_GUARDED_BY(mutex_);
  /// The nonces past all that the record holds that L1 shows the account used, in order.
  std::vector<uint64_t> unrecorded_ ABSL_GUARDED_BY(mutex_);
  /// What the directory's salt made, where the record holds nothing: where the stages' first
  /// transaction meets `unrecorded_` is then to be found.
  std::optional<Salted> salted_ ABSL_GUARDED_BY(mutex_);
  /// Whether what L1 shows past the record holds what a run of this directory made: a CREATE2
  /// with its salt (before a record that holds nothing, the one that told it, `salted_`), a
  /// creation that the record holds made again, or a call to a contract that the record's
  /// transactions made. Without it, what the key sent there is met only in order, and not after a
  /// difference.
  bool later_run_ ABSL_GUARDED_BY(mutex_) = false;
  /// Where the stages may begin past the record, as their rehearsals found it.
  mutable std::vector<Start> starts_ ABSL_GUARDED_BY(mutex_);
  /// What the account's transactions past the record changed (`ReadWritesPastTheRecord`).
  std::map<uint64_t, Replayed> writes_past_ ABSL_GUARDED_BY(mutex_);
  /// Fails where a rehearsal needed the replay of a transaction past the record to judge what a
  /// stage keeps (`JudgeKept`), and the node gave no answer to it.
  mutable Status unjudged_ ABSL_GUARDED_BY(mutex_);
  /// The stages that make anew what they made before a failure, by the nonce of that failure, as
  /// rehearsals judged it (`JudgeKept`).
  mutable std::map<std::string, uint64_t, std::less<>> unkept_ ABSL_GUARDED_BY(mutex_);
  /// Whether the account used nonces past all that the record holds that weren't read, and why.
  bool unread_past_ ABSL_GUARDED_BY(mutex_) = false;
  Untold untold_past_ ABSL_GUARDED_BY(mutex_) = Untold::kNo;
  std::optional<uint64_t> unread_from_ ABSL_GUARDED_BY(mutex_);  ///< `UnreadFrom`.
  /// One past the last nonce that the record holds or tells of, the first of what the account did
  /// past it (`ReadPastTheRecord`).
  uint64_t past_from_ ABSL_GUARDED_BY(mutex_) = 0;
  Hash salt_ ABSL_GUARDED_BY(mutex_);               ///< The directory's salt.
  uint64_t mined_end_ ABSL_GUARDED_BY(mutex_) = 0;  ///< One past the highest nonce known mined.
  BigInt mined_up_to_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::deployer
