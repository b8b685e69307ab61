#include "deployer/broadcaster/keyed.h"

#include <map>

#include "base/failures.h"
#include "base/mutex.h"
#include "deployer/broadcaster/account.h"
#include "deployer/broadcaster/candidate.h"
#include "deployer/broadcaster/gas.h"
#include "deployer/broadcaster/keyed_rehearsal.h"
#include "deployer/broadcaster/tx_gas_cap.h"
#include "deployer/l1_reader.h"
#include "net/txmgr/fees.h"
#include "net/txmgr/manager.h"

namespace cv::deployer {
namespace {

using namespace std::chrono_literals;
using script::BroadcastType;

txmgr::Config ManagerConfig(const KeyedBroadcasterOpts& options,
                            const std::shared_ptr<Account>& account) {
  return {
      .Backend = options.Client,
      // The limit is five times what the market asks at the bump or what the transaction was
      // first priced at, whichever is higher. A tip at our 100 gwei ceiling thus still rises by
      // the least step when the node's suggestion falls back while it waits.
      .Fees = {.ResubmissionTimeout = 48s,
               .FeeLimitMultiplier = 5,
               .FeeLimitThreshold = 100,
               .MinBaseFee = kGwei,
               .MinTipCap = kGwei},
      .ChainID = options.ChainID,
      .TxSendTimeout = 5min,
      .TxNotInMempoolTimeout = 1min,
      .NetworkTimeout = kSendRequestDeadline,
      .ReceiptQueryInterval = 1s,
      .NumConfirmations = 1,
      .SafeAbortNonceTooLowCount = 3,
      .Signer = options.Signer,
      .From = options.From,
      .GasPriceEstimatorFn = DeployerGasPriceEstimator,
      .Account = account,
      .InChain =
          [client = options.Client](const Context& context, const chain::Receipt& receipt) {
            return InNodesChain(context, *client, receipt);
          },
  };
}

/// Whether a mined transaction did what the script saw it do.
Status CheckReceipt(const script::Broadcast& record, const chain::Receipt& receipt) {
  if (receipt.Status != chain::ReceiptStatusSuccessful) {
    return Errorf("transaction failed: {}", receipt.TxHash);
  }
  if (record.Type == BroadcastType::kCreate && receipt.ContractAddress != record.To) {
    return Errorf("transaction {} created a contract at {}, but the script expects it at {}",
                  receipt.TxHash, receipt.ContractAddress, record.To);
  }
  return {};
}

/// The failures among `results`, counted and listed.
Status FailuresOf(std::span<const BroadcastResult> results) {
  Failures failures;
  for (const BroadcastResult& result : results) {
    failures.Note(result.Err);
  }
  return failures.All(JoinForm::kCounted);
}

/// A record handed to the manager, and the nonce that its transaction got if it was signed.
struct Reply {
  std::shared_future<txmgr::SendResponse> Response;
  std::optional<uint64_t> Nonce;
};

bool HasFailed(const Reply& reply) {
  return reply.Response.wait_for(0s) == std::future_status::ready && !reply.Response.get().Receipt;
}

/// A reply that is there already: that of a transaction that the node mined.
Reply MinedReply(const NonceStanding& standing) {
  std::promise<txmgr::SendResponse> promise;
  std::vector<Hash> versions;
  versions.reserve(standing.Versions.size());
  for (const chain::Transaction& version : standing.Versions) {
    versions.push_back(txmgr::HashOf(version));
  }
  promise.set_value(
      {.Receipt = *standing.Receipt, .Nonce = standing.Nonce, .Versions = std::move(versions)});
  return {.Response = promise.get_future().share(), .Nonce = standing.Nonce};
}

/// A gas limit given out for a record, and what the node measured that it needs, if it did.
struct Quote {
  uint64_t Limit = 0;
  std::optional<uint64_t> Measured;
};

/// What a record is sent as: a new transaction, or a recorded one with more gas; neither for one
/// that is taken up as it was signed.
struct Priced {
  std::optional<txmgr::TxCandidate> Fresh;
  std::optional<uint64_t> Gas;
};

class KeyedBroadcaster final : public Broadcaster, private KeyedView {
 public:
  KeyedBroadcaster(const KeyedBroadcasterOpts& options, std::shared_ptr<deployer::Account> account,
                   std::unique_ptr<txmgr::TxManager> manager)
      : logger_(options.Logger),
        chain_id_(options.ChainID),
        client_(options.Client),
        from_(options.From),
        account_(std::move(account)),
        manager_(std::move(manager)),
        cursor_{options.FirstNonce, options.FirstNonce} {}

