#include "deployer/broadcaster/keyed_rehearsal.h"

#include <map>

#include "deployer/broadcaster/candidate.h"
#include "deployer/l1_reader.h"

namespace cv::deployer {
namespace {

using script::BroadcastType;

/// Runs against the nonces, the record and the node of a keyed broadcaster as they are, and sends
/// nothing: each broadcast is planned as the broadcaster would send it, with the checks that it
/// makes before it sends.
class KeyedRehearsal final : public Rehearsal {
 public:
  KeyedRehearsal(KeyedView& keyed, NonceCursor cursor, std::vector<NonceStanding> settle)
      : keyed_(keyed), cursor_(std::move(cursor)), settle_(std::move(settle)) {}

  bool Hook(script::Broadcast broadcast) override {
    queue_.push_back({.Record = std::move(broadcast), .Nonce = cursor_.Position++});
    return true;
  }

  std::optional<uint64_t> BeginStage(std::string_view stage) override {
    stage_ = stage;
    return cursor_.Begin(keyed_.Account().Ledger(), stage);
  }

  bool SendsFirst() const override { return !settle_.empty() || !planned_.empty(); }

  bool IsRecordedNext(const script::Broadcast& broadcast, uint64_t ahead) const override {
    return keyed_.IsRecordedAt(broadcast, cursor_.Position + ahead);
  }

  Result<uint64_t> GasLimitOf(const Context& context, const script::Broadcast& broadcast,
                              std::optional<uint64_t> measured) override {
    const GasCeiling ceiling = CV_TRY(Ceiling(context));
    if (measured) {
      measured_[broadcast.ID()] = *measured;
    }
    return GasLimitWithin(broadcast, ceiling, measured);
  }

  BroadcastReport Broadcast(const Context& context, const StageChecks& /*checks*/) override {
    const std::vector<Queued> queued = std::exchange(queue_, {});
    BroadcastReport report;
    report.Results.reserve(queued.size());
    for (const Queued& item : queued) {
      report.Results.push_back({.Broadcast = item.Record});
    }
    report.Err = Plan(context, queued);
    return report;
  }

  Result<Rehearsed> Conclude(const Context& context) override {
    std::vector<PlannedTx> txs;
    txs.reserve(settle_.size() + planned_.size());
    for (const NonceStanding& standing : settle_) {
      txs.push_back(SignedTx(standing.Stage, standing.Versions.back()));
    }
    txs.insert(txs.end(), planned_.begin(), planned_.end());
    std::ranges::stable_sort(txs, {}, &PlannedTx::Nonce);
    if (txs.empty()) {
      return Rehearsed{};
    }

    // What the manager would price a transaction at now, and the fee cap that the run may come to
    // sign with once its own tips raise what the node suggests.
    const txmgr::GasPrices prices =
        CV_TRY(keyed_.SuggestGasPriceCaps(context), "failed to price the plan");
    const BigInt fee_cap = txmgr::CalcGasFeeCap(prices.BaseFee, HighestTip(prices.TipCap));
    const chain::Header latest =
        CV_TRY(keyed_.Node().HeaderByNumber(ForRequest(context), eth::kLatest),
               "failed to get latest block");
    auto* reader = dynamic_cast<eth::ChainStateReader*>(&keyed_.Node());
    if (reader == nullptr) {
      return Errorf("the L1 client can't read balances");
    }
    const BigInt balance =
        CV_TRY(reader->BalanceAt(ForRequest(context), keyed_.Account().From(), eth::kLatest),
               "failed to get the balance of {}", keyed_.Account().From());
    Rehearsed rehearsed = {
        .Balance = balance,
        .GasPrice =
            std::min(fee_cap, latest.BaseFee.value_or(BigInt(0)) + HighestTip(prices.TipCap)),
    };
    // A version that waits costs no more than it offers while the base fee is within its fee cap,
    // as a new transaction costs no more than its own; one that the base fee outgrew is replaced at
    // once at the market's fees. One with too little gas is replaced at once too, at no less than
    // the bump over its fees that the node asks of a replacement.
    const BigInt base_fee = latest.BaseFee.value_or(BigInt(0));
    const txmgr::GasPrices highest = {.TipCap = HighestTip(prices.TipCap),
                                      .BaseFee = prices.BaseFee,
                                      .BlobBaseFee = prices.BlobBaseFee};
    for (PlannedTx& tx : txs) {
      if (const auto replaced = replaced_.find(tx.Nonce);
          tx.Replaces && replaced != replaced_.end()) {
        tx.FeeCap =
            txmgr::UpdateFees(replaced->second, highest, /*is_blob_tx=*/false, log::Logger()).Fee;
      } else if (tx.Signed && tx.FeeCap >= base_fee) {
        continue;
      }
      tx.FeeCap = std::max(tx.FeeCap, fee_cap);
    }
    rehearsed.Txs = std::move(txs);
    return rehearsed;
  }

