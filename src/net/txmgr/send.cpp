#include "net/txmgr/send.h"

#include "net/txmgr/publisher.h"

namespace cv::txmgr {
namespace {

/// How long the last look for a receipt may keep a caller who has cancelled waiting.
constexpr std::chrono::seconds kLastLookWhenCancelled(1);

/// The moments at which something is repeated. Those that are missed are dropped.
class Ticker {
 public:
  Ticker(const Clock& clock, Duration period)
      : clock_(clock), period_(period), next_(clock.After(period)) {}

  TimePoint Next() const { return next_; }

  /// Whether a moment has come since the last call.
  bool Take() {
    const Duration late = clock_.Now() - next_;
    if (late < Duration::zero()) {
      return false;
    }
    next_ = clock_.After(period_ - late % period_);
    return true;
  }

 private:
  const Clock& clock_;
  const Duration period_;
  TimePoint next_;
};

/// One thread both publishes and polls, so it never raises the fees of a transaction that it
/// could have known to be mined.
class Send {
 public:
  Send(Context context, Sender& sender, std::span<const chain::Transaction> tx)
      : context_(std::move(context)),
        sender_(sender),
        state_(sender.Config.SafeAbortNonceTooLowCount, sender.Config.TxNotInMempoolTimeout,
               context_.GetClock()),
        watcher_(sender, state_),
        publisher_(sender, state_, watcher_, tx.front(), tx.back()) {
    for (const chain::Transaction& earlier : tx.first(tx.size() - 1)) {
      watcher_.Watch(earlier, context_.Now());
    }
  }

  Result<chain::Receipt> Run(std::vector<Hash>* versions) {
    Result<chain::Receipt> receipt = PublishAndWait();
    if (!receipt) {
      receipt = LastLook(receipt.error());
    }
    if (versions != nullptr) {
      *versions = watcher_.Hashes();
    }

    watcher_.Report(receipt, context_.Now());
    if (receipt) {
      sender_.Metrics->RecordGasBumpCount(publisher_.BumpCount());
      sender_.Metrics->TxConfirmed(*receipt);
    }
    return receipt;
  }

 private:
  Result<chain::Receipt> PublishAndWait() {
    Ticker resubmission(context_.GetClock(), sender_.Fees().ResubmissionTimeout);
    Ticker query(context_.GetClock(), sender_.Config.ReceiptQueryInterval);

    for (bool first = true, publish = true;; first = false, publish = resubmission.Take()) {
      if (publish && !first && state_.NodeHasNonce() && !state_.IsWaitingForConfirmation()) {
        CV_TRY(CheckForGap());
      }
      if (publish && !state_.IsWaitingForConfirmation()) {
        CV_TRY(Publish(/*again=*/!first));
      }

      // What looks critical, or a used nonce, may be the work of a version that was mined since
      // the last query.
      const bool in_doubt = publish && (!state_.CriticalError() || state_.WasLastNonceTooLow());
      if (!in_doubt) {
        CV_TRY(context_.SleepUntil(std::min(resubmission.Next(), query.Next())));
      }
      if (in_doubt || query.Take()) {
        ReceiptWatcher::Findings findings = watcher_.Poll(context_);
        PassTurnIfTaken();
        if (findings.IsConfirmed) {
          return std::move(*findings.Mined);
        }
        if (in_doubt) {
          if (std::optional<chain::Receipt> held = CV_TRY(AbortIfCritical(findings.IsComplete))) {
            return *std::move(held);
          }
        }
        if (in_doubt && state_.WasLastNonceTooLow() && findings.IsComplete && !findings.Mined) {
          CV_TRY(CheckIfNonceTaken());
        }
      }
    }
  }

  Status Publish(bool again) {
    if (sender_.Closed) {
      sender_.TxLogger(publisher_.Current())
          .Warn("TxManager closed, aborting transaction submission");
      return ErrClosed;
    }
    if (again) {
      if (const Status may = sender_.Account->MayPublishAgain(context_, publisher_.Current());
          !may) {
        sender_.TxLogger(publisher_.Current())
            .Warn("Aborting transaction submission", "err", may.error());
        return may;
      }
    }
    const Status published = publisher_.Publish(context_);
    PassTurnIfTaken();
    if (!published) {
      sender_.TxLogger(publisher_.Current())
          .Warn("Aborting transaction submission", "err", published.error());
    }
    return published;
  }

