#include "deployer/broadcaster/keyed.h"

#include "base/failures.h"
#include "deployer/broadcaster/candidate.h"
#include "deployer/broadcaster/funds.h"
#include "deployer/broadcaster/gas.h"
#include "deployer/broadcaster/keyed_shared.h"
#include "deployer/broadcaster/tx_gas_cap.h"
#include "deployer/create2.h"
#include "deployer/l1_evm.h"
#include "deployer/l1_reader.h"
#include "net/txmgr/craft.h"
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
      .InChain = [client = options.Client](const Context& context, const chain::Receipt& receipt)
          -> Result<bool> { return InNodesChain(context, *client, receipt); },
  };
}

/// Whether a mined transaction did what the script saw it do; `reverted` is the verdict on one
/// that reverted.
Status CheckReceipt(const script::Broadcast& record, const chain::Receipt& receipt,
                    const Status& reverted) {
  if (receipt.Status != chain::ReceiptStatusSuccessful) {
    return reverted;
  }
  if (record.Type == BroadcastType::kCreate && receipt.ContractAddress != record.To) {
    return Errorf("transaction {} created a contract at {}, but the script expects it at {}",
                  receipt.TxHash, receipt.ContractAddress, record.To);
  }
  return {};
}

/// Why a transaction at `nonce` of `from` can't be had, as `holder`, which another sender of the
/// key signed, took the nonce: `sent` tells what of the stage went out, `then` what became of what
/// this directory sent and what to do.
Error NoncesMoved(uint64_t nonce, const Address& from, const std::optional<Hash>& holder,
                  std::string_view sent, std::string_view then) {
  return Errorf(
      "nonce {} of {} was taken by {} that is not this one{}: the account's nonces moved under "
      "this run, as another sender of the same key used it (another work directory's run, say); "
      "{}",
      nonce, from, holder ? fmt::format("transaction {}", *holder) : "a transaction", sent, then);
}

/// The failures among `results`, counted and listed.
Status FailuresOf(std::span<const BroadcastResult> results) {
  Failures failures;
  // Those that weren't sent because of another are counted in one line after it.
  size_t unsent = 0;
  for (const BroadcastResult& result : results) {
    if (!result.Err && result.Err.Is(ErrNotSent)) {
      ++unsent;
    } else {
      failures.Note(result.Err);
    }
  }
  if (unsent > 0) {
    failures.Note(Errorf("{} more not sent, because an earlier transaction failed", unsent));
  }
  return failures.All(JoinForm::kCounted);
}

/// Whether L1 holds the effect of `record` already: a CREATE2 whose target has code in the node's
/// latest block, by answers that agree (see `HoldsCode`). Sending such a record again would only
/// revert. No other kind of record can be judged by looking at L1. Fails for a CREATE2 record whose
/// address does not follow from its salt and init code, and where the node gives no verdict.
Result<bool> HasLanded(const Context& context, const Account& account,
                       const script::Broadcast& record) {
  if (record.Type != BroadcastType::kCreate2) {
    return false;
  }
  // What the code is depends on the chain that ran the constructor, so it is not compared.
  CV_TRY(ExpectCreate2Address(record));
  return account.HoldsCreate2(context, record.To);
}

}  // namespace

bool KeyedBroadcaster::HasFailed(const Reply& reply) {
  return reply.Response.wait_for(0s) == std::future_status::ready && !reply.Response.get().Receipt;
}

/// A reply that is there already: that of a transaction that the node mined.
/// What a record is sent as: a new transaction, or a recorded one with other gas; neither for one
/// that is taken up as it was signed.
struct KeyedBroadcaster::Priced {
  std::optional<txmgr::TxCandidate> Fresh;
  std::optional<uint64_t> Gas;
};

