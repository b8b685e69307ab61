#pragma once

#include <map>
#include <set>

#include "base/log/logger.h"
#include "base/mutex.h"
#include "deployer/broadcaster/account.h"
#include "deployer/broadcaster/broadcaster.h"
#include "deployer/signer.h"
#include "net/eth/client.h"
#include "net/txmgr/candidate.h"
#include "net/txmgr/fees.h"

namespace cv::txmgr {
class TxManager;
}

namespace cv::deployer {

inline constexpr FixedError ErrNotSent{"not sent, because an earlier transaction failed"};

struct KeyedBroadcasterOpts {
  log::Logger Logger;
  BigInt ChainID;
  std::shared_ptr<eth::Client> Client;
  SignerFn Signer;
  Address From;
  /// The nonce of the first transaction, until a stage begins: the account's count that the
  /// scripts run from.
  uint64_t FirstNonce = 0;
  /// The account of `From` on `Client`; empty for a new one.
  std::shared_ptr<deployer::Account> Account;
  /// Bounds the reads that tell whether a record landed on L1 already, which run while the
  /// scripts hook their records.
  cv::Context Context = cv::Context();
};

/// The broadcaster of the live strategy, which sends real transactions from the account of a key,
/// each with the nonce that the script host gave its record. All are in flight together, and all
/// are awaited whatever becomes of the others. A transaction fails if it isn't mined, if it
/// reverts, or if it creates a contract elsewhere than it did in the script host.
///
/// A record that meets the transaction that the work directory's record holds at its nonce is that
/// transaction, which is not signed again. A CREATE2 record whose contract is on L1 already is
/// done without a transaction, and takes no nonce; where that can't be told, the next broadcast
/// fails whole and sends nothing.
///
/// Its rehearsal (`Rehearse`) is the same broadcaster in a mode that sends nothing: it runs against
/// the same account, nonces and node, makes the same checks before it would send, and plans what
/// it would send (`Conclude`), which the broadcaster then follows. Records may be hooked from any
/// thread; the rest is called on the thread that runs the stages.
class KeyedBroadcaster final : public Broadcaster {
 public:
  /// Fails where the transaction manager can't be made.
  static Result<std::unique_ptr<KeyedBroadcaster>> New(const KeyedBroadcasterOpts& options);

  ~KeyedBroadcaster() override;

  bool Hook(script::Broadcast broadcast) override;
  BroadcastReport Broadcast(const Context& context, const StageChecks& checks) override;

  /// Starts the stage of that name: gives the nonce that its first transaction will take. A stage
  /// that an earlier run began begins where it began then.
  std::optional<uint64_t> BeginStage(std::string_view stage) override;

  /// Where the stage runs again, what its scripts make is matched in order with what its earlier
  /// runs made (`Account::Meet`): the same, where it stands, is taken up at its nonce; from the
  /// first that failed on L1, or differs in a run that failed, all goes after the account's count.
  std::optional<uint64_t> NonceOf(const script::Broadcast& pending) const override;

  /// The gas limit with which `broadcast` will go to L1 if it is hooked next, given the gas that
  /// the node measured for it if that is known better than by the script host. Fails if the node
  /// would not take its transaction; in a run that follows a plan, gives at least the plan's gas.
  Result<uint64_t> GasLimitOf(const Context& context, const script::Broadcast& broadcast,
                              std::optional<uint64_t> measured) override;

  // The run's start and end.

  /// The account's record of all that it signed for the work directory, which the pipeline opens
  /// with the state's.
  Ledger& Record() const;

  /// The account whose key signs: the one owner of what it did on L1, which a rehearsal shares.
  const deployer::Account& Owner() const;

  /// Before anything is signed: has the node and the record agree. Where L1 contradicts the record
  /// it fails; what the record's recorded stages (by `recorded`) still lack on L1 is to be
  /// published again by `Settle`. What the stage that was interrupted left is taken up when that
  /// stage runs again. `salt` is the directory's, which tells the state.json that `init` wrote,
  /// put back after a run, from a new directory's (`Account::Reconcile`).
  Status Reconcile(const Context& context, const StageRecorded& recorded,
                   const Hash& salt = Hash());

  /// Publishes again, and awaits, what the reconciliation found that the recorded stages lack on
  /// L1. Gives whether the node mined a version that a transfer of nothing was to replace, in its
  /// place: then what the stages do now is no longer what the plan saw, and the record is to be
  /// reconciled and the plan made again.
  Result<bool> Settle(const Context& context);

  /// Records as the stage's what L1 shows that the account did at `nonce` past all that the record
  /// holds, which the stage takes up in place of what it would make; nothing where the record
  /// holds the nonce already.
  Status TakeUp(uint64_t nonce);

  /// The highest block in which a transaction of the record that the run found or saw mined was
  /// mined, or 0: a block before it lacks some of what the directory deployed.
  BigInt MinedUpTo() const;

