/*
 * Polls the node for the receipts of a transaction's versions and decides whether one is mined and
 * deep enough. Versions enter through Watch; Poll then runs QueryReceipt on them, which also
 * checks that the receipt's block is still in the chain, and IsConfirmed, which measures its depth
 * against the tip. Each version keeps its last answer between rounds, so a failed query doesn't
 * erase a known receipt. Report closes the watch with a latency metric and logs.
 */
#include "net/txmgr/receipt_watcher.h"

#include <ranges>

#include "chain/block_ref.h"
#include "net/txmgr/fees.h"

namespace cv::txmgr {
namespace {

void RecordFees(TxMetricer& metrics, const chain::Header& tip) {
  if (tip.BaseFee) {
    metrics.RecordBaseFee(*tip.BaseFee);
  }
  // A blob fee that can't be computed and one that is absent are both skipped.
  if (const auto fee = BlobBaseFeeOf(tip).value_or(std::nullopt)) {
    metrics.RecordBlobBaseFee(*fee);
  }
}

}  // namespace

void ReceiptWatcher::Watch(const chain::Transaction& tx, TimePoint now) {
  const Hash hash = HashOf(tx);
  // A version that is sent again keeps its first time, from which Report measures the latency.
  if (std::ranges::find(versions_, hash, &Version::Hash) == versions_.end()) {
    versions_.push_back({hash, sender_.TxLoggerWithGas(tx), now});
  }
}

std::vector<Hash> ReceiptWatcher::Hashes() const {
  std::vector<Hash> hashes;
  hashes.reserve(versions_.size());
  for (const Version& version : versions_) {
    hashes.push_back(version.Hash);
  }
  return hashes;
}

ReceiptWatcher::Findings ReceiptWatcher::Poll(const Context& context) {
  Findings findings;
  for (Version& version : std::views::reverse(versions_)) {
    const Context request = sender_.ForRequest(context);
    const auto answer = QueryReceipt(context, version.Hash);
    findings.IsComplete = findings.IsComplete && answer;
    // A failed query keeps the earlier receipt, while an answer that there is none clears it.
    version.Receipt = answer.value_or(version.Receipt);

    // A fresh receipt displaces a remembered one, but a remembered one only fills an empty place.
    // It can't end the send as confirmed, since depth is checked only after a fresh answer.
    if (version.Receipt && (answer || !findings.Mined)) {
      findings.Mined = version.Receipt;
      findings.IsConfirmed = answer && IsConfirmed(request, version.Hash, *version.Receipt);
    }
    if (findings.IsConfirmed) {
      // The older versions are not asked then, so `IsComplete` speaks only for those that were.
      break;
    }
  }
  return findings;
}

void ReceiptWatcher::Report(const Result<chain::Receipt>& receipt, TimePoint now) const {
  for (const Version& version : versions_) {
    if (receipt && receipt->TxHash == version.Hash) {
      sender_.Metrics->RecordTxConfirmationLatency(
          std::chrono::floor<std::chrono::milliseconds>(now - version.Sent));
    } else {
      // If another version was confirmed, this one is logged as cancelled; if the send failed,
      // with the error of the send.
      version.Log.Info("Transaction receipt not found", "err",
                       receipt ? ErrCanceled : receipt.error());
    }
  }
}

Result<std::optional<chain::Receipt>> ReceiptWatcher::QueryReceipt(const Context& context,
                                                                   const Hash& hash) {
  Result<chain::Receipt> receipt =
      sender_.Config.Backend->TransactionReceipt(sender_.ForRequest(context), hash);
  // A query that the node let run out of time tells why the send fails; one that ended with the
  // send does not.
  if (context.Err()) {
    // Not found is a proper answer from the node, so it is passed on as a success.
    state_.ProcessAnswer(receipt || receipt.Is(eth::NotFound) ? Status() : receipt.error());
  }
  receipt = eth::ReceiptOf(hash, std::move(receipt));
  // Some nodes make up a receipt for a transaction that is still pending.
  if (receipt.Is(eth::NotFound) || (receipt && !receipt->BlockNumber)) {
    state_.TxNotMined(hash);
    sender_.Log.Trace("Transaction not yet mined", "tx", hash);
    return std::optional<chain::Receipt>();
  }
  // A failed query passes as true here to reach the shared failure branch below. A chain check
  // that fails is turned into a failed receipt for the same branch, so neither is mistaken for
  // "not mined".
  const Result<bool> in_chain = receipt ? InChain(context, *receipt) : Result<bool>(true);
  if (!in_chain) {
    receipt = in_chain.error().Wrap("failed to tell whether the node's chain holds its block");
  } else if (!*in_chain) {
    state_.TxNotMined(hash);
    sender_.Log.Info("Transaction receipt is of a block that the node's chain no longer holds",
                     "tx", hash, "block", receipt->BlockHash);
    return std::optional<chain::Receipt>();
  }
  if (!receipt) {
    sender_.Metrics->RPCError();
    sender_.Log.Info("Receipt retrieval failed", "tx", hash, "err", receipt.error());
    return receipt.error();
  }

  state_.TxMined(hash);
  return std::optional(std::move(*receipt));
}

// A check from the configuration decides alone, and its failure becomes that of the query. Both
// callers' paths need `BlockNumber` to be set, which QueryReceipt has made sure of before it calls
// this.
Result<bool> ReceiptWatcher::InChain(const Context& context, const chain::Receipt& receipt) const {
  if (sender_.Config.InChain) {
    return sender_.Config.InChain(context, receipt);
  }
  // Only the node's answer for the receipt's number can say that its block is out: a failed read,
  // or one of another block, as a replica that lags gives, leaves the receipt standing.
  const Result<Hash> block = sender_.Config.Backend->BlockHashAt(sender_.ForRequest(context),
                                                                 receipt.BlockNumber->Uint64());
  return !(block.Is(eth::NotFound) || (block && *block != receipt.BlockHash));
}

bool ReceiptWatcher::IsConfirmed(const Context& context, const Hash& hash,
                                 const chain::Receipt& receipt) const {
  const log::Logger& logger = sender_.Log;
  const Result<chain::Header> tip = sender_.Config.Backend->HeaderByNumber(context, eth::kLatest);
  // Without a tip the depth is unknown, so the receipt counts as unconfirmed for this round.
  if (!tip) {
    sender_.Metrics->RPCError();
    logger.Error("Unable to fetch tip", "err", tip.error());
    return false;
  }
  RecordFees(*sender_.Metrics, *tip);

  const uint64_t confirmations = sender_.Config.NumConfirmations;
  const chain::BlockID block{receipt.BlockHash, receipt.BlockNumber->Uint64()};
  logger.Debug("Transaction mined, checking confirmations", "tx", hash, "block", block, "tip",
               chain::HeaderBlockID(*tip).value_or(chain::BlockID()), "numConfirmations",
               confirmations);

  // The receipt's own block is the first confirmation, hence the + 1. With block 100 and 3
  // confirmations, a tip at 101 leaves 100 + 3 - 102 = 1 and the wait goes on; a tip at 102 leaves
  // 0, which confirms. A tip below the block only makes the remainder larger.
  const BigInt remaining = *receipt.BlockNumber + confirmations - (tip->Number + 1);
  if (remaining.Sign() > 0) {
    logger.Debug("Transaction not yet confirmed", "tx", hash, "confsRemaining", remaining);
    return false;
  }
  logger.Info("Transaction confirmed", "tx", hash, "block", block, "effectiveGasPrice",
              receipt.EffectiveGasPrice);
  return true;
}

}  // namespace cv::txmgr