KeyedBroadcaster::Reply KeyedBroadcaster::MinedReply(const NonceStanding& standing) {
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

namespace {

/// Says what the node takes for one transaction, where it was asked.
void LogTxGasCap(const log::Logger& logger, const TxGasCap& found) {
  if (found.LearnedBy == TxGasCap::Basis::kBlock) {
    return;
  }
  const std::string_view from = found.LearnedBy == TxGasCap::Basis::kAnswers ? "answers" : "fork";
  if (found.Cap) {
    logger.Info("the node caps the gas of one transaction", "cap", *found.Cap, "from", from);
  } else {
    logger.Info("the node doesn't cap the gas of one transaction", "from", from);
  }
}

/// Whether the transaction of `receipt` still stands in the node's chain, as the reader judges it
/// (`ReceiptStands`).
Result<Status> Standing(const Context& context, eth::Client& node, const chain::Receipt& receipt) {
  const Hash& tx = receipt.TxHash;
  if (!CV_TRY(ReceiptStands(context, node, receipt),
              "failed to read the receipt of transaction {} again", tx)) {
    return Status(
        Errorf("transaction {} was mined, but is in no block of the node's chain now", tx));
  }
  return Status();
}

BroadcastResult Judge(const script::Broadcast& record, const Result<chain::Receipt>& receipt,
                      const Status& reverted, const log::Logger& logger) {
  if (!receipt) {
    logger.Error("transaction failed", "err", receipt.error());
    return {.Broadcast = record, .Err = receipt.error()};
  }

  const Status verdict = CheckReceipt(record, *receipt, reverted);
  if (verdict) {
    logger.Info("transaction confirmed", "hash", receipt->TxHash.Hex(), "creation",
                receipt->ContractAddress);
  } else {
    logger.Error("transaction failed on chain", "hash", receipt->TxHash.Hex());
  }
  return {.Broadcast = record, .TxHash = receipt->TxHash, .Receipt = *receipt, .Err = verdict};
}

}  // namespace

Result<std::unique_ptr<KeyedBroadcaster>> KeyedBroadcaster::New(
    const KeyedBroadcasterOpts& options) {
  auto shared = std::make_shared<Shared>();
  shared->Logger = options.Logger;
  shared->ChainID = options.ChainID;
  shared->Client = options.Client;
  shared->Account = options.Account
                        ? options.Account
                        : std::make_shared<deployer::Account>(options.Client, options.From);
  shared->Manager =
      CV_TRY(txmgr::SimpleTxManager::FromConfig("transactor", options.Logger,
                                                std::make_shared<txmgr::NoopTxMetrics>(),
                                                ManagerConfig(options, shared->Account)),
             "failed to create tx manager");
  return std::unique_ptr<KeyedBroadcaster>(new KeyedBroadcaster(
      std::move(shared), Mode::kSend, options.Context, options.Logger, options.FirstNonce));
}

KeyedBroadcaster::KeyedBroadcaster(std::shared_ptr<Shared> shared, Mode mode, Context context,
                                   log::Logger logger, uint64_t first_nonce)
    : shared_(std::move(shared)),
      mode_(mode),
      context_(std::move(context)),
      logger_(std::move(logger)),
      position_(first_nonce),
      next_(first_nonce) {}

KeyedBroadcaster::~KeyedBroadcaster() = default;

Ledger& KeyedBroadcaster::Record() const { return shared_->Account->Ledger(); }

const Account& KeyedBroadcaster::Owner() const { return *shared_->Account; }

std::vector<Account::Start> KeyedBroadcaster::Starts() const { return shared_->Account->Starts(); }

void KeyedBroadcaster::StartAt(std::string_view stage, size_t at, size_t chosen) {
  shared_->Account->StartAt(stage, at, chosen);
}

std::vector<std::string> KeyedBroadcaster::Unkept() const { return shared_->Account->Unkept(); }

Status KeyedBroadcaster::Unjudged() const { return shared_->Account->Unjudged(); }

Status KeyedBroadcaster::Refused() const {
  const MutexLock lock(queue_mutex_);
  return landing_;
}

KeyedBroadcaster::Placed KeyedBroadcaster::PlaceOf(const script::Broadcast& record) const {
  const Account::Place place = shared_->Account->Meet(stage_, progress_, CandidateFor(record, 0));
  const size_t unrecorded = std::max(progress_.Unrecorded, place.Unrecorded);
  switch (place.How) {
    case Account::Place::kAt:
      return {.Nonce = place.Nonce,
              .Takes = place.Nonce,
              .InOrder = place.InOrder,
              .Unrecorded = unrecorded};
    case Account::Place::kLanded:
      return {.Takes = place.Nonce, .InOrder = place.InOrder, .Unrecorded = unrecorded};
    case Account::Place::kAfter:
      return {.Nonce = after_,
              .After = true,
              .Remakes = place.Remakes,
              .Remade = place.Remade,
              .TakenAt = place.TakenAt,
              .InOrder = place.InOrder,
              .Unrecorded = unrecorded};
    case Account::Place::kNext:
    case Account::Place::kRefused:
      break;
  }
  // Past all that the record holds of the stage, the transfers of nothing that ended its nonces
  // among it. What is refused runs there too, as in a new directory, but isn't sent.
  return {.Nonce = std::max(position_, shared_->Account->PastEarlier(stage_).value_or(0)),
          .Refused = place.How == Account::Place::kRefused,
          .InOrder = place.InOrder,
          .Unrecorded = unrecorded};
}

void KeyedBroadcaster::Advance(const Placed& placed) {
  ++progress_.Placed;
  progress_.InOrder = placed.InOrder;
  progress_.Unrecorded = placed.Unrecorded;
  if (!progress_.TakenAt) {
    progress_.TakenAt = placed.TakenAt;
  }
}

std::optional<uint64_t> KeyedBroadcaster::NonceOf(const script::Broadcast& pending) const {
  const MutexLock lock(queue_mutex_);
  return PlaceOf(pending).Nonce;
}

bool KeyedBroadcaster::Hook(script::Broadcast broadcast) {
  const MutexLock lock(queue_mutex_);
  const Placed placed = PlaceOf(broadcast);
  if (placed.Refused && landing_) {
    landing_ = shared_->Account->RefusalOfAnOlderCopy();
  } else if (placed.After && !placed.Remakes && landing_) {
    landing_ = shared_->Account->RefusalOfAnOlderCopy(context_, stage_, progress_,
                                                      CandidateFor(broadcast, 0));
  }
  if (!placed.Nonce) {
    logger_.Info("transaction not needed, its contract is on L1 already", "id", broadcast.ID(),
                 "address", broadcast.To);
    shared_->Account->TakeUp(*placed.Takes);
    Advance(placed);
    queue_.push_back({.Record = std::move(broadcast), .Landed = true});
    return false;
  }
  // After a failed check nothing of the queue is sent, and no other check can change that. The
  // transaction that an earlier run of the stage signed for it goes its way, landed or not.
  if (landing_ && !IsRecordedAt(broadcast, *placed.Nonce)) {
    const Result<bool> landed = HasLanded(context_, *shared_->Account, broadcast);
    if (!landed) {
      landing_ = landed.error();
    } else if (*landed) {
      logger_.Info("transaction not needed, its contract is on L1 already", "id", broadcast.ID(),
                   "address", broadcast.To);
      queue_.push_back({.Record = std::move(broadcast), .Landed = true});
      return false;
    }
  }
  if (placed.After && !went_after_) {
    logger_.Info(
        "the stage goes on after the account's count from here, since what an earlier run of it "
        "made here failed on L1, or differs, or the account used the nonces after it",
        "stage", stage_, "id", broadcast.ID(), "nonce", *placed.Nonce);
    went_after_ = true;
  }
  if (placed.Takes) {
    shared_->Account->TakeUp(*placed.Takes);
  }
  Advance(placed);
  progress_.MadeNew = progress_.MadeNew || (placed.After && !placed.Remakes);
  if (placed.After) {
    after_ = *placed.Nonce + 1;
  } else {
    position_ = *placed.Nonce + 1;
  }
  queue_.push_back({.Record = std::move(broadcast),
                    .Nonce = *placed.Nonce,
                    .Remade = placed.Remade,
                    .TakenAt = placed.TakenAt});
  return true;
}

BroadcastReport KeyedBroadcaster::Broadcast(const Context& context, const StageChecks& checks) {
  std::vector<Queued> queue;
  Status landing;
  {
    const MutexLock lock(queue_mutex_);
    queue = std::exchange(queue_, {});
    landing = std::exchange(landing_, {});
  }
  std::vector<Queued> sent;
  for (const Queued& item : queue) {
    if (!item.Landed) {
      sent.push_back(item);
    }
  }

  BroadcastReport outcome;
  const Status left = landing ? SettleWhatTheStageLeaves(context) : Status();
  if (!landing) {
    outcome.Err = landing.error();
  } else if (!left) {
    outcome.Err = left.error();
  } else if (mode_ == Mode::kSend) {
    outcome = Send(context, checks, sent);
  } else {
    for (const Queued& item : sent) {
      outcome.Results.push_back({.Broadcast = item.Record});
    }
    outcome.Err = Plan(context, sent);
  }
  for (const Queued& item : queue) {
    quoted_.erase(item.Record.ID());
  }
  if (!landing) {
    return outcome;
  }

  // The results keep the order of the queue, landed records among those that were sent.
  BroadcastReport report = {.Err = outcome.Err};
  size_t next = 0;
  for (Queued& item : queue) {
    if (item.Landed) {
      report.Results.push_back({.Broadcast = std::move(item.Record)});
    } else if (next < outcome.Results.size()) {
      report.Results.push_back(std::move(outcome.Results[next++]));
    }
  }
  return report;
}

std::optional<uint64_t> KeyedBroadcaster::BeginStage(std::string_view stage) {
  stage_ = stage;
  if (mode_ == Mode::kSend) {
    shared_->Account->SetStage(stage);
  }
  // What a rehearsal of the stage took up, the stage takes up anew.
  shared_->Account->BeginTakingUp(stage);
  const MutexLock lock(queue_mutex_);
  next_ = std::max({next_, position_, after_, shared_->Account->End()});
  position_ = shared_->Account->FirstNonceOf(stage).value_or(next_);
  after_ = next_;
  progress_ = {.Unrecorded = progress_.Unrecorded, .Began = progress_.Unrecorded};
  went_after_ = false;
  return position_;
}

Result<uint64_t> KeyedBroadcaster::GasLimitOf(const Context& context,
                                              const script::Broadcast& broadcast,
                                              std::optional<uint64_t> measured) {
  const GasCeiling ceiling = CV_TRY(Ceiling(context));
  uint64_t limit = CV_TRY(GasLimitWithin(broadcast, ceiling, measured));
  // A transaction of the plan gets at least the plan's gas. What else would be sent fails when
  // the stage broadcasts, unless it is recorded already.
  if (plan_) {
    uint64_t nonce = 0;
    {
      const MutexLock lock(queue_mutex_);
      nonce = PlaceOf(broadcast).Nonce.value_or(position_);
    }
    txmgr::TxCandidate candidate = CandidateFor(broadcast, limit);
    if (FollowPlan(nonce, ceiling, candidate)) {
      if (measured && *measured > candidate.GasLimit) {
        return Errorf(
            "the node measures that the transaction of stage {} at nonce {} needs {} gas, more "
            "than the {} with which it ran on L1 for the plan: L1 changed since the plan was made",
            stage_, nonce, *measured, candidate.GasLimit);
      }
      limit = candidate.GasLimit;
    }
  }
  quoted_[broadcast.ID()] = {.Limit = limit, .Measured = measured};
  return limit;
}

/// What becomes of the transaction at `nonce` that reverted with `receipt`: it fails, with its
/// reason, unless it is a CREATE2 whose contract another transaction put on L1 first, which counts
/// as deployed.
Status KeyedBroadcaster::RevertVerdict(const Context& context, uint64_t nonce,
                                       const chain::Receipt& receipt) const {
  const std::vector<chain::Transaction> versions = shared_->Account->RecordedAt(nonce);
  const auto sent = std::ranges::find(versions, receipt.TxHash, txmgr::HashOf);
  if (sent == versions.end()) {
    return Errorf("transaction {} at nonce {} reverted on L1", receipt.TxHash, nonce);
  }
  const Result<std::optional<Creator>> creator = shared_->Account->HeldByAnother(context, *sent);
  if (creator && *creator) {
    logger_.Warn("a CREATE2 transaction reverted, but its contract is on L1: it counts as deployed",
                 "hash", receipt.TxHash.Hex(), "address",
                 Create2Target(sent->To(), sent->Data())->Hex(), "by", (*creator)->String());
    return {};
  }
  const Address& from = shared_->Account->From();
  const script::Catalog& bundle = shared_->Account->Bundle();
  return Errorf("transaction {} at nonce {} ({}) reverted on L1: {}", receipt.TxHash, nonce,
                TxTarget(from, sent->To(), sent->Data(), nonce, bundle),
                RevertReasonOf(context, *shared_->Client, from, *sent, receipt, bundle));
}

void KeyedBroadcaster::KnowBundle(std::shared_ptr<const script::Catalog> bundle) {
  shared_->Account->KnowBundle(std::move(bundle));
}

Status KeyedBroadcaster::Reconcile(const Context& context, const StageRecorded& recorded,
                                   const Hash& salt) {
  const uint64_t next = CV_TRY(shared_->Account->Reconcile(context, recorded, salt, logger_));
  // Nothing is signed before: where new transactions begin is the reconciliation's to say, past
  // all that the record holds but for what is never published again.
  const MutexLock lock(queue_mutex_);
  next_ = next;
  position_ = next_;
  return {};
}

Result<bool> KeyedBroadcaster::Settle(const Context& context) {
  CV_TRY(SettleNonces(context, shared_->Account->TakeToSettle()));
  return std::exchange(kept_replaced_, false);
}

Status KeyedBroadcaster::TakeUp(uint64_t nonce) {
  // What L1 shows that the account did past the record is the stage's from now on.
  if (!Record().At(nonce).empty()) {
    return {};
  }
  const std::optional<chain::Transaction> version = shared_->Account->VersionAt(nonce);
  if (!version) {
    return Errorf(
        "failed to record what stage {} takes up at nonce {}: the account knows nothing "
        "of it",
        stage_, nonce);
  }
  return Record()
      .Add(stage_, *version)
      .map_error(
          Wrap(fmt::format("failed to record what stage {} takes up at nonce {}", stage_, nonce)));
}

BigInt KeyedBroadcaster::MinedUpTo() const { return shared_->Account->MinedUpTo(); }

/// What the node takes for one transaction now: what the block that it mines next holds.
Result<GasCeiling> KeyedBroadcaster::Ceiling(const Context& context) const {
  return CeilingOf(context, CV_TRY(NextHeader(context, *shared_->Client)));
}

/// What the node takes for one transaction in `next`, the block that it mines next. Whether it caps
/// transactions of its own is asked once, before the first transaction, since that is a rule of
/// the node rather than of a block.
Result<GasCeiling> KeyedBroadcaster::CeilingOf(const Context& context,
                                               const chain::Header& next) const {
  const MutexLock lock(shared_->CapMutex);
  if (!shared_->TxGasCap) {
    const TxGasCap found = CV_TRY(ProbeTxGasCap(context, *shared_->Client, shared_->ChainID, next));
    LogTxGasCap(shared_->Logger, found);
    shared_->TxGasCap = found.Cap;
  }
  return GasCeiling{.Block = next.GasLimit, .TxCap = *shared_->TxGasCap};
}

/// The limit of `record`: that which was quoted for it, if the node still takes so much.
Result<uint64_t> KeyedBroadcaster::GasLimitFor(const script::Broadcast& record,
                                               const GasCeiling& ceiling) const {
  const auto quote = quoted_.find(record.ID());
  if (quote == quoted_.end()) {
    return GasLimitWithin(record, ceiling);
  }
  if (quote->second.Limit <= ceiling.Most()) {
    return quote->second.Limit;
  }
  return GasLimitWithin(record, ceiling, quote->second.Measured);
}

/// The least gas that `record` goes through with: what the script used, or what the node
/// measured when it was quoted.
Result<uint64_t> KeyedBroadcaster::NeedOf(const script::Broadcast& record) const {
  const auto quote = quoted_.find(record.ID());
  return GasNeed(record.Input, UsedOnL1(record), record.Type != BroadcastType::kCall,
                 quote != quoted_.end() ? quote->second.Measured : std::nullopt);
}

/// Whether `broadcast` is the transaction that the record holds at `nonce`.
bool KeyedBroadcaster::IsRecordedAt(const script::Broadcast& broadcast, uint64_t nonce) const {
  const std::optional<chain::Transaction> recorded = shared_->Account->VersionAt(nonce);
  return recorded && !Difference(CandidateFor(broadcast, 0), *recorded);
}

/// Publishes again what the recorded stages lack on L1, in the order of their nonces, and waits
/// until all is mined.
Status KeyedBroadcaster::SettleNonces(const Context& context,
                                      std::span<const NonceStanding> settle) {
  if (settle.empty()) {
    return {};
  }
  const auto ends = std::ranges::count_if(settle, &NonceStanding::Ends);
  if (std::cmp_less(ends, settle.size())) {
    logger_.Info("sending again what the record's finished stages lack on L1", "count",
                 settle.size() - ends);
  }
  if (ends > 0) {
    logger_.Info(
        "ending with transfers of nothing the nonces that no copy of what was signed "
        "there may be mined at",
        "count", ends);
  }
  std::vector<std::shared_future<txmgr::SendResponse>> responses;
  for (const NonceStanding& standing : settle) {
    const bool raised = !standing.Ends() && PlanRaises(standing.Versions.back());
    if (raised) {
      shared_->Account->Replace(standing.Nonce);
    }
    txmgr::PendingSend send =
        EndsAnew(standing, shared_->Account->From())
            ? shared_->Manager->CancelAsync(context, standing.Versions)
        : raised ? shared_->Manager->ReplaceAsync(context, standing.Versions,
                                                  plan_->at(standing.Nonce).GasLimit)
                 : shared_->Manager->ResumeAsync(context, standing.Versions);
    responses.push_back(send.Response.share());
  }
  Failures failures;
  for (size_t i = 0; i < settle.size(); ++i) {
    const Result<chain::Receipt>& receipt = responses[i].get().Receipt;
    const NonceStanding& standing = settle[i];
    if (!receipt) {
      const Error refused = ForWantOfFunds(context, standing.Nonce, receipt.error());
      failures.Note(
          refused.Wrap(fmt::format("failed to bring nonce {} of stage {} onto L1", standing.Nonce,
                                   standing.Stage.empty() ? "unknown" : standing.Stage)));
    } else if (standing.Ends()) {
      // Whichever version ended the nonce, the stage runs again after it. Where the transfer did,
      // the versions that it replaced can never be mined, and are dropped.
      if (std::ranges::find(standing.Versions, receipt->TxHash, txmgr::HashOf) !=
          standing.Versions.end()) {
        kept_replaced_ =
            kept_replaced_ || !shared_->Account->IsTransferOfNothing(*std::ranges::find(
                                  standing.Versions, receipt->TxHash, txmgr::HashOf));
      } else {
        std::set<Hash> replaced;
        for (const chain::Transaction& version : standing.Versions) {
          replaced.insert(txmgr::HashOf(version));
        }
        if (const Status dropped = Record().Drop(replaced); !dropped) {
          failures.Note(dropped.error());
        }
      }
      shared_->Account->Settled(standing, *receipt);
    } else if (const Status verdict = receipt->Status == chain::ReceiptStatusSuccessful
                                          ? Status()
                                          : RevertVerdict(context, standing.Nonce, *receipt);
               !verdict) {
      failures.Note(verdict.error());
    } else {
      shared_->Account->Settled(standing, *receipt);
    }
  }
  return failures.All(JoinForm::kCounted);
}

/// Fails unless every record meets the transaction that the record holds at its nonce, if any,
/// and the rest can take theirs: the account's count, which `count_now` gives if it is needed,
/// must not have passed the first of them, and every nonce below it must be ours, recorded or, in
/// a rehearsal, planned before.
Status KeyedBroadcaster::CheckNonces(const Context& context, std::span<const Queued> queued,
                                     const std::function<Result<uint64_t>()>& count_now) const {
  const std::span<const PlannedTx> planned = planned_;
  const Queued* first_new = nullptr;
  for (const Queued& item : queued) {
    const std::optional<chain::Transaction> recorded = shared_->Account->VersionAt(item.Nonce);
    if (!recorded) {
      first_new = first_new != nullptr ? first_new : &item;
      continue;
    }
    if (const std::optional<std::string> difference =
            Difference(CandidateFor(item.Record, 0), *recorded)) {
      return Errorf(
          "transaction {} differs from transaction {} that an earlier run signed for the stage "
          "at nonce {}: {}. The intent or the bundle changed since; restore them to finish the "
          "stage, so nothing was sent",
          item.Record.ID(), txmgr::HashOf(*recorded), item.Nonce, *difference);
    }
  }
  if (first_new == nullptr) {
    return {};
  }

  const uint64_t count = CV_TRY(count_now());
  if (count > first_new->Nonce) {
    // The record holds nothing at the nonce: what holds it is another sender's, or this
    // directory's own where an older copy of its state replaced the one that recorded it. Only the
    // node's blocks tell which.
    const Result<NonceHolder> holder = HolderOfNonce(
        context, *shared_->Client, shared_->Account->From(), first_new->Nonce, {},
        shared_->Account->MinedUpTo().IsUint64() && shared_->Account->MinedUpTo().Uint64() > 0
            ? std::optional(shared_->Account->MinedUpTo().Uint64() - 1)
            : std::nullopt);
    // A stage that an earlier run began can't move to other nonces: its scripts made their
    // recorded transactions from the nonce it began at, and would make them so again.
    const bool begun = first_new != queued.data();
    if (!holder || !holder->Tx) {
      return Errorf(
          "nonce {} of {} is used on L1 by a transaction that this directory's record doesn't "
          "hold, and the node can't tell which, as one that keeps no state of old blocks: it is "
          "another sender's of the same key, or this directory's own where an older copy of "
          "state.json replaced the latest, so nothing was sent; put the latest copy back, or run "
          "apply against a node that keeps the state of every block (an archive node), which "
          "tells{}",
          first_new->Nonce, shared_->Account->From(),
          holder ? std::string() : fmt::format(" ({})", holder.error()));
    }
    // The record holds what this directory sent, whatever took the nonce since.
    return NoncesMoved(
        first_new->Nonce, shared_->Account->From(), holder->Tx, ", so nothing was sent",
        begun ? "nothing that this directory sent was lost; the stage, which an earlier run began "
                "at an earlier nonce, can't go on at others, so deploy it from a new work "
                "directory"
              : "nothing that this directory sent was lost; run apply again");
  }
  std::vector<uint64_t> missing;
  for (uint64_t nonce = count; nonce < first_new->Nonce; ++nonce) {
    if (shared_->Account->RecordedAt(nonce).empty() &&
        std::ranges::find(planned, nonce, &PlannedTx::Nonce) == planned.end()) {
      missing.push_back(nonce);
    }
  }
  if (!missing.empty()) {
    return Errorf(
        "the transactions of the stage take nonces from {}, but the count of {} on L1 is {} and "
        "the record holds nothing at {}, so nothing was sent",
        first_new->Nonce, shared_->Account->From(), count, txmgr::NamedNonces(missing));
  }
  return {};
}

/// Publishes again, and awaits, what the record holds below `first` but the node's chain lost
/// since the run began, as to a reorganisation: a stage's transactions would wait behind it.
/// Nonces that the record lacks are `CheckNonces`' to refuse. `count` is the account's.
Status KeyedBroadcaster::RestoreBelow(const Context& context, uint64_t first, uint64_t count) {
  std::vector<NonceStanding> lost;
  for (uint64_t nonce = count; nonce < first; ++nonce) {
    std::vector<chain::Transaction> versions = shared_->Account->RecordedAt(nonce);
    if (versions.empty()) {
      continue;
    }
    const std::vector<RecordedTransaction> recorded = Record().At(nonce);
    lost.push_back({.Nonce = nonce,
                    .Stage = recorded.empty() ? std::string() : recorded.front().Stage,
                    .Versions = std::move(versions)});
  }
  return SettleNonces(context, lost);
}

/// What the stage's earlier runs made that its scripts no longer do. Where nothing of those runs
/// failed, the intent or the bundle changed since, and the stage refuses. Else what of it waits or
/// was lost is ended by a transfer of nothing, awaited, before anything new of the stage is signed,
/// so that no copy of it can be mined after; in a rehearsal the plan holds those transfers. All of
/// it is then passed over.
Status KeyedBroadcaster::SettleWhatTheStageLeaves(const Context& context) {
  const std::vector<NonceStanding> left = shared_->Account->LeftBy(stage_);
  if (left.empty()) {
    return {};
  }
  if (!shared_->Account->HasFailed(stage_)) {
    // What stands on L1 of it is done, as where the stage found its effect there otherwise; what
    // doesn't would be published again below the next stage.
    const auto first = std::ranges::find_if(left, &NonceStanding::IsOpen);
    if (first == left.end()) {
      return {};
    }
    return Errorf(
        "stage {} makes no transaction in the place of transaction {} that an earlier run signed "
        "for it at nonce {}. The intent or the bundle changed since; restore them to finish the "
        "stage, so nothing was sent",
        stage_, first->Versions.empty() ? Hash() : txmgr::HashOf(first->Versions.back()),
        first->Nonce);
  }
  std::vector<NonceStanding> ends;
  std::set<uint64_t> nonces;
  for (const NonceStanding& standing : left) {
    nonces.insert(standing.Nonce);
    if (standing.IsOpen() && !standing.Ends() && !standing.Versions.empty()) {
      NonceStanding& end = ends.emplace_back(standing);
      end.Does = NonceStanding::kEnd;
      logger_.Warn(
          "a transaction of an earlier run of the stage that its scripts no longer make is "
          "replaced by a transfer of nothing",
          "stage", stage_, "nonce", standing.Nonce, "hash",
          txmgr::HashOf(standing.Versions.back()).Hex());
    }
  }
  if (mode_ == Mode::kRehearse) {
    settle_.insert(settle_.end(), ends.begin(), ends.end());
    return {};
  }
  // What the stage publishes again below them goes first: a transfer of nothing would wait behind
  // it. (A rehearsal runs all of the plan in the order of its nonces.)
  std::vector<NonceStanding> settle;
  if (!ends.empty()) {
    settle = shared_->Account->OpenBelow(stage_, ends.back().Nonce);
    settle.insert(settle.end(), ends.begin(), ends.end());
    std::ranges::stable_sort(settle, {}, &NonceStanding::Nonce);
  }
  CV_TRY(SettleNonces(context, settle), "nothing new of stage {} was sent", stage_);
  if (std::exchange(kept_replaced_, false)) {
    return Errorf(
        "a transaction of an earlier run of stage {} that was to be ended by a transfer of nothing "
        "was mined first, so nothing new of the stage was sent: run apply again, which takes it up",
        stage_);
  }
  return Record().PassOver(nonces).map_error(
      Wrap(fmt::format("nothing new of stage {} was sent", stage_)));
}

/// How each of `queued` is sent, with the gas that it goes with.
Result<std::vector<KeyedBroadcaster::Priced>> KeyedBroadcaster::PriceAll(
    std::span<const Queued> queued, const GasCeiling& ceiling) const {
  std::vector<Priced> priced;
  for (const Queued& item : queued) {
    const std::vector<chain::Transaction> recorded = shared_->Account->RecordedAt(item.Nonce);
    Priced& price = priced.emplace_back();
    if (recorded.empty()) {
      txmgr::TxCandidate candidate =
          CandidateFor(item.Record, CV_TRY(GasLimitFor(item.Record, ceiling)));
      candidate.Nonce = item.Nonce;
      if (plan_) {
        CV_TRY(FollowPlan(item.Nonce, ceiling, candidate));
      }
      price.Fresh = std::move(candidate);
    } else if (!shared_->Account->MinedAt(item.Nonce) &&
               (NeedsOtherGas(recorded.back(), CV_TRY(NeedOf(item.Record)), ceiling) ||
                PlanRaises(recorded.back()))) {
      // Mined, it would fail, or no block would hold it: it goes with the gas that the plan ran
      // it with on L1.
      const auto planned =
          plan_ ? plan_->find(item.Nonce) : std::map<uint64_t, PlannedTx>::iterator();
      price.Gas = plan_ && planned != plan_->end() && planned->second.GasLimit <= ceiling.Most()
                      ? planned->second.GasLimit
                      : CV_TRY(GasLimitFor(item.Record, ceiling));
    }
  }
  return priced;
}

/// What holds before a stage signs anything new, from `first`, its first nonce, with `fees`.
Status KeyedBroadcaster::BeforeSigning(const Context& context, uint64_t first,
                                       const txmgr::FeeCaps& fees) {
  // What the stages before cost on L1 may be more than the plan counted, as for gas that grows
  // with the block, and the base fee may have risen since, which raises the fee cap that the
  // stage is signed with: the stage sends nothing that the account can't pay for to its end.
  if (plan_) {
    const BigInt balance = CV_TRY(shared_->Account->Balance(context));
    const Address& from = shared_->Account->From();
    const Rehearsed rest = RestOfPlan(first, balance, fees);
    if (Status funds = CheckFunds(from, rest, fees); !funds) {
      const bool plan_pays = CheckFunds(from, RestOfPlan(first, balance, std::nullopt)).has_value();
      if (plan_pays) {
        // A base fee that rose may go on rising: the refusal names what pays for the rest of the
        // run even so.
        funds = CheckFunds(from, rest, fees, FeeTrend::kRising);
      }
      return funds.error().Wrap(
          plan_pays ? fmt::format("the base fee rose since the plan was made, and stage {} is "
                                  "signed at a fee cap of {} wei, more than the plan counted, so "
                                  "nothing of it was sent",
                                  stage_, fees.Fee)
                    : fmt::format("the stages before cost more on L1 than the plan counted, so "
                                  "nothing of stage {} was sent",
                                  stage_));
    }
  }
  // Once the stage goes on after the account's count, what its earlier runs made that it didn't
  // take up is passed over for good.
  std::set<uint64_t> pass_over;
  {
    const MutexLock lock(queue_mutex_);
    if (went_after_) {
      pass_over = shared_->Account->UntakenOf(stage_);
    }
  }
  return Record().PassOver(pass_over).map_error(
      Wrap(fmt::format("nothing of stage {} was sent", stage_)));
}

/// Gives the new transactions of `priced` the fees that the stage signs them with, together, once
/// what holds before it signs anything new holds at those fees (`BeforeSigning`); `first` is its
/// first nonce.
Status KeyedBroadcaster::PriceFresh(const Context& context, uint64_t first,
                                    std::span<Priced> priced) {
  if (std::ranges::none_of(priced, [](const Priced& price) { return price.Fresh.has_value(); })) {
    return {};
  }
  const txmgr::FeeCaps fees = CV_TRY(shared_->Manager->FeesForNew(context),
                                     "failed to price stage {}, so nothing of it was sent", stage_);
  CV_TRY(BeforeSigning(context, first, fees));
  for (Priced& price : priced) {
    if (price.Fresh) {
      price.Fresh->Fees = fees;
    }
  }
  return {};
}

Status KeyedBroadcaster::RecordTakenUp(std::span<const Queued> queued,
                                       std::span<const Priced> priced) {
  for (size_t i = 0; i < queued.size(); ++i) {
    if (queued[i].Remade) {
      CV_TRY(TakeUp(*queued[i].Remade));
    }
    if (queued[i].TakenAt && Record().At(*queued[i].TakenAt).empty()) {
      CV_TRY(TakeUp(*queued[i].TakenAt));
      CV_TRY(Record().PassOver({*queued[i].TakenAt}),
             "failed to record what stage {} went on without at nonce {}", stage_,
             *queued[i].TakenAt);
    }
    if (!priced[i].Fresh && shared_->Account->MinedAt(queued[i].Nonce)) {
      CV_TRY(TakeUp(queued[i].Nonce));
    }
  }
  return {};
}

/// Hands the records to the manager. Gives a reply for each, up to where it had to stop.
Result<std::vector<KeyedBroadcaster::Reply>> KeyedBroadcaster::Submit(
    const Context& context, std::span<const Queued> queued) {
  std::vector<Reply> replies;
  if (queued.empty()) {
    return replies;
  }
  const uint64_t count = CV_TRY(shared_->Account->Count(context));
  CV_TRY(CheckNonces(context, queued, [count] { return Result<uint64_t>(count); }));
  CV_TRY(RestoreBelow(context, queued.front().Nonce, count));

  // All are priced before the first is sent, so that a stage sends nothing that can't all go.
  const GasCeiling ceiling = CV_TRY(Ceiling(context));
  std::vector<Priced> priced = CV_TRY(PriceAll(queued, ceiling));
  CV_TRY(PriceFresh(context, queued.front().Nonce, priced));
  CV_TRY(RecordTakenUp(queued, priced));

  // No record may get the nonce of a failed one: it would run without what it builds on. A
  // failure may also come after this check, while the next record is being priced.
  std::vector<uint64_t> resumed;
  for (size_t i = 0; i < queued.size() && std::ranges::none_of(replies, HasFailed); ++i) {
    const uint64_t nonce = queued[i].Nonce;
    const std::string id = queued[i].Record.ID().Hex();
    if (priced[i].Fresh) {
      if (std::optional<Reply> refused =
              TryBeforeSigning(context, replies, ceiling, *priced[i].Fresh)) {
        replies.push_back(std::move(*refused));
        break;
      }
      txmgr::PendingSend send = shared_->Manager->SendAsync(context, *priced[i].Fresh);
      replies.push_back({.Response = send.Response.share(), .Nonce = send.Nonce});
      logger_.Info("transaction broadcasted", "id", id, "nonce", nonce);
      continue;
    }
    if (const std::optional<NonceStanding> mined = shared_->Account->MinedAt(nonce)) {
      replies.push_back(MinedReply(*mined));
      logger_.Info("transaction of an earlier run found mined", "id", id, "nonce", nonce, "hash",
                   mined->Receipt->TxHash.Hex());
      continue;
    }
    if (priced[i].Gas) {
      std::vector<chain::Transaction> versions = shared_->Account->RecordedAt(nonce);
      logger_.Warn(versions.back().Gas() < *priced[i].Gas
                       ? "transaction of an earlier run replaced, since its gas limit is below "
                         "what it uses"
                       : "transaction of an earlier run replaced, since its gas limit is more "
                         "than the node now takes for one",
                   "id", id, "nonce", nonce, "hash", txmgr::HashOf(versions.back()).Hex(),
                   "gasLimit", versions.back().Gas(), "newGasLimit", *priced[i].Gas);
      shared_->Account->Replace(nonce);
      txmgr::PendingSend send =
          shared_->Manager->ReplaceAsync(context, std::move(versions), *priced[i].Gas);
      replies.push_back({.Response = send.Response.share(), .Nonce = send.Nonce});
      continue;
    }
    txmgr::PendingSend send =
        shared_->Manager->ResumeAsync(context, shared_->Account->RecordedAt(nonce));
    replies.push_back({.Response = send.Response.share(), .Nonce = send.Nonce});
    logger_.Debug("transaction of an earlier run taken up", "id", id, "nonce", nonce);
    resumed.push_back(nonce);
  }
  // The expected resumption of a run that stopped, told once for the stage.
  if (!resumed.empty()) {
    logger_.Info("transactions of an earlier run of the stage are taken up as they were signed",
                 "stage", stage_, "count", resumed.size(), "nonces", txmgr::NamedNonces(resumed));
  }
  return replies;
}

/// Hands what is to be sent of the queue to the manager, and judges each receipt.
BroadcastReport KeyedBroadcaster::Send(const Context& context, const StageChecks& checks,
                                       std::span<const Queued> queued) {
  const Result<std::vector<Reply>> replies = Submit(context, queued);
  if (!replies) {
    return {.Err = replies.error()};
  }

  // A run that is interrupted stops waiting for what it sent, which stays with the node and in the
  // record: that is told once, and not as a failure of each transaction.
  size_t cut_short = 0;
  BroadcastReport report;
  for (size_t i = 0; i < queued.size(); ++i) {
    const script::Broadcast& record = queued[i].Record;
    const Reply* reply = i < replies->size() ? &(*replies)[i] : nullptr;
    const log::Logger logger = logger_.With("id", record.ID(), "completed", i + 1, "total",
                                            queued.size(), "nonce", queued[i].Nonce);
    Result<chain::Receipt> receipt = reply != nullptr ? reply->Response.get().Receipt : ErrNotSent;
    if (!receipt) {
      receipt = ForWantOfFunds(context, queued[i].Nonce, receipt.error());
    }
    if (const auto* taken = receipt ? nullptr : receipt.error().As<txmgr::NonceTaken>()) {
      // What the stage sent before is mined or in the record, and a rerun runs the stage again
      // from the account's count.
      receipt =
          NoncesMoved(taken->Nonce, shared_->Account->From(), taken->Tx, "", "run apply again");
    }
    if (reply != nullptr && !receipt && !context.Cause()) {
      ++cut_short;
      report.Results.push_back({.Broadcast = record, .Err = receipt.error()});
      continue;
    }
    const Status reverted = receipt && receipt->Status != chain::ReceiptStatusSuccessful
                                ? RevertVerdict(context, queued[i].Nonce, *receipt)
                                : Status();
    report.Results.push_back(Judge(record, receipt, reverted, logger));
  }
  if (cut_short > 0) {
    logger_.Warn(
        "the run was interrupted while transactions of the stage were still to be mined: what it "
        "sent is recorded, and apply finishes it",
        "stage", stage_, "waiting", cut_short, "total", queued.size());
  }

  // A stage that fails is not recorded, whatever its receipts tell: they are read again only for
  // one that may be, and not once the run was interrupted.
  const Status failed = FailuresOf(report.Results);
  const bool interrupted = !context.Cause();
  if (failed && !interrupted) {
    Reread(checks, report.Results);
  }
  if (interrupted && cut_short > 0 &&
      std::ranges::none_of(report.Results, [](const BroadcastResult& result) {
        return !result.Err && result.Receipt;
      })) {
    report.Err = Errorf("{}; what the stage sent is recorded, and apply finishes it",
                        context.Cause().error());
    return report;
  }
  // What failed once the context ended failed for the reason it ended, which is told once.
  report.Err = failed ? FailuresOf(report.Results) : failed;
  if (!report.Err && !context.Cause()) {
    report.Err = context.Cause();
  }
  return report;
}

/// Reads the receipts of what succeeded again, once all are in, within the stage's `checks`,
/// which an interrupt doesn't end: each must still stand in the node's chain. An answer that
/// contradicts one is asked again for a while, as it may come from a replica that lags; one that
/// stays fails its record. A node that can't be read is no verdict, and the receipt stands.
void KeyedBroadcaster::Reread(const StageChecks& checks, std::span<BroadcastResult> results) const {
  for (BroadcastResult& result : results) {
    if (!result.Err || !result.Receipt) {
      continue;
    }
    const Result<Status> standing = Standing(checks.Context(), *shared_->Client, *result.Receipt);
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

}  // namespace cv::deployer