  /// Tells reverts, and names what the account's transactions create, in the words of `bundle`:
  /// the L1 bundle, before the stages run.
  void KnowBundle(std::shared_ptr<const script::Catalog> bundle);

  // The plan.

  /// The rehearsal: this broadcaster as stages can run against it from now on, with the same
  /// nonces, records and gas limits, but sending nothing. This one is left as it was.
  std::unique_ptr<KeyedBroadcaster> Rehearse(const Context& context) const;

  /// Where the stages may begin in what L1 shows past the record, as rehearsals found it, and
  /// where each begins from now on (`Account::Start`).
  std::vector<Account::Start> Starts() const;
  void StartAt(std::string_view stage, size_t at, size_t chosen);
  /// The stages that make anew what an earlier run made before something that failed, as
  /// rehearsals found it (`Account::Unkept`).
  std::vector<std::string> Unkept() const;
  /// As `Account::Unjudged`.
  Status Unjudged() const;
  /// What the stage's broadcasts so far can't send, as where the record is an older copy than what
  /// L1 shows (`Account::RefusalOfAnOlderCopy`): a script that then fails ran on what may not hold.
  Status Refused() const;

  /// In a rehearsal: whether the run sends something before what is hooked next, the record's
  /// finished stages' transactions that it publishes again or those of the stages before. Until
  /// then, L1 may lack what those build. A broadcaster that sends knows that all before is mined.
  bool SendsFirst() const;

  /// In a rehearsal: what the broadcasts so far would have sent, with what was still to be sent
  /// before them, and what the account has to send it with.
  Result<Rehearsed> Conclude(const Context& context);

  /// From now on sends only what `plan` holds for the stage, at its nonce and to its target with
  /// its value and input, and with no less gas than the plan gives it; fails a broadcast that
  /// would send anything else, and sends nothing of it. Where L1 didn't run the whole plan, each
  /// new transaction that it didn't run is sent only once the account's earlier ones are mined,
  /// and tried on L1 before it is signed: one that would revert or run out of gas fails the stage
  /// there, and nothing after it is sent.
  void Follow(const Rehearsed& plan);

 private:
  enum class Mode { kSend, kRehearse };
  struct Shared;
  struct Reply;
  struct Priced;

  /// A record as it was hooked: with the nonce that it takes, or landed, where its contract is on
  /// L1 already and nothing is sent for it.
  struct Queued {
    script::Broadcast Record;
    uint64_t Nonce = 0;
    bool Landed = false;
    /// The nonce past the record at which L1 reverted what an earlier run made of it, which this
    /// makes again after the account's count: the record takes that up as the stage's failure.
    std::optional<uint64_t> Remade;
    /// The nonce past the record at which a transaction of the account's that is none of the
    /// stage's took the place of what a run of it made there (`Account::Place::TakenAt`): the
    /// record takes that up as what the stage went on without, so that it tells the failure.
    std::optional<uint64_t> TakenAt;
  };

  /// A gas limit given out for a record, and what the node measured that it needs, if it did.
  struct Quote {
    uint64_t Limit = 0;
    std::optional<uint64_t> Measured;
  };

  KeyedBroadcaster(std::shared_ptr<Shared> shared, Mode mode, Context context, log::Logger logger,
                   uint64_t first_nonce);

  /// Where a record goes if it is hooked next: at `Nonce`, or nowhere where its contract is on L1
  /// already. `Takes` the nonce of what of the stage's earlier runs it takes up; `After` where it
  /// goes after the account's count; `InOrder` as `Account::Place` has it.
  struct Placed {
    std::optional<uint64_t> Nonce;
    std::optional<uint64_t> Takes;
    bool After = false;
    bool Refused = false;             ///< As `Account::Place::kRefused`.
    bool Remakes = false;             ///< As `Account::Place::Remakes`,
    std::optional<uint64_t> Remade;   ///< `Account::Place::Remade`
    std::optional<uint64_t> TakenAt;  ///< and `Account::Place::TakenAt`.
    size_t InOrder = 0;
    size_t Unrecorded = 0;
  };
  Placed PlaceOf(const script::Broadcast& record) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(queue_mutex_);
  /// Has the stage's progress stand where `placed` leaves it.
  void Advance(const Placed& placed) ABSL_EXCLUSIVE_LOCKS_REQUIRED(queue_mutex_);

  static Reply MinedReply(const NonceStanding& standing);
  Status RevertVerdict(const Context& context, uint64_t nonce, const chain::Receipt& receipt) const;
  static bool HasFailed(const Reply& reply);