  bool Hook(script::Broadcast broadcast) override {
    const MutexLock lock(queue_mutex_);
    queue_.push_back({.Record = std::move(broadcast), .Nonce = cursor_.Position++});
    return true;
  }

  deployer::Ledger* Record() override { return &Ledger(); }

  Status Reconcile(const Context& context, const StageRecorded& recorded) override {
    const uint64_t count = CV_TRY(account_->Count(context));
    auto* node = dynamic_cast<eth::Client*>(client_.get());
    if (node == nullptr) {
      return Errorf("the L1 client can't look up transactions");
    }
    std::map<uint64_t, NonceStanding> standings = CV_TRY(Ledger().Reconcile(
        context, *node, from_, count, recorded, [&] { return account_->Count(context); }));
    std::vector<uint64_t> unread;
    for (const auto& [nonce, standing] : standings) {
      if (standing.Standing == NonceStanding::kMined && !standing.Receipt) {
        unread.push_back(nonce);
      }
    }
    if (!unread.empty()) {
      logger_.Info(
          "the node gives no receipt of transactions of finished stages that the account's count "
          "has passed, as a node that keeps no receipts of old transactions does: they stand as "
          "mined",
          "account", from_.Hex(), "nonces", fmt::format("{}", fmt::join(unread, ",")));
    }
    // Nonces past all that the record holds went to transactions that it doesn't know: another
    // sender's, or those of runs of this directory whose state.json was replaced by an older copy.
    // What begins next begins after them.
    if (const uint64_t end = Ledger().End(); end > 0 && count > end) {
      logger_.Warn(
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
    account_->Reconciled(std::move(standings), std::move(settle));
    std::set<uint64_t> passed_over;
    for (const RecordedTransaction& tx : Ledger().All()) {
      if (!account_->StandingAt(tx.Nonce)) {
        passed_over.insert(tx.Nonce);
      }
    }
    const MutexLock lock(queue_mutex_);
    cursor_.Next = std::max(cursor_.Next, next);
    cursor_.Position = cursor_.Next;
    cursor_.PassedOver = std::move(passed_over);
    return {};
  }

  Status Settle(const Context& context) override {
    return SettleNonces(context, account_->TakeToSettle());
  }

  Result<std::unique_ptr<Rehearsal>> Rehearse(const Context& /*context*/) override {
    NonceCursor cursor;
    {
      const MutexLock lock(queue_mutex_);
      cursor = cursor_;
    }
    return NewKeyedRehearsal(*this, std::move(cursor), account_->ToSettle());
  }

  void Follow(const std::vector<PlannedTx>& plan) override {
    std::map<uint64_t, PlannedTx> by_nonce;
    for (const PlannedTx& planned : plan) {
      by_nonce.insert_or_assign(planned.Nonce, planned);
    }
    plan_ = std::move(by_nonce);
  }

  std::optional<uint64_t> BeginStage(std::string_view stage) override {
    account_->SetStage(stage);
    const MutexLock lock(queue_mutex_);
    return cursor_.Begin(Ledger(), stage);
  }

  bool IsRecordedNext(const script::Broadcast& broadcast, uint64_t ahead) const override {
    uint64_t nonce = 0;
    {
      const MutexLock lock(queue_mutex_);
      nonce = cursor_.Position + ahead;
    }
    return IsRecordedAt(broadcast, nonce);
  }

  BroadcastReport Broadcast(const Context& context, const StageChecks& checks) override {
    const std::vector<Queued> queued = TakeQueue();
    const Result<std::vector<Reply>> replies = Submit(context, queued);
    if (!replies) {
      return {.Err = replies.error()};
    }

    BroadcastReport report;
    for (size_t i = 0; i < queued.size(); ++i) {
      const script::Broadcast& record = queued[i].Record;
      const Reply* reply = i < replies->size() ? &(*replies)[i] : nullptr;
      const log::Logger logger = logger_.With("id", record.ID(), "completed", i + 1, "total",
                                              queued.size(), "nonce", queued[i].Nonce);
      const Result<chain::Receipt> receipt =
          reply != nullptr ? reply->Response.get().Receipt : ErrNotSent;
      report.Results.push_back(Judge(record, receipt, logger));
    }

    // A stage that fails is not recorded, whatever its receipts tell: they are read again only for
    // one that may be, and not once the run was interrupted.
    const Status failed = FailuresOf(report.Results);
    if (failed && context.Cause()) {
      Reread(checks, report.Results);
    }
    // What failed once the context ended failed for the reason it ended, which is told once.
    report.Err = failed ? FailuresOf(report.Results) : failed;
    if (!report.Err && !context.Cause()) {
      report.Err = context.Cause();
    }
    return report;
  }

  BigInt MinedUpTo() const override { return account_->MinedUpTo(); }

  Result<uint64_t> GasLimitOf(const Context& context, const script::Broadcast& broadcast,
                              std::optional<uint64_t> measured) override {
    const chain::Header latest = CV_TRY(client_->HeaderByNumber(ForRequest(context), eth::kLatest),
                                        "failed to get latest block");
    const GasCeiling ceiling = CV_TRY(CeilingAt(context, latest));
    uint64_t limit = CV_TRY(GasLimitWithin(broadcast, ceiling, measured));
    uint64_t nonce = 0;
    {
      const MutexLock lock(queue_mutex_);
      nonce = cursor_.Position;
    }
    // A transaction of the plan gets at least the plan's gas. What else would be sent fails when
    // the stage broadcasts, unless it is recorded already.
    txmgr::TxCandidate candidate = CandidateFor(broadcast, limit);
    if (plan_ && FollowPlan(nonce, ceiling, candidate)) {
      limit = candidate.GasLimit;
    }
    quoted_[broadcast.ID()] = {.Limit = limit, .Measured = measured};
    return limit;
  }

 private:
  deployer::Account& Account() const override { return *account_; }

  deployer::Ledger& Ledger() const { return account_->Ledger(); }

  eth::Backend& Node() const override { return *client_; }

  Result<txmgr::GasPrices> SuggestGasPriceCaps(const Context& context) override {
    return manager_->SuggestGasPriceCaps(context);
  }

  /// Whether `broadcast` is the transaction that the record holds at `nonce`.
  bool IsRecordedAt(const script::Broadcast& broadcast, uint64_t nonce) const override {
    const std::vector<chain::Transaction> versions = account_->RecordedAt(nonce);
    return !versions.empty() && !Difference(CandidateFor(broadcast, 0), versions.back());
  }

  /// Fails unless the plan holds `candidate` at `nonce`, for the stage that runs; gives it the
  /// plan's gas where the plan gives more, as long as the node takes that much.
  Status FollowPlan(uint64_t nonce, const GasCeiling& ceiling, txmgr::TxCandidate& candidate) {
    const std::string stage = account_->Stage();
    const auto planned = plan_->find(nonce);
    if (planned == plan_->end() || planned->second.Stage != stage) {
      return Errorf(
          "stage {} would send a transaction at nonce {} that is not in the plan that the run "
          "showed, so nothing of the stage was sent: L1 changed since the plan was made",
          stage, nonce);
    }
    if (const std::optional<std::string> difference = Difference(candidate, planned->second)) {
      return Errorf(
          "stage {} would send a transaction at nonce {} that differs from the plan that the run "
          "showed, so nothing of the stage was sent: {}. L1 changed since the plan was made",
          stage, nonce, *difference);
    }
    if (candidate.GasLimit < planned->second.GasLimit) {
      if (planned->second.GasLimit > ceiling.Most()) {
        return Errorf(
            "the plan gives the transaction of stage {} at nonce {} {} gas, but the node now "
            "takes at most {} for one, so nothing of the stage was sent",
            stage, nonce, planned->second.GasLimit, ceiling.Most());
      }
      candidate.GasLimit = planned->second.GasLimit;
    }
    return {};
  }

  /// Publishes again what the recorded stages lack on L1, in the order of their nonces, and waits
  /// until all is mined.
  Status SettleNonces(const Context& context, std::span<const NonceStanding> settle) {
    if (settle.empty()) {
      return {};
    }
    logger_.Info("sending again what the record's finished stages lack on L1", "count",
                 settle.size());
    std::vector<std::shared_future<txmgr::SendResponse>> responses;
    for (const NonceStanding& standing : settle) {
      responses.push_back(manager_->ResumeAsync(context, standing.Versions).Response.share());
    }
    Failures failures;
    for (size_t i = 0; i < settle.size(); ++i) {
      const Result<chain::Receipt>& receipt = responses[i].get().Receipt;
      const NonceStanding& standing = settle[i];
      if (!receipt) {
        failures.Note(receipt.error().Wrap(
            fmt::format("failed to bring nonce {} of stage {} onto L1", standing.Nonce,
                        standing.Stage.empty() ? "unknown" : standing.Stage)));
      } else if (receipt->Status != chain::ReceiptStatusSuccessful) {
        failures.Note(
            Errorf("transaction {} at nonce {} reverted", receipt->TxHash, standing.Nonce));
      } else {
        account_->Settled(standing, *receipt);
      }
    }
    return failures.All(JoinForm::kCounted);
  }

 private:
  /// What the node takes for one transaction now. Whether it caps transactions of its own is asked
  /// once, before the first transaction, since that is a rule of the node rather than of a block.
  Result<GasCeiling> CeilingAt(const Context& context, const chain::Header& latest) override {
    if (!tx_gas_cap_) {
      const TxGasCap found = CV_TRY(ProbeTxGasCap(context, *client_, chain_id_, latest));
      LogTxGasCap(found);
      tx_gas_cap_ = found.Cap;
    }
    return GasCeiling{.Block = latest.GasLimit, .TxCap = *tx_gas_cap_};
  }

  /// Says what the node takes for one transaction, where it was asked.
  void LogTxGasCap(const TxGasCap& found) const {
    if (found.LearnedBy == TxGasCap::Basis::kBlock) {
      return;
    }
    const std::string_view from = found.LearnedBy == TxGasCap::Basis::kAnswers ? "answers" : "fork";
    if (found.Cap) {
      logger_.Info("the node caps the gas of one transaction", "cap", *found.Cap, "from", from);
    } else {
      logger_.Info("the node doesn't cap the gas of one transaction", "from", from);
    }
  }

  /// The limit of `record`: that which was quoted for it, if the node still takes so much.
  Result<uint64_t> GasLimitFor(const script::Broadcast& record, const GasCeiling& ceiling) {
    const auto quote = quoted_.find(record.ID());
    if (quote != quoted_.end()) {
      const uint64_t limit = quote->second.Limit;
      quoted_.erase(quote);
      if (limit <= ceiling.Most()) {
        return limit;
      }
    }
    return GasLimitWithin(record, ceiling);
  }

  /// The least gas that `record` goes through with: what the script used, or what the node
  /// measured when it was quoted.
  Result<uint64_t> NeedOf(const script::Broadcast& record) const {
    const auto quote = quoted_.find(record.ID());
    return GasNeed(record.Input, record.GasUsed, record.Type != BroadcastType::kCall,
                   quote != quoted_.end() ? quote->second.Measured : std::nullopt);
  }

  /// Fails unless every record meets the transaction that the record holds at its nonce, if any,
  /// and the rest can take theirs: the node's count must not have passed the first of them, and
  /// every nonce below it must be ours, recorded or, in a rehearsal, `planned` before.
  Status CheckNonces(const Context& context, std::span<const Queued> queued,
                     std::span<const PlannedTx> planned) override {
    return CheckNonces(context, queued, planned, [&] { return account_->Count(context); });
  }

  /// The same, with the account's count that `count_now` gives, if it is needed.
  Status CheckNonces(const Context& context, std::span<const Queued> queued,
                     std::span<const PlannedTx> planned,
                     const std::function<Result<uint64_t>()>& count_now) {
    const Queued* first_new = nullptr;
    for (const Queued& item : queued) {
      const std::vector<chain::Transaction> versions = account_->RecordedAt(item.Nonce);
      if (versions.empty()) {
        first_new = first_new != nullptr ? first_new : &item;
        continue;
      }
      if (const std::optional<std::string> difference =
              Difference(CandidateFor(item.Record, 0), versions.back())) {
        return Errorf(
            "transaction {} differs from transaction {} that an earlier run signed for the stage "
            "at nonce {}: {}. The intent or the bundle changed since; restore them to finish the "
            "stage, so nothing was sent",
            item.Record.ID(), txmgr::HashOf(versions.back()), item.Nonce, *difference);
      }
    }
    if (first_new == nullptr) {
      return {};
    }

    const uint64_t count = CV_TRY(count_now());
    if (count > first_new->Nonce) {
      std::optional<Hash> other;
      if (auto* node = dynamic_cast<eth::Client*>(client_.get())) {
        other = MinedAtNonce(context, *node, from_, first_new->Nonce);
      }
      // A stage that an earlier run began can't move to other nonces: its scripts made their
      // recorded transactions from the nonce it began at, and would make them so again.
      const bool begun = first_new != queued.data();
      return Errorf(
          "nonce {} of {} was taken by {} that is not this one, so nothing was sent: another "
          "sender of the same key used it; {}",
          first_new->Nonce, from_,
          other ? fmt::format("transaction {}", *other) : std::string("a transaction"),
          begun ? "the stage, which an earlier run began at an earlier nonce, can't go on at "
                  "others, so deploy it from a new work directory"
                : "run apply again");
    }
    std::vector<uint64_t> missing;
    for (uint64_t nonce = count; nonce < first_new->Nonce; ++nonce) {
      if (account_->RecordedAt(nonce).empty() &&
          std::ranges::find(planned, nonce, &PlannedTx::Nonce) == planned.end()) {
        missing.push_back(nonce);
      }
    }
    if (!missing.empty()) {
      return Errorf(
          "the transactions of the stage take nonces from {}, but the count of {} on L1 is {} and "
          "the record holds nothing at {}, so nothing was sent",
          first_new->Nonce, from_, count, txmgr::NamedNonces(missing));
    }
    return {};
  }

  /// Publishes again, and awaits, what the record holds below `first` but the node's chain lost
  /// since the run began, as to a reorganisation: a stage's transactions would wait behind it.
  /// Nonces that the record lacks are `CheckNonces`' to refuse. `count` is the account's.
  Status RestoreBelow(const Context& context, uint64_t first, uint64_t count) {
    std::vector<NonceStanding> lost;
    for (uint64_t nonce = count; nonce < first; ++nonce) {
      std::vector<chain::Transaction> versions = account_->RecordedAt(nonce);
      if (versions.empty()) {
        continue;
      }
      const std::vector<RecordedTransaction> recorded = Ledger().At(nonce);
      lost.push_back({.Nonce = nonce,
                      .Stage = recorded.empty() ? std::string() : recorded.front().Stage,
                      .Versions = std::move(versions)});
    }
    return SettleNonces(context, lost);
  }

  /// Hands the records to the manager. Gives a reply for each, up to where it had to stop.
  Result<std::vector<Reply>> Submit(const Context& context, std::span<const Queued> queued) {
    std::vector<Reply> replies;
    if (queued.empty()) {
      return replies;
    }
    const uint64_t count = CV_TRY(account_->Count(context));
    CV_TRY(CheckNonces(context, queued, {}, [count] { return Result<uint64_t>(count); }));
    CV_TRY(RestoreBelow(context, queued.front().Nonce, count));
    const chain::Header latest = CV_TRY(client_->HeaderByNumber(ForRequest(context), eth::kLatest),
                                        "failed to get latest block");

    // All are priced before the first is sent, so that a stage sends nothing that can't all go.
    const GasCeiling ceiling = CV_TRY(CeilingAt(context, latest));
    std::vector<Priced> priced;
    for (const Queued& item : queued) {
      const std::vector<chain::Transaction> recorded = account_->RecordedAt(item.Nonce);
      Priced& price = priced.emplace_back();
      if (recorded.empty()) {
        txmgr::TxCandidate candidate =
            CandidateFor(item.Record, CV_TRY(GasLimitFor(item.Record, ceiling)));
        candidate.Nonce = item.Nonce;
        if (plan_) {
          CV_TRY(FollowPlan(item.Nonce, ceiling, candidate));
        }
        price.Fresh = std::move(candidate);
      } else if (!account_->MinedAt(item.Nonce) &&
                 recorded.back().Gas() < CV_TRY(NeedOf(item.Record))) {
        // An earlier run signed it with less gas than it uses, as one whose estimate ran against
        // a contract that wasn't there yet: mined, it would fail.
        price.Gas = CV_TRY(GasLimitFor(item.Record, ceiling));
      }
    }

    // No record may get the nonce of a failed one: it would run without what it builds on. A
    // failure may also come after this check, while the next record is being priced.
    for (size_t i = 0; i < queued.size() && std::ranges::none_of(replies, HasFailed); ++i) {
      const uint64_t nonce = queued[i].Nonce;
      const std::string id = queued[i].Record.ID().Hex();
      if (priced[i].Fresh) {
        txmgr::PendingSend send = manager_->SendAsync(context, *priced[i].Fresh);
        replies.push_back({.Response = send.Response.share(), .Nonce = send.Nonce});
        logger_.Info("transaction broadcasted", "id", id, "nonce", nonce);
        continue;
      }
      if (const std::optional<NonceStanding> mined = account_->MinedAt(nonce)) {
        replies.push_back(MinedReply(*mined));
        logger_.Info("transaction of an earlier run found mined", "id", id, "nonce", nonce, "hash",
                     mined->Receipt->TxHash.Hex());
        continue;
      }
      if (priced[i].Gas) {
        std::vector<chain::Transaction> versions = account_->RecordedAt(nonce);
        logger_.Warn(
            "transaction of an earlier run replaced, since its gas limit is below what it "
            "uses",
            "id", id, "nonce", nonce, "hash", txmgr::HashOf(versions.back()).Hex(), "gasLimit",
            versions.back().Gas(), "newGasLimit", *priced[i].Gas);
        txmgr::PendingSend send =
            manager_->ReplaceAsync(context, std::move(versions), *priced[i].Gas);
        replies.push_back({.Response = send.Response.share(), .Nonce = send.Nonce});
        continue;
      }
      txmgr::PendingSend send = manager_->ResumeAsync(context, account_->RecordedAt(nonce));
      replies.push_back({.Response = send.Response.share(), .Nonce = send.Nonce});
      logger_.Info("transaction of an earlier run taken up", "id", id, "nonce", nonce);
    }
    return replies;
  }

  /// Reads the receipts of what succeeded again, once all are in, within the stage's `checks`,
  /// which an interrupt doesn't end: each must still stand in the node's chain. An answer that
  /// contradicts one is asked again for a while, as it may come from a replica that lags; one that
  /// stays fails its record. A node that can't be read is no verdict, and the receipt stands.
  void Reread(const StageChecks& checks, std::span<BroadcastResult> results) const {
    for (BroadcastResult& result : results) {
      if (!result.Err || !result.Receipt) {
        continue;
      }
      const Result<Status> standing = Standing(checks.Context(), result.TxHash);
      if (!standing) {
        logger_.Warn("failed to read a receipt again", "hash", result.TxHash.Hex(), "err",
                     standing.error());
      } else if (!*standing) {
        logger_.Error("transaction left the chain", "hash", result.TxHash.Hex(), "err",
                      standing->error());
        result.Err = *standing;
      }
    }
  }

  /// Whether `tx` still stands in the node's chain. An answer that it doesn't, or none, is asked
  /// for again, as it may come from a replica that lags.
  Result<Status> Standing(const Context& context, const Hash& tx) const {
    Result<Status> verdict = Status();
    const Status stands = AskAgain<void>(context, [&]() -> Status {
      verdict = Stands(context, tx);
      return verdict ? *verdict : verdict.error();
    });
    if (!stands && !context.Err()) {
      return context.Cause().error();
    }
    return verdict;
  }

  Result<Status> Stands(const Context& context, const Hash& tx) const {
    const std::optional<chain::Receipt> receipt =
        CV_TRY(ReceiptInChain(context, *client_, tx),
               "failed to read the receipt of transaction {} again", tx);
    if (!receipt) {
      return Status(
          Errorf("transaction {} was mined, but is in no block of the node's chain now", tx));
    }
    return Status();
  }

  std::vector<Queued> TakeQueue() {
    const MutexLock lock(queue_mutex_);
    return std::exchange(queue_, {});
  }

  static BroadcastResult Judge(const script::Broadcast& record,
                               const Result<chain::Receipt>& receipt, const log::Logger& logger) {
    if (!receipt) {
      logger.Error("transaction failed", "err", receipt.error());
      return {.Broadcast = record, .Err = receipt.error()};
    }

    const Status verdict = CheckReceipt(record, *receipt);
    if (verdict) {
      logger.Info("transaction confirmed", "hash", receipt->TxHash.Hex(), "creation",
                  receipt->ContractAddress);
    } else {
      logger.Error("transaction failed on chain", "hash", receipt->TxHash.Hex());
    }
    return {.Broadcast = record, .TxHash = receipt->TxHash, .Receipt = *receipt, .Err = verdict};
  }

  const log::Logger logger_;
  const BigInt chain_id_;
  const std::shared_ptr<eth::Backend> client_;
  const Address from_;
  const std::shared_ptr<deployer::Account> account_;
  const std::unique_ptr<txmgr::TxManager> manager_;

  // Used only on the thread that broadcasts.
  std::optional<std::optional<uint64_t>> tx_gas_cap_;  ///< Unknown until first needed.
  std::map<Hash, Quote> quoted_;                       ///< Gas limits given out, by record.
  std::optional<std::map<uint64_t, PlannedTx>> plan_;  ///< What may be sent, by nonce.

  // A host may hook records on another thread than the one that broadcasts them.
  mutable Mutex queue_mutex_;
  std::vector<Queued> queue_ ABSL_GUARDED_BY(queue_mutex_);
  NonceCursor cursor_ ABSL_GUARDED_BY(queue_mutex_);
};

}  // namespace

Result<std::unique_ptr<Broadcaster>> NewKeyedBroadcaster(const KeyedBroadcasterOpts& options) {
  auto account =
      options.Account ? options.Account : std::make_shared<Account>(options.Client, options.From);
  auto manager = CV_TRY(txmgr::SimpleTxManager::FromConfig("transactor", options.Logger,
                                                           std::make_shared<txmgr::NoopTxMetrics>(),
                                                           ManagerConfig(options, account)),
                        "failed to create tx manager");
  return std::make_unique<KeyedBroadcaster>(options, std::move(account), std::move(manager));
}

}  // namespace cv::deployer
