#include "deployer/broadcaster/keyed.h"

#include <map>

#include "base/failures.h"
#include "base/mutex.h"
#include "deployer/broadcaster/gas.h"
#include "deployer/broadcaster/tx_gas_cap.h"
#include "deployer/l1_node.h"
#include "net/txmgr/manager.h"
#include "script/addresses.h"

namespace cv::deployer {
namespace {

using namespace std::chrono_literals;
using script::BroadcastType;

/// Where the manager's sends find the recorder that the broadcaster was given, if any.
class RecorderSlot {
 public:
  void Set(PublicationRecorder recorder) {
    const MutexLock lock(mutex_);
    recorder_ = std::move(recorder);
  }

  Status Tell(const chain::Transaction& tx) {
    const MutexLock lock(mutex_);
    return recorder_ ? recorder_(tx.Nonce(), txmgr::HashOf(tx)) : Status();
  }

 private:
  // Held while the recorder runs, so that one is never replaced while it runs.
  Mutex mutex_;
  PublicationRecorder recorder_ ABSL_GUARDED_BY(mutex_);
};

txmgr::Config ManagerConfig(const KeyedBroadcasterOpts& options,
                            const std::shared_ptr<RecorderSlot>& recorder) {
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
      .NetworkTimeout = 10s,
      .ReceiptQueryInterval = 1s,
      .NumConfirmations = 1,
      .SafeAbortNonceTooLowCount = 3,
      .Signer = options.Signer,
      .From = options.From,
      .GasPriceEstimatorFn = DeployerGasPriceEstimator,
      .FirstNonce = options.FirstNonce,
      .BeforePublish = [recorder](const chain::Transaction& tx) { return recorder->Tell(tx); },
  };
}

Result<uint64_t> GasLimitWithin(const script::Broadcast& record, const GasCeiling& ceiling,
                                std::optional<uint64_t> measured = std::nullopt) {
  return PadGasLimit(record.Input, record.GasUsed, record.Type != BroadcastType::kCall, ceiling,
                     measured)
      .map_error(Wrap(fmt::format("transaction {} can't be sent", record.ID())));
}

txmgr::TxCandidate CandidateFor(const script::Broadcast& record, uint64_t gas_limit) {
  txmgr::TxCandidate candidate = {.TxData = record.Input, .GasLimit = gas_limit};
  if (record.Value) {
    candidate.Value = BigInt(*record.Value);
  }

  if (record.Type == BroadcastType::kCall) {
    candidate.To = record.To;
  } else if (record.Type == BroadcastType::kCreate2) {
    candidate.To = script::DeterministicDeployerAddress;
    candidate.TxData = Concat(record.Salt, record.Input);
  }
  return candidate;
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

class KeyedBroadcaster final : public Broadcaster {
 public:
  KeyedBroadcaster(const KeyedBroadcasterOpts& options, std::shared_ptr<RecorderSlot> recorder,
                   std::unique_ptr<txmgr::TxManager> manager)
      : logger_(options.Logger),
        chain_id_(options.ChainID),
        client_(options.Client),
        recorder_(std::move(recorder)),
        manager_(std::move(manager)) {}

  bool Hook(script::Broadcast broadcast) override {
    const MutexLock lock(queue_mutex_);
    queue_.push_back(std::move(broadcast));
    return true;
  }

  BroadcastReport Broadcast(const Context& context) override {
    const std::vector<script::Broadcast> records = TakeQueue();
    const Result<std::vector<Reply>> replies = Submit(context, records);
    if (!replies) {
      return {.Err = replies.error()};
    }

    BroadcastReport report;
    for (size_t i = 0; i < records.size(); ++i) {
      const Reply* reply = i < replies->size() ? &(*replies)[i] : nullptr;
      log::Logger logger =
          logger_.With("id", records[i].ID(), "completed", i + 1, "total", records.size());
      // That of the transaction: the record's own is the script's, and none for a CREATE2.
      if (reply != nullptr && reply->Nonce) {
        logger = logger.With("nonce", *reply->Nonce);
      }
      const Result<chain::Receipt> receipt =
          reply != nullptr ? reply->Response.get().Receipt : ErrNotSent;
      if (reply != nullptr && !receipt && !reply->Response.get().Versions.empty()) {
        unfinished_.push_back(
            {.Nonce = reply->Response.get().Nonce, .Versions = reply->Response.get().Versions});
      }
      report.Results.push_back(Judge(records[i], receipt, logger));
    }

    Reread(context, report.Results);

    // What failed once the context ended failed for the reason it ended, which is told once.
    report.Err = FailuresOf(report.Results);
    if (!report.Err && !context.Cause()) {
      report.Err = context.Cause();
    }
    return report;
  }

  std::vector<UnfinishedSend> Unfinished() const override { return unfinished_; }

  void RecordPublications(const PublicationRecorder& recorder) override {
    recorder_->Set(recorder);
  }

  Result<uint64_t> GasLimitOf(const Context& context, const script::Broadcast& broadcast,
                              std::optional<uint64_t> measured) override {
    const chain::Header latest = CV_TRY(client_->HeaderByNumber(ForRequest(context), eth::kLatest),
                                        "failed to get latest block");
    const GasCeiling ceiling = CV_TRY(CeilingAt(context, latest));
    const uint64_t limit = CV_TRY(GasLimitWithin(broadcast, ceiling, measured));
    quoted_[broadcast.ID()] = limit;
    return limit;
  }

 private:
  /// What the node takes for one transaction now. Whether it caps transactions of its own is asked
  /// once, before the first transaction, since that is a rule of the node rather than of a block.
  Result<GasCeiling> CeilingAt(const Context& context, const chain::Header& latest) {
    if (!tx_gas_cap_) {
      tx_gas_cap_ = CV_TRY(ProbeTxGasCap(context, *client_, chain_id_, latest));
    }
    return GasCeiling{.Block = latest.GasLimit, .TxCap = *tx_gas_cap_};
  }

  /// The limit of `record`: that which was quoted for it, if the node still takes so much.
  Result<uint64_t> GasLimitFor(const script::Broadcast& record, const GasCeiling& ceiling) {
    const auto quote = quoted_.find(record.ID());
    if (quote != quoted_.end()) {
      const uint64_t limit = quote->second;
      quoted_.erase(quote);
      if (limit <= ceiling.Most()) {
        return limit;
      }
    }
    return GasLimitWithin(record, ceiling);
  }

  /// Hands the records to the manager. Gives a reply for each, up to where it had to stop.
  Result<std::vector<Reply>> Submit(const Context& context,
                                    std::span<const script::Broadcast> records) {
    std::vector<Reply> replies;
    if (records.empty()) {
      return replies;
    }
    const chain::Header latest = CV_TRY(client_->HeaderByNumber(ForRequest(context), eth::kLatest),
                                        "failed to get latest block");

    // All are priced before the first is sent, so that a stage sends nothing that can't all go.
    const GasCeiling ceiling = CV_TRY(CeilingAt(context, latest));
    std::vector<txmgr::TxCandidate> candidates;
    for (const script::Broadcast& record : records) {
      candidates.push_back(CandidateFor(record, CV_TRY(GasLimitFor(record, ceiling))));
    }

    // No record may get the nonce of a failed one: it would run without what it builds on. A
    // failure may also come after this check, while the next record is being priced.
    for (size_t i = 0; i < records.size() && std::ranges::none_of(replies, HasFailed); ++i) {
      candidates[i].FollowsLast = i > 0;
      txmgr::PendingSend send = manager_->SendAsync(context, candidates[i]);
      replies.push_back({.Response = send.Response.share(), .Nonce = send.Nonce});
      if (send.Nonce) {
        logger_.Info("transaction broadcasted", "id", records[i].ID(), "nonce", *send.Nonce);
      } else {
        logger_.Info("transaction broadcasted", "id", records[i].ID());
      }
    }
    return replies;
  }

  /// Reads the receipts of what succeeded again, once all are in, on a context that an interrupt
  /// doesn't end: each must still stand in the node's chain. An answer that contradicts one is
  /// asked again for a while, as it may come from a replica that lags; one that stays fails its
  /// record. A node that can't be read is no verdict, and the receipt stands.
  void Reread(const Context& context, std::span<BroadcastResult> results) const {
    const Context checks = ForChecks(context);
    for (BroadcastResult& result : results) {
      if (!result.Err || !result.Receipt) {
        continue;
      }
      const Result<Status> standing = Standing(checks, result.TxHash);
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

  Result<Status> Standing(const Context& context, const Hash& tx) const {
    for (int attempt = 0;; ++attempt) {
      Result<Status> verdict = Stands(context, tx);
      if ((verdict && *verdict) || attempt + 1 == kCheckAttempts) {
        return verdict;
      }
      CV_TRY(context.Sleep(CheckPause(attempt)));
    }
  }

  /// The hash of the node's block at `number`, as the node gives it where it can: one computed from
  /// a header with fields of a later fork than ours would differ for every block. An answer with a
  /// block of another number, as a replica that lags may give, says nothing of this one.
  Result<Hash> CanonicalHash(const Context& context, const BigInt& number) const {
    eth::ReportedHeader block;
    if (auto* client = dynamic_cast<eth::Client*>(client_.get())) {
      block = CV_TRY(client->ReportedHeaderByNumber(ForRequest(context), number));
    } else {
      block.Header = CV_TRY(client_->HeaderByNumber(ForRequest(context), number));
    }
    if (block.Header.Number != number) {
      return Errorf("the node answered with block {}", block.Header.Number);
    }
    if (block.Hash) {
      return *block.Hash;
    }
    return block.Header.Hash();
  }

  Result<Status> Stands(const Context& context, const Hash& tx) const {
    const Result<chain::Receipt> receipt = client_->TransactionReceipt(ForRequest(context), tx);
    if (receipt.Is(eth::NotFound) || (receipt && !receipt->BlockNumber)) {
      return Status(
          Errorf("transaction {} was mined, but is in no block of the node's chain now", tx));
    }
    CV_TRY(receipt, "failed to read the receipt of transaction {} again", tx);
    const Hash hash = CV_TRY(CanonicalHash(context, *receipt->BlockNumber),
                             "failed to read block {}", *receipt->BlockNumber);
    if (hash != receipt->BlockHash) {
      return Status(Errorf(
          "transaction {} was mined in block {} {}, which the node's chain no longer holds: its "
          "block {} is {}",
          tx, *receipt->BlockNumber, receipt->BlockHash, *receipt->BlockNumber, hash));
    }
    return Status();
  }

  std::vector<script::Broadcast> TakeQueue() {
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
  const std::shared_ptr<RecorderSlot> recorder_;
  const std::unique_ptr<txmgr::TxManager> manager_;

  // Used only on the thread that broadcasts.
  std::optional<std::optional<uint64_t>> tx_gas_cap_;  ///< Unknown until first needed.
  std::map<Hash, uint64_t> quoted_;                    ///< Gas limits given out, by record.
  std::vector<UnfinishedSend> unfinished_;

  // A host may hook records on another thread than the one that broadcasts them.
  Mutex queue_mutex_;
  std::vector<script::Broadcast> queue_ ABSL_GUARDED_BY(queue_mutex_);
};

}  // namespace

Result<std::unique_ptr<Broadcaster>> NewKeyedBroadcaster(const KeyedBroadcasterOpts& options) {
  auto recorder = std::make_shared<RecorderSlot>();
  auto manager = CV_TRY(txmgr::SimpleTxManager::FromConfig("transactor", options.Logger,
                                                           std::make_shared<txmgr::NoopTxMetrics>(),
                                                           ManagerConfig(options, recorder)),
                        "failed to create tx manager");
  return std::make_unique<KeyedBroadcaster>(options, std::move(recorder), std::move(manager));
}

}  // namespace cv::deployer