  Result<GasCeiling> Ceiling(const Context& context) const;
  Result<GasCeiling> CeilingOf(const Context& context, const chain::Header& next) const;
  Result<uint64_t> GasLimitFor(const script::Broadcast& record, const GasCeiling& ceiling) const;
  Result<uint64_t> NeedOf(const script::Broadcast& record) const;
  bool IsRecordedAt(const script::Broadcast& broadcast, uint64_t nonce) const;
  Status FollowPlan(uint64_t nonce, const GasCeiling& ceiling, txmgr::TxCandidate& candidate) const;
  bool PlanRaises(const chain::Transaction& last) const;
  Status CheckNonces(const Context& context, std::span<const Queued> queued,
                     const std::function<Result<uint64_t>()>& count_now) const;
  Status SettleNonces(const Context& context, std::span<const NonceStanding> settle);
  Status RestoreBelow(const Context& context, uint64_t first, uint64_t count);
  Result<std::vector<Reply>> Submit(const Context& context, std::span<const Queued> queued);
  Result<std::vector<Priced>> PriceAll(std::span<const Queued> queued,
                                       const GasCeiling& ceiling) const;
  Status BeforeSigning(const Context& context, uint64_t first, const txmgr::FeeCaps& fees);
  Status PriceFresh(const Context& context, uint64_t first, std::span<Priced> priced);
  /// Records, before anything of `queued` is signed, what of L1 past the record it takes up, and
  /// what of it L1 reverted that it makes again after the account's count, as the stage's: a run
  /// stopped between two sends then leaves no nonce below one that it signed which the record
  /// lacks, though the scripts made what L1 holds there. The next run reads the stage as one that
  /// failed where L1 shows it failed, not as one whose later nonces refuse what its scripts make.
  Status RecordTakenUp(std::span<const Queued> queued, std::span<const Priced> priced);
  Status SettleWhatTheStageLeaves(const Context& context);
  std::optional<Reply> TryBeforeSigning(const Context& context, std::span<const Reply> before,
                                        const GasCeiling& ceiling,
                                        txmgr::TxCandidate& candidate) const;
  Rehearsed RestOfPlan(uint64_t nonce, BigInt balance, const std::optional<txmgr::FeeCaps>& fees,
                       std::optional<uint64_t> gas_limit = std::nullopt) const;
  Status FundsFor(const Context& context, uint64_t nonce, const std::optional<txmgr::FeeCaps>& fees,
                  std::optional<uint64_t> gas_limit = std::nullopt) const;
  Error ForWantOfFunds(const Context& context, uint64_t nonce, const Error& refusal) const;
  BroadcastReport Send(const Context& context, const StageChecks& checks,
                       std::span<const Queued> queued);
  Status Plan(const Context& context, std::span<const Queued> queued);
  void Reread(const StageChecks& checks, std::span<BroadcastResult> results) const;

  const std::shared_ptr<Shared> shared_;  ///< What the broadcaster and its rehearsals share.
  const Mode mode_;
  const Context context_;     ///< Bounds the checks made while records are hooked.
  const log::Logger logger_;  ///< Silent in a rehearsal.

  // Used only on the thread that runs the stages.
  /// The stage that this broadcaster runs or rehearses. The account's (`Account::Stage`) is the one
  /// whose transactions are signed and recorded, which only the broadcaster that sends sets: a
  /// rehearsal shares the account, and signs nothing.
  std::string stage_;
  std::map<Hash, Quote> quoted_;                       ///< Gas limits given out, by record.
  std::optional<std::map<uint64_t, PlannedTx>> plan_;  ///< What may be sent, by nonce.
  /// Whether a version that a transfer of nothing was to replace was mined in its place.
  bool kept_replaced_ = false;
  /// Where L1 didn't run the whole plan: the nonces of what it ran, which need no other trial.
  std::optional<std::vector<uint64_t>> ran_on_l1_;
  std::vector<NonceStanding> settle_;  ///< In a rehearsal: what goes out before its stages.
  std::vector<PlannedTx> planned_;     ///< In a rehearsal: what its stages would send.
  std::map<uint64_t, txmgr::FeeCaps> replaced_;  ///< The fees of what is replaced, by nonce.
  /// In a rehearsal: why the node would take what the script host measured of a record at no
  /// gas limit, by nonce; L1 may still take it.
  std::map<uint64_t, Error> unfit_;

  // A host may hook records on another thread than the one that broadcasts them.
  mutable Mutex queue_mutex_;
  std::vector<Queued> queue_ ABSL_GUARDED_BY(queue_mutex_);
  uint64_t position_ ABSL_GUARDED_BY(queue_mutex_) = 0;  ///< The nonce of the next record.
  uint64_t next_ ABSL_GUARDED_BY(queue_mutex_) = 0;      ///< That of a stage's first new one.
  /// The stage's place in the order of what its earlier runs made, and in what L1 shows past the
  /// record; what its records took up is the account's table's (`Account::TakeUp`).
  Account::Progress progress_ ABSL_GUARDED_BY(queue_mutex_);
  /// Whether the stage went on after the account's count, and the nonce that it goes on with there.
  bool went_after_ ABSL_GUARDED_BY(queue_mutex_) = false;
  uint64_t after_ ABSL_GUARDED_BY(queue_mutex_) = 0;
  Status landing_ ABSL_GUARDED_BY(queue_mutex_);  ///< Where a record's landing can't be told.
};

}  // namespace cv::deployer
