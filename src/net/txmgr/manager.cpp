/*
 * Takes the transactions of one account from candidate to receipt. A candidate is signed in
 * `Prepare`, while versions signed before enter through `ResumeAsync` or `ReplaceWith`; either way
 * `Complete` publishes and waits, on the caller's thread for `Send` and on one of `sends_`
 * otherwise. Signing is done before an asynchronous call returns. The sends share `sender_` and
 * the count in `pending_`, which goes up once before `Complete` and must come down once after.
 */
#include "net/txmgr/manager.h"

#include "net/retry.h"
#include "net/txmgr/craft.h"
#include "net/txmgr/fees.h"
#include "net/txmgr/send.h"

namespace cv::txmgr {
namespace {

// Thirty tries with two seconds between them make about 58 seconds of pauses, unless the context
// ends first. `Prepare` and `FeesForNew` share both values.
constexpr int kCraftAttempts = 30;
constexpr std::chrono::seconds kCraftPause(2);

/// A wait that the end of `context` cut short says only "canceled". The context knows why, and a
/// caller that ends many sends at once learns it from each.
Error WhyEnded(const Context& context, const Error& failure) {
  // A false `Status` holds an error, here the reason why the context ended. A failure other than a
  // cancellation is kept, even if the context has ended too.
  const Status cause = context.Cause();
  return !cause && failure.Is(ErrCanceled) ? cause.error() : failure;
}

}  // namespace

Result<std::unique_ptr<SimpleTxManager>> SimpleTxManager::FromConfig(
    std::string_view name, const log::Logger& logger, std::shared_ptr<TxMetricer> metrics,
    Config config) {
  CV_TRY(config.Check(), "invalid config");
  // `std::make_unique` can't reach the private constructor, hence the plain `new`.
  return std::unique_ptr<SimpleTxManager>(
      new SimpleTxManager(std::move(config), logger.With("service", name), std::move(metrics)));
}

Result<chain::Receipt> SimpleTxManager::Send(const Context& context, const TxCandidate& candidate) {
  // One context serves both steps, so the timeout covers them together: of 60 seconds, 10 spent on
  // signing leave 50 for the confirmation.
  const Context send = ForSend(context);
  const chain::Transaction tx = CV_TRY(Prepare(send, candidate));
  return Complete(send, std::span(&tx, 1));
}

PendingSend SimpleTxManager::SendAsync(const Context& context, const TxCandidate& candidate) {
  const Context send = ForSend(context);
  Result<chain::Transaction> tx = Prepare(send, candidate);
  // No thread is started for a failure: the caller gets a future that is ready at once, and no
  // nonce.
  if (!tx) {
    std::promise<SendResponse> failed;
    failed.set_value({.Receipt = tx.error()});
    return {.Response = failed.get_future()};
  }
  return Run(send, {*std::move(tx)});
}

PendingSend SimpleTxManager::ResumeAsync(const Context& context,
                                         std::vector<chain::Transaction> versions) {
  // `Prepare` is skipped here, so the send must be counted by hand before `Complete` takes it off
  // again. `versions` must not be empty, as its last element is read.
  CountPending(+1);
  sender_.Nonces.Claim(versions.back().Nonce());
  return Run(ForSend(context), std::move(versions));
}

PendingSend SimpleTxManager::ReplaceAsync(const Context& context,
                                          std::vector<chain::Transaction> versions, uint64_t gas) {
  return ReplaceWith(context, std::move(versions),
                     [&](const Context& send, const std::vector<chain::Transaction>& signed_) {
                       return ReplaceGas(send, sender_, signed_.back(), signed_.front(), gas);
                     });
}

PendingSend SimpleTxManager::CancelAsync(const Context& context,
                                         std::vector<chain::Transaction> versions) {
  return ReplaceWith(context, std::move(versions),
                     [&](const Context& send, const std::vector<chain::Transaction>& signed_) {
                       return Cancellation(send, sender_, signed_.back(), signed_.front());
                     });
}

PendingSend SimpleTxManager::ReplaceWith(const Context& context,
                                         std::vector<chain::Transaction> versions,
                                         const Replace& replace) {
  const Context send = ForSend(context);
  // The count and the nonce are touched only after signing has succeeded, so a failure has nothing
  // to undo. The error names the last of the old versions, since the replacement joins them later.
  Result<chain::Transaction> replacement =
      IsClosed() ? Result<chain::Transaction>(ErrClosed) : replace(send, versions);
  if (!replacement) {
    std::promise<SendResponse> failed;
    failed.set_value({.Receipt = WhyEnded(send, replacement.error())
                                     .Wrap(fmt::format("failed to replace transaction {}",
                                                       HashOf(versions.back())))});
    return {.Response = failed.get_future()};
  }
  versions.push_back(*std::move(replacement));
  CountPending(+1);
  sender_.Nonces.Claim(versions.back().Nonce());
  return Run(send, std::move(versions));
}

PendingSend SimpleTxManager::Run(const Context& send, std::vector<chain::Transaction> versions) {
  // A promise can't be copied; behind a shared pointer, the task that captures it can be.
  const auto promise = std::make_shared<std::promise<SendResponse>>();
  // The nonce and the future are taken before the task starts, because it moves `versions` away
  // and may fulfil the promise at any time.
  PendingSend pending{.Nonce = versions.back().Nonce(), .Response = promise->get_future()};
  sends_.Run([this, promise, send, versions = std::move(versions)] {
    // The destructor's stop request cancels the send through this callback. If the request came
    // before the thread got here, the callback runs at once, so a late starter is cancelled too.
    const std::stop_callback cancel(abandoned_.get_token(), [&] { send.Cancel(); });
    std::vector<Hash> hashes;
    Result<chain::Receipt> receipt = Complete(send, versions, &hashes);
    // `Complete` has lowered the count by now, so a caller that holds the response no longer finds
    // this send in it.
    promise->set_value({.Receipt = std::move(receipt),
                        .Nonce = versions.back().Nonce(),
                        .Versions = std::move(hashes)});
  });
  return pending;
}

Context SimpleTxManager::ForSend(const Context& context) const {
  const Duration timeout = sender_.Config.TxSendTimeout;
  // Zero means no time limit. Even then the send gets a child context, so that cancelling it
  // leaves the caller's own context alone.
  return timeout == Duration::zero() ? context.Child() : context.WithTimeout(timeout);
}

void SimpleTxManager::CountPending(int64_t change) {
  sender_.Metrics->RecordPendingTx(pending_ += change);
}

Result<chain::Transaction> SimpleTxManager::Prepare(const Context& context,
                                                    const TxCandidate& candidate) {
  if (IsClosed()) {
    return ErrClosed;
  }
  // Counted once for the whole series of tries, not for each.
  CountPending(+1);

  const auto attempt = [&]() -> Result<chain::Transaction> {
    if (IsClosed()) {
      return ErrClosed;
    }
    Result<chain::Transaction> tx = CraftTx(context, sender_, candidate);
    if (!tx) {
      sender_.Log.Warn("Failed to create a transaction, will retry", "err", tx.error());
    }
    return tx;
  };

  // A count that has passed the one that the transaction was made for stays so; one below it may
  // be a lagging node's.
  const auto moved = [](const Error& error) {
    const auto* count = error.As<CountMoved>();
    return count != nullptr && count->HasPassed();
  };
  auto tx = retry::Do(context, kCraftAttempts, retry::Fixed(kCraftPause), attempt, moved);
  if (!tx) {
    sender_.Nonces.Reset();
    // `Complete` never runs for a send that could not be signed, so its count is taken back here.
    CountPending(-1);
  }
  if (!tx) {
    return WhyEnded(context, tx.error()).Wrap("failed to create the tx");
  }
  return tx;
}

Result<chain::Receipt> SimpleTxManager::Complete(const Context& context,
                                                 std::span<const chain::Transaction> tx,
                                                 std::vector<Hash>* versions) {
  Result<chain::Receipt> receipt = SendTx(context, sender_, tx, versions);
  // Comes before the result is looked at, so that success and failure both end the count.
  CountPending(-1);
  if (!receipt) {
    return WhyEnded(context, receipt.error());
  }
  return receipt;
}

Result<GasPrices> SimpleTxManager::SuggestGasPriceCaps(const Context& context) {
  return sender_.SuggestGasPriceCaps(context);
}

// Signs nothing, and so leaves the pending count and the nonces as they are.
Result<FeeCaps> SimpleTxManager::FeesForNew(const Context& context) {
  // Asked as often as a transaction's own pricing is, which this takes the place of.
  const auto price = [&]() -> Result<FeeCaps> {
    const Result<GasPrices> market = sender_.SuggestGasPriceCaps(context);
    if (!market) {
      sender_.Metrics->RPCError();
      sender_.Log.Warn("Failed to get gas price info, will retry", "err", market.error());
      return market.error();
    }
    return FirstFees(*market);
  };
  Result<FeeCaps> fees = retry::Do(context, kCraftAttempts, retry::Fixed(kCraftPause), price);
  if (!fees) {
    return WhyEnded(context, fees.error()).Wrap("failed to get gas price info");
  }
  return fees;
}

Result<uint64_t> SimpleTxManager::BlockNumber(const Context& context) {
  return sender_.Config.Backend->BlockNumber(context);
}

// Doesn't wait for running sends; that is left to the destructor. `Prepare` and `ReplaceWith` test
// the flag set here before they sign.
void SimpleTxManager::Close() {
  sender_.Config.Backend->Close();
  sender_.Closed = true;
}

}  // namespace cv::txmgr
