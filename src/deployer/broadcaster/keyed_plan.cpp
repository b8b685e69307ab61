#include "deployer/broadcaster/account.h"
#include "deployer/broadcaster/candidate.h"
#include "deployer/broadcaster/funds.h"
#include "deployer/broadcaster/gas.h"
#include "deployer/broadcaster/keyed.h"
#include "deployer/broadcaster/keyed_shared.h"
#include "deployer/create2.h"
#include "deployer/l1_evm.h"
#include "net/rpc/errors.h"
#include "net/txmgr/craft.h"
#include "net/txmgr/manager.h"

// The rehearsal of the live broadcaster: what it plans to send, which L1 runs before anything is
// signed, and how the broadcaster then follows the plan: each transaction as planned, tried on L1
// before it is signed where L1 didn't run it, and paid for by what the account holds.
namespace cv::deployer {
namespace {

/// What a transaction of `limit` gas, which uses `need` in the script host, is expected to use: no
/// more than its limit, but for one that needs more than the node takes, which L1 is to judge at
/// the most, and whose figure a refusal then names.
uint64_t UnlessUnfit(uint64_t limit, uint64_t need, const GasCeiling& ceiling) {
  return need > ceiling.Most() ? need : std::min(limit, need);
}

/// A transaction that an earlier run signed, at the fees that it offers.
PlannedTx SignedTx(std::string stage, const chain::Transaction& tx) {
  return {
      .Stage = std::move(stage),
      .Nonce = tx.Nonce(),
      .To = tx.To(),
      .Value = tx.Value(),
      .Data = tx.Data(),
      .GasLimit = tx.Gas(),
      .GasNeed = tx.Gas(),
      .FeeCap = tx.GasFeeCap(),
      .Offer = {.Tip = tx.GasTipCap(), .Fee = tx.GasFeeCap()},
      .Signed = true,
  };
}

/// What goes out before the stages: the versions that the record holds of the nonces to settle,
/// and the transfers of nothing that replace those to cancel, whose fees `replaced` takes. One that
/// an earlier run signed goes out again as it is.
std::vector<PlannedTx> Settling(std::span<const NonceStanding> settle, const Address& sender,
                                std::map<uint64_t, txmgr::FeeCaps>& replaced) {
  std::vector<PlannedTx> txs;
  for (const NonceStanding& standing : settle) {
    const chain::Transaction& last = standing.Versions.back();
    if (EndsAnew(standing, sender)) {
      txs.push_back({.Stage = standing.Stage,
                     .Nonce = standing.Nonce,
                     .To = sender,
                     .GasLimit = txmgr::kCancellationGas,
                     .GasNeed = txmgr::kCancellationGas,
                     .FeeCap = last.GasFeeCap(),
                     .Replaces = true});
      replaced[standing.Nonce] = {.Tip = last.GasTipCap(), .Fee = last.GasFeeCap()};
      continue;
    }
    txs.push_back(SignedTx(standing.Stage, last));
  }
  return txs;
}

/// Gives each of `txs` what it offers at `prices`, as the manager signs it (`Offer`), and the most
/// that it may come to offer in the run (`FeeCap`), once its own tips raise what the node
/// suggests (`highest`). A version that waits costs no more than it offers while the base fee is
/// within its fee cap, as a new transaction costs no more than its own; one that the base fee
/// outgrew is replaced at once at the market's fees. One with too little gas is replaced at once
/// too, at no less than the bump over its fees that the node asks of a replacement.
void Price(std::span<PlannedTx> txs, const txmgr::GasPrices& prices,
           const txmgr::GasPrices& highest, const BigInt& base_fee,
           const std::map<uint64_t, txmgr::FeeCaps>& replaced) {
  const BigInt fee_cap = txmgr::FirstFees(highest).Fee;
  for (PlannedTx& tx : txs) {
    const auto old = replaced.find(tx.Nonce);
    if (tx.Replaces && old != replaced.end()) {
      tx.FeeCap = txmgr::UpdateFees(old->second, highest, /*is_blob_tx=*/false, log::Logger()).Fee;
      tx.Offer = txmgr::UpdateFees(old->second, prices, /*is_blob_tx=*/false, log::Logger());
    } else if (tx.Signed && tx.FeeCap >= base_fee) {
      continue;
    } else if (tx.Signed) {
      tx.Offer = txmgr::UpdateFees(tx.Offer, prices, /*is_blob_tx=*/false, log::Logger());
    } else {
      tx.Offer = txmgr::FirstFees(prices);
    }
    tx.FeeCap = std::max(tx.FeeCap, fee_cap);
  }
}

/// Runs `txs` of the account on L1 (`RunPlanOnL1`), but for recorded CREATE2s whose contract
/// another transaction put on L1: they revert there, and count as deployed once they have, so L1
/// doesn't run them for the plan, which counts all of their gas.
Result<PlanOnL1> RunOnL1(const Context& context, Account& account, eth::Client& node,
                         const log::Logger& logger, std::span<const PlannedTx> txs,
                         const L1Terms& terms) {
  std::vector<PlannedTx> simulated;
  std::vector<std::optional<size_t>> simulated_as;
  std::vector<size_t> position;  // Of each simulated one among `txs`.
  for (size_t i = 0; i < txs.size(); ++i) {
    const PlannedTx& tx = txs[i];
    const std::optional<Creator> creator =
        tx.Signed ? CV_TRY(account.HeldByAnother(context, tx.To, tx.Data)) : std::nullopt;
    if (creator) {
      logger.Warn(
          "a recorded CREATE2 transaction will revert, since its contract is on L1 already: it "
          "counts as deployed",
          "stage", tx.Stage, "nonce", tx.Nonce, "address", Create2Target(tx.To, tx.Data)->Hex(),
          "by", creator->String());
      simulated_as.emplace_back();
      continue;
    }
    simulated_as.emplace_back(simulated.size());
    position.push_back(i);
    simulated.push_back(tx);
  }
  const PlanOnL1 simulation =
      CV_TRY(RunPlanOnL1(context, node, account.From(), simulated, terms, account.Bundle()));
  PlanOnL1 on_l1 = {
      .Check = simulation.Check,
      .Ran = simulation.Ran < position.size() ? position[simulation.Ran] : txs.size()};
  for (const std::optional<size_t>& index : simulated_as) {
    on_l1.Txs.push_back(index ? simulation.Txs[*index] : OnL1{});
  }
  if (on_l1.Check == L1Check::kPart && on_l1.Ran < txs.size()) {
    logger.Info(
        "L1 ran the plan up to a transaction that is tried on L1 alone before it is "
        "signed, once what it builds on is mined, and so is each after it",
        "stage", txs[on_l1.Ran].Stage, "nonce", txs[on_l1.Ran].Nonce);
  }
  return on_l1;
}

}  // namespace

std::unique_ptr<KeyedBroadcaster> KeyedBroadcaster::Rehearse(const Context& context) const {
  uint64_t position = 0;
  uint64_t next = 0;
  {
    const MutexLock lock(queue_mutex_);
    position = position_;
    next = next_;
  }
  std::unique_ptr<KeyedBroadcaster> rehearsal(
      new KeyedBroadcaster(shared_, Mode::kRehearse, context, log::Logger(), position));
  {
    const MutexLock lock(rehearsal->queue_mutex_);
    rehearsal->next_ = next;
  }
  rehearsal->settle_ = shared_->Account->ToSettle();
  return rehearsal;
}

bool KeyedBroadcaster::SendsFirst() const {
  return mode_ == Mode::kRehearse && (!settle_.empty() || !planned_.empty());
}

Result<Rehearsed> KeyedBroadcaster::Conclude(const Context& context) {
  const Address& from = shared_->Account->From();
  std::vector<PlannedTx> txs = Settling(settle_, from, replaced_);
  txs.insert(txs.end(), planned_.begin(), planned_.end());
  std::ranges::stable_sort(txs, {}, &PlannedTx::Nonce);
  if (txs.empty()) {
    return Rehearsed{};
  }

  // What the manager would price a transaction at now, and what the run may come to sign with
  // once its own tips raise what the node suggests.
  const txmgr::GasPrices prices =
      CV_TRY(shared_->Manager->SuggestGasPriceCaps(context), "failed to price the plan");
  const txmgr::GasPrices highest = {.TipCap = HighestTip(prices.TipCap),
                                    .BaseFee = prices.BaseFee,
                                    .BlobBaseFee = prices.BlobBaseFee};
  const chain::Header next = CV_TRY(NextHeader(context, *shared_->Client));
  const BigInt base_fee = next.BaseFee.value_or(BigInt(0));
  const BigInt balance = CV_TRY(shared_->Account->Balance(context));
  Rehearsed rehearsed = {
      .Balance = balance,
      .GasPrice = std::min(txmgr::FirstFees(highest).Fee, base_fee + highest.TipCap),
  };
  Price(txs, prices, highest, base_fee, replaced_);

  // L1's EVM has the last word: in the blocks that L1 mines next, with the gas and fees that each
  // transaction is to be sent with. Its figures are what the plan holds.
  const L1Terms terms = {
      .Ceiling = CV_TRY(CeilingOf(context, next)),
      .Number = next.Number.IsUint64() ? next.Number.Uint64() : 0,
      .Time = next.Time,
      .BaseFee = next.BaseFee,
      .Balance = balance,
  };
  const PlanOnL1 on_l1 =
      CV_TRY(RunOnL1(context, *shared_->Account, *shared_->Client, shared_->Logger, txs, terms));
  for (size_t i = 0; i < txs.size(); ++i) {
    PlannedTx& tx = txs[i];
    const OnL1& ran = on_l1.Txs[i];
    if (ran.GasLimit && *ran.GasLimit > tx.GasLimit) {
      if (tx.Signed) {
        // Signed with less gas than L1 needs, it would fail there: it is replaced by the same
        // transaction with L1's figure, at no less than the bump that the node asks of it.
        const chain::Transaction last = shared_->Account->RecordedAt(tx.Nonce).back();
        const txmgr::FeeCaps fees = {.Tip = last.GasTipCap(), .Fee = last.GasFeeCap()};
        replaced_[tx.Nonce] = fees;
        tx.FeeCap = std::max(
            tx.FeeCap, txmgr::UpdateFees(fees, highest, /*is_blob_tx=*/false, log::Logger()).Fee);
        tx.Offer = txmgr::UpdateFees(fees, prices, /*is_blob_tx=*/false, log::Logger());
        tx.Signed = false;
        tx.Replaces = true;
      }
      tx.GasLimit = *ran.GasLimit;
    }
    if (ran.GasUsed) {
      tx.GasNeed = std::min(*ran.GasUsed, tx.GasLimit);
      continue;
    }
    if (const auto unfit = unfit_.find(tx.Nonce); unfit != unfit_.end()) {
      // What the script host measured is more than the node takes, and L1 didn't say otherwise.
      return unfit->second;
    }
    // What L1 didn't run may use all of its gas there.
    tx.GasNeed = tx.GasLimit;
  }
  rehearsed.AllOnL1 = on_l1.Check == L1Check::kSimulated;
  rehearsed.RanOnL1 = on_l1.Ran;
  rehearsed.Txs = std::move(txs);
  return rehearsed;
}

void KeyedBroadcaster::Follow(const Rehearsed& plan) {
  std::map<uint64_t, PlannedTx> by_nonce;
  for (const PlannedTx& planned : plan.Txs) {
    by_nonce.insert_or_assign(planned.Nonce, planned);
  }
  plan_ = std::move(by_nonce);
  ran_on_l1_.reset();
  if (!plan.AllOnL1) {
    // The plan ran its first on L1, by an estimate, where L1 held what it builds on.
    ran_on_l1_.emplace();
    for (size_t i = 0; i < plan.RanOnL1 && i < plan.Txs.size(); ++i) {
      ran_on_l1_->push_back(plan.Txs[i].Nonce);
    }
  }
}

/// Plans what the broadcaster would send of `queued`, which fails where it would fail.
Status KeyedBroadcaster::Plan(const Context& context, std::span<const Queued> queued) {
  if (queued.empty()) {
    return {};
  }
  CV_TRY(CheckNonces(context, queued, [&] { return shared_->Account->Count(context); }));
  const GasCeiling ceiling = CV_TRY(Ceiling(context));
  for (const Queued& item : queued) {
    const script::Broadcast& record = item.Record;
    const uint64_t need = CV_TRY(NeedOf(record));
    const std::vector<chain::Transaction> versions = shared_->Account->RecordedAt(item.Nonce);
    if (!versions.empty()) {
      if (shared_->Account->MinedAt(item.Nonce)) {
        continue;
      }
      const chain::Transaction& last = versions.back();
      PlannedTx& tx = planned_.emplace_back(SignedTx(stage_, last));
      if (NeedsOtherGas(last, need, ceiling)) {
        // The broadcaster replaces it with one that has the gas that it would quote now, which
        // L1 judges where the script host's figure is more than the node takes.
        Result<uint64_t> limit = GasLimitFor(record, ceiling);
        if (!limit && need > ceiling.Most()) {
          unfit_.insert_or_assign(item.Nonce, limit.error());
          limit = ceiling.Most();
        }
        tx.GasLimit = CV_TRY(std::move(limit));
        if (last.Gas() < need) {
          tx.GasLimit = std::max(tx.GasLimit, last.Gas());
        }
        tx.GasNeed = UnlessUnfit(tx.GasLimit, need, ceiling);
        tx.Signed = false;
        tx.Replaces = true;
        replaced_[item.Nonce] = {.Tip = last.GasTipCap(), .Fee = last.GasFeeCap()};
      }
      continue;
    }
    Result<uint64_t> limit = GasLimitFor(record, ceiling);
    if (!limit && need > ceiling.Most()) {
      // The script host's figure is no more than a guess at L1's: L1 is asked at the most that
      // the node takes, and judges.
      unfit_.insert_or_assign(item.Nonce, limit.error());
      limit = ceiling.Most();
    }
    const txmgr::TxCandidate candidate = CandidateFor(record, CV_TRY(std::move(limit)));
    planned_.push_back({
        .Stage = stage_,
        .Nonce = item.Nonce,
        .To = candidate.To,
        .Value = candidate.Value.value_or(BigInt(0)),
        .Data = candidate.TxData,
        .GasLimit = candidate.GasLimit,
        .GasNeed = UnlessUnfit(candidate.GasLimit, need, ceiling),
    });
  }
  return {};
}

/// Whether the plan replaces `last`, a version that an earlier run signed, with one of more gas,
/// as L1 needs.
bool KeyedBroadcaster::PlanRaises(const chain::Transaction& last) const {
  if (!plan_) {
    return false;
  }
  const auto planned = plan_->find(last.Nonce());
  return planned != plan_->end() && planned->second.Replaces &&
         planned->second.GasLimit > last.Gas();
}

/// Fails unless the plan holds `candidate` at `nonce`, for the stage that runs; gives it the
/// plan's gas where the plan gives more, as long as the node takes that much.
Status KeyedBroadcaster::FollowPlan(uint64_t nonce, const GasCeiling& ceiling,
                                    txmgr::TxCandidate& candidate) const {
  const std::string& stage = stage_;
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
  // The plan's gas ran on L1, and is what the funds check counted: the transaction gets that,
  // neither less nor more.
  if (planned->second.GasLimit > ceiling.Most()) {
    return Errorf(
        "the plan gives the transaction of stage {} at nonce {} {} gas, but the node now "
        "takes at most {} for one, so nothing of the stage was sent",
        stage, nonce, planned->second.GasLimit, ceiling.Most());
  }
  candidate.GasLimit = planned->second.GasLimit;
  return {};
}

/// Where L1 didn't run the whole plan, and not `candidate`: awaits `before`, those of the stage
/// handed to the manager before it, and tries it on L1 after the block where the account's last
/// transaction was mined, which holds what it builds on. Gives a failed reply where it is not to be
/// signed: one of `before` failed or reverted, which the stage reports, or it would revert or run
/// out of gas on L1, or it needs more gas there than the plan gave it, which the funds check
/// counted, and the account can't pay for that. Where it can, `candidate` gets L1's figure.
std::optional<KeyedBroadcaster::Reply> KeyedBroadcaster::TryBeforeSigning(
    const Context& context, std::span<const Reply> before, const GasCeiling& ceiling,
    txmgr::TxCandidate& candidate) const {
  if (!ran_on_l1_ || !candidate.Nonce ||
      std::ranges::find(*ran_on_l1_, *candidate.Nonce) != ran_on_l1_->end()) {
    return std::nullopt;
  }
  const auto refused = [&](Error error) {
    std::promise<txmgr::SendResponse> promise;
    promise.set_value({.Receipt = std::move(error)});
    return Reply{.Response = promise.get_future().share()};
  };
  BigInt mined = shared_->Account->MinedUpTo();
  for (const Reply& reply : before) {
    const Result<chain::Receipt>& receipt = reply.Response.get().Receipt;
    if (!receipt || receipt->Status != chain::ReceiptStatusSuccessful) {
      return refused(ErrNotSent);
    }
    mined = std::max(mined, receipt->BlockNumber.value_or(BigInt(0)));
  }
  const PlannedTx tx = {
      .Stage = stage_,
      .Nonce = *candidate.Nonce,
      .To = candidate.To,
      .Value = candidate.Value.value_or(BigInt(0)),
      .Data = candidate.TxData,
      .GasLimit = candidate.GasLimit,
      // Tried at the fees that it is signed with: the plan's may lie below a base fee that rose.
      .Offer = candidate.Fees.value_or(
          plan_->contains(*candidate.Nonce) ? plan_->at(*candidate.Nonce).Offer : txmgr::FeeCaps()),
  };
  const Result<PinnedBlock> after =
      PinLatest(context, *shared_->Client, mined.IsUint64() ? mined.Uint64() : 0);
  if (!after) {
    return refused(after.error().Wrap(
        fmt::format("failed to get the block to try the transaction of stage {} at nonce {} in, "
                    "so it wasn't sent",
                    tx.Stage, tx.Nonce)));
  }
  const Result<OnL1> ran = TryOnL1(
      context, *shared_->Client, shared_->Account->From(), tx, ceiling.Most(),
      [&] { return shared_->Account->Balance(context); }, shared_->Account->Bundle(), after->Hash);
  if (!ran) {
    // When the stage runs again, its scripts may then make something else in its place; a read
    // that failed, which may pass, is no refusal of L1's.
    if (const Status marked =
            rpc::IsTransient(ran.error()) ? Status() : Record().MarkNextRefused(tx.Stage);
        !marked) {
      logger_.Warn("failed to record that L1 refused a transaction", "err", marked.error());
    }
    return refused(ran.error().Wrap(
        "not signed, nor what follows it, as L1 refused it when it was tried alone (the node "
        "simulates no plan)"));
  }
  if (!ran->GasLimit || *ran->GasLimit <= candidate.GasLimit) {
    return std::nullopt;
  }
  // It goes with L1's figure where the account holds what that and the rest of the plan can cost
  // at most: the funds check counted the plan's gas.
  const uint64_t need = ran->GasUsed.value_or(*ran->GasLimit);
  // Padded, since what the node measured at its latest block may grow with the block that mines
  // it: the bare figure would risk a revert, which costs more than a refusal.
  const Status funds = FundsFor(context, tx.Nonce, candidate.Fees, ran->GasLimit);
  if (funds) {
    logger_.Warn("the transaction needs more gas on L1 than the plan gave it, and goes with L1's",
                 "stage", tx.Stage, "nonce", tx.Nonce, "planned", candidate.GasLimit, "onL1", need,
                 "gasLimit", *ran->GasLimit);
    candidate.GasLimit = *ran->GasLimit;
    return std::nullopt;
  }
  return refused(funds.error().Wrap(
      fmt::format("the transaction of stage {} at nonce {} needs {} gas on L1, more than the {} "
                  "that the plan gave it and counted the funds with, so it wasn't signed, nor "
                  "what follows it, since with {} gas",
                  tx.Stage, tx.Nonce, need, candidate.GasLimit, *ran->GasLimit)));
}

/// What the plan has left from `nonce` on, for an account that holds `balance`: that one with
/// `gas_limit`, and the new transactions of the stage that runs at `fees`, with which they are
/// signed, if given.
Rehearsed KeyedBroadcaster::RestOfPlan(uint64_t nonce, BigInt balance,
                                       const std::optional<txmgr::FeeCaps>& fees,
                                       std::optional<uint64_t> gas_limit) const {
  Rehearsed rest = {.Balance = std::move(balance)};
  if (!plan_) {
    return rest;
  }
  for (auto planned = plan_->lower_bound(nonce); planned != plan_->end(); ++planned) {
    PlannedTx& tx = rest.Txs.emplace_back(planned->second);
    if (fees && tx.Stage == stage_ && !tx.Signed && !tx.Replaces) {
      tx.FeeCap = fees->Fee;
    }
  }
  if (gas_limit && !rest.Txs.empty() && rest.Txs.front().Nonce == nonce) {
    rest.Txs.front().GasLimit = *gas_limit;
  }
  return rest;
}

/// Fails, as the plan's funds check does, unless the account's balance now pays for what the plan
/// has left from `nonce` on, that one with `gas_limit`, the stage's new ones at `fees`.
Status KeyedBroadcaster::FundsFor(const Context& context, uint64_t nonce,
                                  const std::optional<txmgr::FeeCaps>& fees,
                                  std::optional<uint64_t> gas_limit) const {
  const BigInt balance = CV_TRY(shared_->Account->Balance(context));
  return CheckFunds(shared_->Account->From(), RestOfPlan(nonce, balance, fees, gas_limit),
                    fees.value_or(txmgr::FeeCaps()));
}

/// `failure`, where it is the node's refusal for want of funds of the transaction at `nonce`, with
/// the figures: what the account holds now, what the version that was signed last and the rest of
/// the plan need at its fee cap, and what to fund the account with. Any other failure as it is.
Error KeyedBroadcaster::ForWantOfFunds(const Context& context, uint64_t nonce,
                                       const Error& refusal) const {
  if (!txmgr::IsRefusedForFunds(refusal)) {
    return refusal;
  }
  const std::vector<chain::Transaction> versions = shared_->Account->RecordedAt(nonce);
  const Result<BigInt> balance = shared_->Account->Balance(context);
  if (versions.empty() || !balance) {
    return refusal;
  }
  const chain::Transaction& last = versions.back();
  const txmgr::FeeCaps fees = {.Tip = last.GasTipCap(), .Fee = last.GasFeeCap()};
  Rehearsed rest = RestOfPlan(nonce, *balance, fees, last.Gas());
  if (rest.Txs.empty() || rest.Txs.front().Nonce != nonce) {
    // A nonce that is settled belongs to a stage that an earlier run recorded.
    const std::optional<NonceStanding> standing = shared_->Account->StandingAt(nonce);
    rest.Txs.insert(
        rest.Txs.begin(),
        SignedTx(standing && !standing->Stage.empty() ? standing->Stage : stage_, last));
  }
  rest.Txs.front().FeeCap = fees.Fee;
  return RefusedForFunds(shared_->Account->From(), rest,
                         refusal.Wrap("the node refused it for want of funds"), fees);
}

}  // namespace cv::deployer