 private:
  Result<GasCeiling> Ceiling(const Context& context) {
    const chain::Header latest =
        CV_TRY(keyed_.Node().HeaderByNumber(ForRequest(context), eth::kLatest),
               "failed to get latest block");
    return keyed_.CeilingAt(context, latest);
  }

  /// A transaction that an earlier run signed, at the fees that it offers.
  static PlannedTx SignedTx(std::string stage, const chain::Transaction& tx) {
    return {
        .Stage = std::move(stage),
        .Nonce = tx.Nonce(),
        .To = tx.To(),
        .Value = tx.Value(),
        .Data = tx.Data(),
        .GasLimit = tx.Gas(),
        .GasNeed = tx.Gas(),
        .FeeCap = tx.GasFeeCap(),
        .Signed = true,
    };
  }

  /// Plans what the broadcaster would send of `queued`, which fails where it would fail.
  Status Plan(const Context& context, std::span<const Queued> queued) {
    if (queued.empty()) {
      return {};
    }
    CV_TRY(keyed_.CheckNonces(context, queued, planned_));
    const GasCeiling ceiling = CV_TRY(Ceiling(context));
    for (const Queued& item : queued) {
      const script::Broadcast& record = item.Record;
      const bool creation = record.Type != BroadcastType::kCall;
      const auto quote = measured_.find(record.ID());
      const std::optional<uint64_t> measured =
          quote != measured_.end() ? std::optional(quote->second) : std::nullopt;
      const uint64_t need = CV_TRY(GasNeed(record.Input, record.GasUsed, creation, measured));
      const std::vector<chain::Transaction> versions = keyed_.Account().RecordedAt(item.Nonce);
      if (!versions.empty()) {
        if (keyed_.Account().MinedAt(item.Nonce)) {
          continue;
        }
        const chain::Transaction& last = versions.back();
        PlannedTx& tx = planned_.emplace_back(SignedTx(stage_, last));
        if (last.Gas() < need) {
          // The broadcaster replaces it with one that has the gas that it would quote now.
          tx.GasLimit = std::max(CV_TRY(GasLimitWithin(record, ceiling, measured)), last.Gas());
          tx.GasNeed = std::min(tx.GasLimit, need);
          tx.Signed = false;
          tx.Replaces = true;
          replaced_[item.Nonce] = {.Tip = last.GasTipCap(), .Fee = last.GasFeeCap()};
        }
        continue;
      }
      const txmgr::TxCandidate candidate =
          CandidateFor(record, CV_TRY(GasLimitWithin(record, ceiling, measured)));
      planned_.push_back({
          .Stage = stage_,
          .Nonce = item.Nonce,
          .To = candidate.To,
          .Value = candidate.Value.value_or(BigInt(0)),
          .Data = candidate.TxData,
          .GasLimit = candidate.GasLimit,
          .GasNeed = std::min(candidate.GasLimit, need),
      });
    }
    return {};
  }

  KeyedView& keyed_;
  NonceCursor cursor_;
  std::vector<NonceStanding> settle_;
  std::string stage_;
  std::vector<Queued> queue_;
  std::vector<PlannedTx> planned_;
  std::map<Hash, uint64_t> measured_;            ///< What the node measured, by record.
  std::map<uint64_t, txmgr::FeeCaps> replaced_;  ///< The fees of what is replaced, by nonce.
};

}  // namespace

std::unique_ptr<Rehearsal> NewKeyedRehearsal(KeyedView& keyed, NonceCursor cursor,
                                             std::vector<NonceStanding> settle) {
  return std::make_unique<KeyedRehearsal>(keyed, std::move(cursor), std::move(settle));
}

}  // namespace cv::deployer