  /// Fails if the node holds the transaction, but can't mine it for want of lower nonces that no
  /// send of ours holds, such as those of transactions that a reorganisation took out. A failed
  /// read proves nothing.
  Status CheckForGap() const {
    const Config& config = sender_.Config;
    const uint64_t nonce = publisher_.Current().Nonce();
    // What no send holds is taken before the count is read: a send that ends mined in between is
    // below the count then, not a nonce that no send held.
    const std::vector<uint64_t> unheld = sender_.Account->Unheld(nonce, 0);
    const Result<uint64_t> latest = sender_.AccountCount(context_);
    if (!latest || *latest >= nonce) {
      return {};
    }
    std::vector<uint64_t> missing;
    std::ranges::copy_if(unheld, std::back_inserter(missing),
                         [&](uint64_t lower) { return lower >= *latest; });
    if (missing.empty()) {
      return {};
    }
    const Result<uint64_t> pending =
        config.Backend->PendingNonceAt(sender_.ForRequest(context_), config.From);
    const Error gap = Errorf(
        "transaction {} at nonce {} waits behind {} of {}, which the node holds no "
        "transaction at (its latest nonce is {}, its pending one {}): a reorganisation may have "
        "taken them out, and nothing behind them can be mined until they are published again",
        HashOf(publisher_.Current()), nonce, NamedNonces(missing), config.From, *latest,
        pending ? std::to_string(*pending) : std::string("unknown"));
    sender_.TxLogger(publisher_.Current()).Warn("Aborting transaction submission", "err", gap);
    return gap;
  }

  /// Until the node holds this nonce, a later one would wait behind a gap. The account hears of
  /// it once.
  void PassTurnIfTaken() {
    if (!state_.NodeHasNonce()) {
      return;
    }
    sender_.Nonces.MarkTaken(publisher_.Current().Nonce());
    if (!published_) {
      published_ = true;
      sender_.Account->Published(publisher_.Current());
    }
  }

  /// A used nonce is no failure until the node has said of each version that it didn't use it.
  /// Where it gives no receipt of one of ours that its blocks name there, as a node that keeps no
  /// index of transactions, that version's receipt in its block ends the send, as one confirmation.
  Result<std::optional<chain::Receipt>> AbortIfCritical(bool all_receipts_known) {
    const Status critical = state_.CriticalError();
    if (critical || (critical.Is(ErrNonceTooLow) && !all_receipts_known)) {
      return std::nullopt;
    }
    if (!critical.Is(ErrNonceTooLow)) {
      sender_.TxLogger(publisher_.Current())
          .Warn("Aborting transaction submission", "err", critical.error());
      return critical.error().Wrap("aborted tx send due to critical error");
    }
    // No version of ours is mined: what holds the nonce is the account's to tell.
    const Result<NonceHolder> holder =
        sender_.Account->HolderOf(context_, Nonce(), watcher_.Hashes());
    if (holder && holder->Holder == NonceHolder::kOurs && sender_.Config.NumConfirmations == 1) {
      const Result<std::optional<chain::Receipt>> held =
          sender_.Account->ReceiptOfHolder(context_, *holder);
      if (held && *held) {
        return *held;
      }
    }
    const Error used = NonceUsed(holder);
    sender_.TxLogger(publisher_.Current()).Warn("Aborting transaction submission", "err", used);
    return used;
  }

