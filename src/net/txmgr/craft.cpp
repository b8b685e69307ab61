/*
 * Builds and signs transactions, either new ones from a candidate or replacements at the nonce of
 * an earlier version. A new one is priced, then given its gas limit and any blobs, and takes a
 * nonce only as the last step, so a failure before that uses none up. A replacement copies the
 * earlier version, raises its fees within limits and keeps its nonce; a bump, a cancellation and a
 * change of gas all start from that same step. `Sender` supplies the prices, settings, nonces and
 * signatures throughout.
 */
#include "net/txmgr/craft.h"

#include "net/txmgr/blobs.h"
#include "net/txmgr/errors.h"
#include "net/txmgr/fees.h"

namespace cv::txmgr {
namespace {

constexpr FixedError ErrNoBlobBaseFee{"expected non-nil blobBaseFee"};

// The call by which the node estimates gas for `tx`. It sets no gas limit, since that is what is
// asked for, and no blob fields, which `AddBlobs` adds itself.
eth::CallMsg AsCall(const Sender& sender, const chain::DynamicFeeTx& tx) {
  return {.From = sender.Config.From,
          .To = tx.To,
          .GasFeeCap = tx.GasFeeCap,
          .GasTipCap = tx.GasTipCap,
          .Value = tx.Value,
          .Data = tx.Data};
}

// Signs `payload`, which must be complete but for its nonce. `sender.Nonces` settles the nonce and
// hands it to `sign`, so choosing a nonce and signing with it are one step there. Plain and blob
// payloads both fit, as each has a `Nonce`.
template <class Payload>
Result<chain::Transaction> SignWithNextNonce(const Context& context, Sender& sender,
                                             const TxCandidate& candidate, Payload payload) {
  // A node's count at "pending" takes in only the transactions that it could mine next, not those
  // that wait behind a nonce it lacks, and a transaction is found by its hash alone. So the count
  // read here can't show what an earlier process left waiting behind a gap: the first nonce
  // signed then fills the gap, and the waiting transactions run after it. Within one process the
  // sends know their own transactions, and fail, naming the gap, rather than wait behind it.
  const auto read = [&]() -> Result<uint64_t> {
    auto nonce = sender.AccountCount(context);
    if (!nonce) {
      sender.Metrics->RPCError();
    }
    return nonce.map_error(Wrap("failed to get nonce"));
  };
  const auto sign = [&](uint64_t nonce) {
    payload.Nonce = nonce;
    // The payload is moved away here, so `sign` is good for one call only.
    return sender.Sign(context, std::move(payload));
  };

  Result<chain::Transaction> outcome =
      candidate.Nonce ? sender.Nonces.SignAt(*candidate.Nonce, sign)
                      : sender.Nonces.SignWithNext(read, sign, candidate.FollowsLast);
  // A moved count gets the account's address added to its message; other failures go on to the
  // `CV_TRY` below.
  if (!outcome && outcome.error().As<CountMoved>() != nullptr) {
    return outcome.error().Wrap(fmt::format("account {}", sender.Config.From));
  }
  chain::Transaction tx = CV_TRY(std::move(outcome));
  sender.Metrics->RecordNonce(tx.Nonce());
  return tx;
}

// A limit set by the caller is taken as it stands and no request is made, so a call that would
// revert isn't noticed here. An estimate that fails carries the revert reason where one can be
// added.
Result<uint64_t> GasLimitFor(const Context& context, const Sender& sender,
                             const TxCandidate& candidate, eth::CallMsg call) {
  if (candidate.GasLimit != 0) {
    return candidate.GasLimit;
  }
  // An absent value stays absent in the call, where `CraftTx` has already made it zero in the
  // transaction.
  call.Value = candidate.Value;
  return sender.Config.Backend->EstimateGas(context, call)
      .map_error(TryAddRevertReason)
      .map_error(Wrap("failed to estimate gas"));
}

Result<chain::BlobTx> AddBlobs(const Context& context, const Sender& sender,
                               const TxCandidate& candidate, const GasPrices& market,
                               chain::DynamicFeeTx plain) {
  // Tested before the costly KZG work, and needed by `FinishBlobTx`, which dereferences the
  // recipient.
  if (!candidate.To) {
    return Error("blob txs cannot deploy contracts");
  }
  const auto sidecar = std::make_shared<const chain::BlobTxSidecar>(
      CV_TRY(MakeSidecar(candidate.Blobs), "failed to make sidecar"));
  const std::vector<Hash> hashes = CV_TRY(sidecar->BlobHashes());

  eth::CallMsg call = AsCall(sender, plain);
  // The estimate uses the present blob base fee itself as the cap, while the transaction gets the
  // one that `CalcBlobFeeCap` derives from it.
  call.BlobGasFeeCap = market.BlobBaseFee;
  call.BlobHashes = hashes;
  plain.Gas = CV_TRY(GasLimitFor(context, sender, candidate, std::move(call)));

  if (!market.BlobBaseFee) {
    return ErrNoBlobBaseFee;
  }
  return FinishBlobTx(plain, CalcBlobFeeCap(sender.Fees(), *market.BlobBaseFee), hashes, sidecar)
      .map_error(Wrap("failed to create blob transaction"));
}

/// The gas limit of `next`, which replaces `tx`.
Result<uint64_t> ReestimateGas(const Context& context, const Sender& sender,
                               const chain::Transaction& tx, const chain::DynamicFeeTx& next) {
  const Result<uint64_t> gas = sender.Config.Backend->EstimateGas(context, AsCall(sender, next));
  if (!gas) {
    sender.Log.Warn("failed to re-estimate gas", "err", gas.error(), "tx", HashOf(tx), "gaslimit",
                    tx.Gas(), "gasFeeCap", next.GasFeeCap, "gasTipCap", next.GasTipCap);
    // A failed estimate ends the replacement; the old limit is not used in its stead.
    return gas.error();
  }
  if (*gas != tx.Gas()) {
    sender.Log.Debug("re-estimated gas differs", "tx", HashOf(tx), "oldgas", tx.Gas(), "newgas",
                     *gas, "gasFeeCap", next.GasFeeCap, "gasTipCap", next.GasTipCap);
  }
  // The limit never falls from one version to the next: with 100000 before, an estimate of 90000
  // keeps 100000 and one of 120000 raises it.
  return std::max(*gas, tx.Gas());
}

/// Gives `next` the blobs of `tx`, at a raised fee.
Result<chain::BlobTx> BumpBlobs(const FeeSettings& settings, const GasPrices& market,
                                const chain::Transaction& tx, const chain::DynamicFeeTx& next) {
  if (!market.BlobBaseFee) {
    return ErrNoBlobBaseFee;
  }
  // The fee is the raised old cap or the present base fee, whichever is higher: a threshold value
  // of 8 against a base fee of 11 gives 11. Only then is it held to the limits.
  const BigInt fee =
      std::max(CalcThresholdValue(*tx.BlobGasFeeCap(), /*is_blob_tx=*/true), *market.BlobBaseFee);
  CV_TRY(CheckBlobFeeLimits(settings, *market.BlobBaseFee, fee));
  // The hashes and the sidecar are those of `tx`, so no commitment or proof is computed again.
  return FinishBlobTx(next, fee, tx.BlobHashes(), tx.BlobTxSidecar());
}

}  // namespace

Result<chain::Transaction> CraftTx(const Context& context, Sender& sender,
                                   const TxCandidate& candidate) {
  sender.Log.Debug("crafting Transaction", "blobs", candidate.Blobs.size(), "calldata_size",
                   candidate.TxData.size());
  // Fees that the caller was given are those that it counted the funds with. The blob fee is
  // priced here all the same.
  std::optional<GasPrices> market;
  // The market is left unread only where the caller gave fees and there are no blobs. Both places
  // below that dereference `market`, for absent fees and for blobs, therefore find it set.
  if (!candidate.Fees || !candidate.Blobs.empty()) {
    Result<GasPrices> priced = sender.SuggestGasPriceCaps(context);
    if (!priced) {
      sender.Metrics->RPCError();
      return priced.error().Wrap("failed to get gas price info");
    }
    market = *std::move(priced);
  }
  const FeeCaps fees = candidate.Fees ? *candidate.Fees : FirstFees(*market);
  chain::DynamicFeeTx plain{.ChainID = *sender.Config.ChainID,
                            .GasTipCap = fees.Tip,
                            .GasFeeCap = fees.Fee,
                            .To = candidate.To,
                            .Value = candidate.Value.value_or(0),
                            .Data = candidate.TxData};
  if (!candidate.Blobs.empty()) {
    chain::BlobTx blob_tx = CV_TRY(AddBlobs(context, sender, candidate, *market, std::move(plain)));
    return SignWithNextNonce(context, sender, candidate, std::move(blob_tx));
  }

  // The estimate needs the fees, recipient and data already in `plain`, so the gas limit is filled
  // in last.
  plain.Gas = CV_TRY(GasLimitFor(context, sender, candidate, AsCall(sender, plain)));
  return SignWithNextNonce(context, sender, candidate, std::move(plain));
}

namespace {

/// What replaces `tx`: the same transaction with fees that a pool takes in its place, and `gas`,
/// or no less than the node now estimates if that is absent.
Result<chain::TxData> Replacement(const Context& context, const Sender& sender,
                                  const chain::Transaction& tx, const chain::Transaction& first,
                                  std::optional<uint64_t> gas) {
  const Result<GasPrices> market = sender.SuggestGasPriceCaps(context);
  if (!market) {
    sender.TxLogger(tx).Warn("failed to get suggested gas tip and base fee", "err", market.error());
    return market.error();
  }

  // Taken once, since the settings may change while a manager runs: the limits on gas fees and on
  // blob fees then go by the same values.
  const FeeSettings settings = sender.Fees();
  const bool is_blob_tx = tx.Type() == chain::BlobTxType;
  const FeeCaps caps =
      UpdateFees({tx.GasTipCap(), tx.GasFeeCap()}, *market, is_blob_tx, sender.Log);
  // Fees rise from those of `tx`, but the limit is measured from `first` and the market, so
  // repeated bumps don't lift their own ceiling. With a multiplier of 5, a first fee of 10 and a
  // suggestion of 8, the ceiling stays at 50.
  CV_TRY(CheckLimits(settings, LimitBase(*market, {first.GasTipCap(), first.GasFeeCap()}), caps));

  chain::DynamicFeeTx next{.ChainID = tx.ChainId(),
                           .Nonce = tx.Nonce(),
                           .GasTipCap = caps.Tip,
                           .GasFeeCap = caps.Fee,
                           .To = tx.To(),
                           .Value = tx.Value(),
                           .Data = tx.Data()};
  // The estimate would run the recipient and data of `tx`. `Cancellation` swaps those out only
  // afterwards, so it passes a fixed gas instead.
  next.Gas = gas ? *gas : CV_TRY(ReestimateGas(context, sender, tx, next));

  if (is_blob_tx) {
    return CV_TRY(BumpBlobs(settings, *market, tx, next));
  }
  return next;
}

}  // namespace

Result<chain::Transaction> IncreaseGasPrice(const Context& context, const Sender& sender,
                                            const chain::Transaction& tx,
                                            const chain::Transaction& first) {
  sender.TxLoggerWithGas(tx).Info("bumping gas price for transaction");
  chain::TxData payload = CV_TRY(Replacement(context, sender, tx, first, std::nullopt));
  Result<chain::Transaction> bumped = sender.Sign(context, std::move(payload));
  // Failing to sign gives back `tx` itself as a success, while failing to price or estimate is an
  // error. A success therefore doesn't prove that the fees rose; only a different hash does.
  if (!bumped) {
    sender.Log.Warn("failed to sign new transaction", "err", bumped.error(), "tx", HashOf(tx));
    return tx;
  }
  return bumped;
}

// Takes the nonce of `tx` with a transfer of nothing from the account to itself, at raised fees.
// Once that is mined, `tx` no longer can be.
Result<chain::Transaction> Cancellation(const Context& context, const Sender& sender,
                                        const chain::Transaction& tx,
                                        const chain::Transaction& first) {
  sender.TxLoggerWithGas(tx).Info("replacing transaction with a transfer of nothing");
  chain::TxData payload = CV_TRY(Replacement(context, sender, tx, first, kCancellationGas));
  // Only the dynamic-fee kind can become a transfer. A blob transaction is refused here, after it
  // was priced but before anything is signed.
  auto* dynamic = std::get_if<chain::DynamicFeeTx>(&payload);
  if (dynamic == nullptr) {
    return Errorf("transaction {} is of a kind that can't be replaced by a transfer", HashOf(tx));
  }
  // Nonce, fees and gas stay as `Replacement` set them; only what the transaction does is changed.
  dynamic->To = sender.Config.From;
  dynamic->Value = BigInt(0);
  dynamic->Data = {};
  return sender.Sign(context, std::move(payload)).map_error(Wrap("failed to sign the transfer"));
}

// Uses `gas` exactly, even where it is below the limit of `tx`, which `IncreaseGasPrice` never
// goes under. A failure to sign is an error here, since giving back `tx` would pass off the old
// gas as the new.
Result<chain::Transaction> ReplaceGas(const Context& context, const Sender& sender,
                                      const chain::Transaction& tx, const chain::Transaction& first,
                                      uint64_t gas) {
  sender.TxLoggerWithGas(tx).Info("replacing transaction with one of other gas", "gas", gas);
  chain::TxData payload = CV_TRY(Replacement(context, sender, tx, first, gas));
  return sender.Sign(context, std::move(payload)).map_error(Wrap("failed to sign the replacement"));
}

}  // namespace cv::txmgr
