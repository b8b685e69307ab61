#include "net/txmgr/publisher.h"

#include "net/eth/calls.h"
#include "net/txmgr/craft.h"

namespace cv::txmgr {
namespace {

enum class Fault { kNone, kUnderpriced, kRequest };

/// One way in which a publication fails.
struct Refusal {
  const FixedError* Text;
  std::string_view Message;
  std::string_view Word;
  Fault Kind = Fault::kNone;
  log::Level Level = log::LevelWarn;
};

// The first match decides: one text holds another.
constexpr Refusal kRefusals[] = {
    {&ErrAlreadyReserved, "txpool contains pending tx of incompatible type",
     "pending_tx_of_incompatible_type"},
    {&ErrNonceTooLow, "nonce too low", "nonce_too_low"},
    {&ErrCanceled, "transaction send canceled", "context_canceled", Fault::kRequest},
    // The node holds it: what a resumption expects, and no warning.
    {&ErrAlreadyKnown, "resubmitted already known transaction", "tx_already_known", Fault::kNone,
     log::LevelDebug},
    {&ErrAlreadyImported, "resubmitted already known transaction", "tx_already_known", Fault::kNone,
     log::LevelDebug},
    {&ErrReplaceUnderpriced, "transaction replacement is underpriced", "tx_replacement_underpriced",
     Fault::kUnderpriced},
    {&ErrUnderpriced, "transaction is underpriced", "tx_underpriced", Fault::kUnderpriced},
    {&ErrFeeCapBelowBaseFee, "transaction offers less than the base fee", "fee_cap_below_base_fee",
     Fault::kUnderpriced},
};

constexpr Refusal kUnknownRefusal = {nullptr, "unable to publish transaction", "unknown_error",
                                     Fault::kRequest, log::LevelError};

const Refusal& Classify(const Error& error) {
  const auto* found = std::ranges::find_if(
      kRefusals, [&](const Refusal& refusal) { return ErrStringMatch(error, *refusal.Text); });
  return found == std::end(kRefusals) ? kUnknownRefusal : *found;
}

}  // namespace

Status Publisher::Publish(const Context& context) {
  sender_.TxLoggerWithGas(tx_).Info("Publishing transaction", "tx", HashOf(tx_));

  for (bool again = true; again;) {
    const bool can_rise = !bump_fees_ || Bump(context);
    const bool underpriced = CV_TRY(Submit(context));
    bump_fees_ = bump_fees_ || underpriced;
    again = underpriced && can_rise;
  }
  return {};
}

bool Publisher::Bump(const Context& context) {
  Result<chain::Transaction> bumped = IncreaseGasPrice(context, sender_, tx_, first_);
  if (!bumped) {
    // The current version goes out again all the same: it may have dropped out of the pool.
    sender_.TxLoggerWithGas(tx_).Warn("unable to increase gas, will try to re-publish the tx",
                                      "err", bumped.error());
    sender_.Metrics->TxPublished("bump_failed");
    return false;
  }

  const bool rose = bumped->GasFeeCap() > tx_.GasFeeCap();
  tx_ = std::move(*bumped);
  ++bump_count_;
  bump_fees_ = false;
  return rose;
}

Result<bool> Publisher::Submit(const Context& context) {
  const Hash hash = HashOf(tx_);
  if (announced_ != hash) {
    CV_TRY(sender_.Account->Signed(tx_), "transaction {} at nonce {} was not published", hash,
           tx_.Nonce());
    announced_ = hash;
  }

  // Whatever the answer: a lost reply or a repeated request can hide that the node took it.
  watcher_.Watch(tx_, context.Now());

  // A signed transaction goes out again under its own hash, and the node calls a copy that it
  // took already known: a busy node is asked again as a read is, within the request's time.
  const Context request = sender_.ForRequest(context);
  const Status answer =
      retry::WithBackoff(request, eth::kReadBackoff, eth::TransientFailures(request),
                         [&] { return sender_.Config.Backend->SendTransaction(request, tx_); });
  state_.ProcessSendError(answer, tx_.Gas());
  if (context.Err()) {
    // The node holds what it calls known, though its answer is a failure.
    state_.ProcessAnswer(!answer && IsAlreadyKnown(answer.error()) ? Status() : answer);
  }

  const log::Logger logger = sender_.TxLoggerWithGas(tx_);
  if (answer) {
    sender_.Metrics->TxPublished("");
    logger.Info("Transaction successfully published", "tx", HashOf(tx_));
    bump_fees_ = true;
    return false;
  }

  const Refusal& refusal = Classify(answer.error());
  if (refusal.Kind == Fault::kRequest) {
    sender_.Metrics->RPCError();
  }
  logger.Log(refusal.Level, refusal.Message, "err", answer.error());
  sender_.Metrics->TxPublished(refusal.Word);
  return refusal.Kind == Fault::kUnderpriced;
}

}  // namespace cv::txmgr