  /// Fails at once when the node shows that another transaction took the nonce, rather than after
  /// so many resubmissions: its count is past the nonce, it holds no version of ours, it has a
  /// receipt for none when asked again after that, as a block may show late, and the account's
  /// rule names another holder. A failed or doubtful read proves nothing.
  Status CheckIfNonceTaken() {
    const uint64_t nonce = publisher_.Current().Nonce();
    const Result<uint64_t> latest = sender_.AccountCount(context_);
    if (!latest || *latest <= nonce) {
      return {};
    }
    for (const Hash& version : watcher_.Hashes()) {
      const Result<bool> known =
          sender_.Config.Backend->KnowsTransaction(sender_.ForRequest(context_), version);
      if (!known || *known) {
        return {};
      }
    }
    const ReceiptWatcher::Findings again = watcher_.Poll(context_);
    if (!again.IsComplete || again.Mined) {
      return {};
    }
    const Result<NonceHolder> holder =
        sender_.Account->HolderOf(context_, nonce, watcher_.Hashes());
    if (!holder || holder->Holder != NonceHolder::kAnother) {
      return {};
    }
    const Error taken = NonceUsed(holder);
    sender_.TxLogger(publisher_.Current()).Warn("Aborting transaction submission", "err", taken);
    return taken;
  }

  uint64_t Nonce() const { return publisher_.Current().Nonce(); }

  /// Why the nonce, which the node says is used, holds no version of ours that it gives a receipt
  /// of, as `holder` tells which transaction holds it. Only another holder makes it a used nonce
  /// (`ErrNonceTooLow`): that the node can't tell, or gives no receipt of ours, blames no other
  /// sender.
  Error NonceUsed(const Result<NonceHolder>& holder) const {
    const Address& from = sender_.Config.From;
    if (holder && holder->Holder == NonceHolder::kAnother) {
      const Error failure = Error(ErrNonceTooLow).Wrap("aborted tx send due to critical error");
      return Error(
          fmt::format("{}: nonce {} of {} was taken by a transaction that is not this one{}",
                      failure.String(), Nonce(), from,
                      holder->Tx ? fmt::format(" (transaction {})", *holder->Tx) : std::string()),
          {failure}, NonceTaken{.Nonce = Nonce(), .Tx = holder->Tx});
    }
    if (holder && holder->Holder == NonceHolder::kOurs) {
      return Errorf(
          "aborted tx send: the node holds transaction {} at nonce {} of {}, but gives no receipt "
          "of it",
          holder->Tx.value_or(HashOf(publisher_.Current())), Nonce(), from);
    }
    return Errorf(
        "aborted tx send: nonce {} of {} is used on L1, but the node gives no receipt of this "
        "transaction's versions, nor tells which transaction used it{}",
        Nonce(), from, holder ? std::string() : fmt::format(" ({})", holder.error()));
  }

  /// The receipt of a version that was mined after all, or else `failure`.
  Result<chain::Receipt> LastLook(const Error& failure) {
    const bool cancelled = context_.StopToken().stop_requested();
    const Context look =
        Context(context_.GetClock())
            .WithTimeout(cancelled ? kLastLookWhenCancelled : sender_.Config.NetworkTimeout);
    const std::stop_callback on_cancel(cancelled ? std::stop_token() : context_.StopToken(),
                                       [&] { look.Cancel(); });
    ReceiptWatcher::Findings findings = watcher_.Poll(look);

    // The block of a receipt is one confirmation, even if the node won't show its tip.
    if (findings.IsConfirmed || (findings.Mined && sender_.Config.NumConfirmations == 1)) {
      return std::move(*findings.Mined);
    }
    return failure.Is(ErrDeadlineExceeded) ? state_.Explain(failure) : failure;
  }

  const Context context_;
  Sender& sender_;
  SendState state_;
  ReceiptWatcher watcher_;
  Publisher publisher_;
  bool published_ = false;  ///< Whether the account heard that the node holds the nonce.
};

}  // namespace

Result<chain::Receipt> SendTx(const Context& context, Sender& sender,
                              std::span<const chain::Transaction> tx, std::vector<Hash>* versions) {
  const uint64_t nonce = tx.back().Nonce();
  const Status turn = sender.Nonces.AwaitTurn(context, nonce);
  Result<chain::Receipt> receipt = turn ? Send(context, sender, tx).Run(versions) : turn.error();
  if (receipt) {
    sender.Account->Mined(nonce, *receipt);
  } else {
    sender.Account->Lost(nonce);
  }
  sender.Nonces.Finish(nonce, receipt.has_value());
  return receipt;
}

}  // namespace cv::txmgr
