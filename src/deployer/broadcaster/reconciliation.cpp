#include "deployer/broadcaster/reconciliation.h"

#include "deployer/l1_reader.h"

namespace cv::deployer {
namespace {

std::vector<Hash> HashesOf(std::span<const RecordedTransaction> versions) {
  std::vector<Hash> hashes;
  for (const RecordedTransaction& version : versions) {
    hashes.push_back(version.Hash);
  }
  return hashes;
}

/// The receipt of the version that the node's chain holds, if any, asked on the reader's
/// schedule: where the count says that one was mined (`awaited`), an answer of none is asked again.
Result<std::optional<chain::Receipt>> MinedVersion(const Context& context, eth::Client& node,
                                                   std::span<const RecordedTransaction> versions,
                                                   bool awaited) {
  return CV_TRY(ReceiptInChain(context, node, HashesOf(versions), awaited),
                "failed to look up the transactions at nonce {}", versions.front().Nonce);
}

/// Whether the node holds a version unmined in its pool, and which one.
Result<std::optional<chain::Transaction>> WaitingVersion(
    const Context& context, eth::Client& node, std::span<const RecordedTransaction> versions) {
  for (const RecordedTransaction& version : versions) {
    const Result<eth::FoundTransaction> found =
        node.TransactionByHash(ForRequest(context), version.Hash);
    if (found.Is(eth::NotFound)) {
      continue;
    }
    CV_TRY(found, "failed to look up transaction {} at nonce {}", version.Hash, version.Nonce);
    if (found->IsPending) {
      return found->Tx;
    }
  }
  return std::nullopt;
}

std::string StageOf(std::span<const RecordedTransaction> versions) {
  for (const RecordedTransaction& version : versions) {
    if (!version.Stage.empty()) {
      return version.Stage;
    }
  }
  return {};
}

std::string OfStage(std::string_view stage) {
  return stage.empty() ? std::string() : fmt::format(" of stage {}", stage);
}

/// One reading of the record against L1.
class Reconciliation {
 public:
  Reconciliation(const Context& context, const RecordOnL1& l1) : context_(context), l1_(l1) {}

  Result<std::map<uint64_t, NonceStanding>> Run(std::vector<RecordedTransaction> recorded);

 private:
  /// What the node shows of the nonce of `versions`; nothing where it tells nothing that the
  /// record doesn't.
  Result<std::optional<NonceStanding>> StandingOf(std::span<const RecordedTransaction> versions);
  /// The versions' bytes, or the node's copies where a state of an earlier version kept their
  /// hashes alone: gives whether any was kept so.
  Result<bool> ReadVersions(std::span<const RecordedTransaction> versions,
                            NonceStanding& standing) const;
  /// The receipt of the version that was mined, weighed against the count.
  Result<std::optional<chain::Receipt>> MinedOf(std::span<const RecordedTransaction> versions,
                                                NonceStanding& standing, bool& taken);
  /// What holds a nonce below the count of which the node gives no receipt of ours.
  Result<std::optional<NonceStanding>> BelowCount(std::span<const RecordedTransaction> versions,
                                                  NonceStanding standing, bool earlier) const;
  /// The version that the record dropped which the node mined at `nonce`, a nonce below the
  /// count, if one answer tells: it took the nonce (`kTaken`).
  Result<std::optional<NonceStanding>> DroppedMined(uint64_t nonce) const;
  /// Whether `held`, which holds the nonce of `standing` and is none of its versions, is ours: a
  /// transfer of nothing of the account's, or one that does what a version does. Then `standing`
  /// is mined or reverted by it; else `other` is `held`.
  bool HeldAsOurs(const HeldTransaction& held, bool by_dropped, NonceStanding& standing,
                  NonceStanding::Taker& other) const;
  /// What took a nonce: `by`, of the record's dropped versions or none of ours.
  Result<NonceStanding::Taker> TakerOf(const Hash& by) const;

  const Context& context_;
  const RecordOnL1& l1_;
  uint64_t count_ = 0;
  // What is dropped is no transaction of the record's any more: its nonce is another's to take.
  // Should the node have mined one after all, it was ours.
  std::map<Hash, RecordedTransaction> dropped_;
  std::map<uint64_t, std::vector<RecordedTransaction>> dropped_at_;
  /// The block before that of the highest nonce so far that the record shows mined.
  std::optional<uint64_t> mined_before_;
};

Result<std::map<uint64_t, NonceStanding>> Reconciliation::Run(
    std::vector<RecordedTransaction> recorded) {
  count_ = l1_.Count;
  // A nonce that its stage went on without decides nothing: it was mined before the stage went on.
  std::set<uint64_t> passed_over;
  for (const RecordedTransaction& tx : recorded) {
    if (tx.PassedOver) {
      passed_over.insert(tx.Nonce);
    }
  }
  std::erase_if(recorded, [&](const auto& tx) { return passed_over.contains(tx.Nonce); });
  for (const RecordedTransaction& tx : recorded) {
    if (tx.Dropped) {
      dropped_.emplace(tx.Hash, tx);
      dropped_at_[tx.Nonce].push_back(tx);
    }
  }
  std::erase_if(recorded, &RecordedTransaction::Dropped);

  std::map<uint64_t, NonceStanding> standings;
  for (auto first = recorded.begin(); first != recorded.end();) {
    const auto last = std::ranges::find_if(
        first, recorded.end(),
        [&](const RecordedTransaction& tx) { return tx.Nonce != first->Nonce; });
    if (std::optional<NonceStanding> standing = CV_TRY(StandingOf(std::span(first, last)))) {
      const uint64_t nonce = standing->Nonce;
      if (const std::optional<uint64_t> before =
              standing->Receipt ? BlockBefore(*standing->Receipt) : std::nullopt) {
        mined_before_ = std::max(mined_before_.value_or(0), *before);
      }
      standings.emplace(nonce, *std::move(standing));
    }
    first = last;
  }
  // A nonce whose versions are all dropped is the new run's, unless the node mined one of them
  // after all: what it did is its stage's.
  for (const auto& [nonce, versions] : dropped_at_) {
    if (!standings.contains(nonce)) {
      if (std::optional<NonceStanding> taken = CV_TRY(DroppedMined(nonce))) {
        standings.emplace(nonce, *std::move(taken));
      }
    }
  }
  return standings;
}

Result<std::optional<NonceStanding>> Reconciliation::StandingOf(
    std::span<const RecordedTransaction> versions) {
  NonceStanding standing = {.Nonce = versions.front().Nonce, .Stage = StageOf(versions)};
  const bool earlier = CV_TRY(ReadVersions(versions, standing));
  bool taken = false;
  std::optional<chain::Receipt> mined = CV_TRY(MinedOf(versions, standing, taken));
  if (taken) {
    return standing;
  }
  if (mined) {
    standing.Standing = mined->Status == chain::ReceiptStatusSuccessful ? NonceStanding::kMined
                                                                        : NonceStanding::kReverted;
    standing.Receipt = std::move(mined);
    return standing;
  }
  if (standing.Nonce < count_) {
    return BelowCount(versions, std::move(standing), earlier);
  }
  if (const std::optional<chain::Transaction> waiting =
          CV_TRY(WaitingVersion(context_, l1_.Node, versions))) {
    standing.Standing = NonceStanding::kWaiting;
    if (standing.Versions.empty()) {
      standing.Versions.push_back(*waiting);
    }
    return standing;
  }
  standing.Standing = standing.Versions.empty() ? NonceStanding::kUnknown : NonceStanding::kLost;
  return standing;
}

Result<bool> Reconciliation::ReadVersions(std::span<const RecordedTransaction> versions,
                                          NonceStanding& standing) const {
  bool earlier = false;  // Of a state of an earlier version, which kept no bytes.
  for (const RecordedTransaction& version : versions) {
    if (version.Raw) {
      standing.Versions.push_back(CV_TRY(DecodeRecorded(version)));
      continue;
    }
    // The node's copy stands in for the bytes, where it has one.
    earlier = true;
    if (std::optional<chain::Transaction> copy =
            CV_TRY(CopyOf(context_, l1_.Node, l1_.Account, version.Nonce, version.Hash),
                   "failed to look up transaction {} at nonce {}", version.Hash, version.Nonce)) {
      standing.Versions.push_back(*std::move(copy));
    }
  }
  return earlier;
}

Result<std::optional<chain::Receipt>> Reconciliation::MinedOf(
    std::span<const RecordedTransaction> versions, NonceStanding& standing, bool& taken) {
  // A replica that lags may not have the receipt of a nonce below its count yet, and a node that
  // fails to answer is asked again. A nonce below the count of a stage that the record holds as
  // finished was mined, though a node that keeps no receipts of old transactions gives none: that
  // it gives none is no reason to ask again, and the holder of the nonce settles it.
  const bool awaited =
      standing.Nonce < count_ && !standing.Versions.empty() && !l1_.Finished(standing.Stage);
  std::optional<chain::Receipt> mined =
      CV_TRY(MinedVersion(context_, l1_.Node, versions, /*awaited=*/false));
  if (!mined && awaited) {
    // A version that the record dropped which took the nonce needs no waiting for one of these.
    if (std::optional<NonceStanding> by_dropped = CV_TRY(DroppedMined(standing.Nonce))) {
      by_dropped->Stage = standing.Stage;
      by_dropped->Versions = std::move(standing.Versions);
      standing = *std::move(by_dropped);
      taken = true;
      return std::nullopt;
    }
    mined = CV_TRY(MinedVersion(context_, l1_.Node, versions, awaited));
  }
  // A receipt at a nonce that the account's count hasn't passed is weighed against the count once
  // more, which may have moved since it was read. A node whose chain lost a block under one that a
  // version of ours went into can keep that block and its receipt while its state has the nonce
  // free: then nothing will mine what waits behind it unless the version is published again, which
  // costs nothing where it was mined after all.
  if (mined && standing.Nonce >= count_) {
    count_ = std::max(count_, CV_TRY(l1_.Recount()));
    if (standing.Nonce >= count_) {
      mined.reset();
    }
  }
  // So is a count that hasn't passed a nonce of a stage that the record holds as finished, whose
  // every nonce was mined, where the node gives no receipt to weigh it against: a replica that lags
  // may give it, and it would have the nonce published again.
  if (!mined && standing.Nonce >= count_ && l1_.Finished(standing.Stage)) {
    count_ = std::max(count_, CV_TRY(l1_.Recount()));
  }
  return mined;
}

Result<std::optional<NonceStanding>> Reconciliation::BelowCount(
    std::span<const RecordedTransaction> versions, NonceStanding standing, bool earlier) const {
  if (earlier) {
    // A state of an earlier version kept only some versions of a nonce, by their hashes: that none
    // of them was mined doesn't tell that another transaction took the nonce.
    return std::nullopt;
  }
  // The account's transaction at this nonce was mined in the block of the one below it that the
  // record shows mined, or after it: a node without the state of old blocks tells from them.
  const NonceHolder holder = CV_TRY(HolderOfNonce(context_, l1_.Node, l1_.Account, standing.Nonce,
                                                  HashesOf(versions), mined_before_));
  const bool finished = l1_.Finished(standing.Stage);
  const bool by_dropped = holder.Tx && dropped_.contains(*holder.Tx);
  if (holder.Holder == NonceHolder::kOurs || (finished && by_dropped) ||
      (finished && holder.Holder == NonceHolder::kUntold)) {
    if (!finished) {
      // The stage that the record doesn't hold as finished goes on only from what its receipt
      // says: whether it succeeded, and what it made. A node that keeps no index of old
      // transactions gives it in the block that holds it.
      if (std::optional<HeldTransaction> held =
              CV_TRY(ReadHolder(context_, l1_.Node, holder),
                     "failed to look up the transaction at nonce {}", standing.Nonce)) {
        standing.Standing = held->Receipt.Status == chain::ReceiptStatusSuccessful
                                ? NonceStanding::kMined
                                : NonceStanding::kReverted;
        standing.Receipt = std::move(held->Receipt);
        return standing;
      }
      // To publish it again would only find its nonce used.
      return Errorf(
          "transaction {} at nonce {}{} of {} was mined, as the node's blocks show, but the node "
          "gives no receipt of it, neither by its hash, as a node that keeps no index of old "
          "transactions does, nor in block {} that holds it: the stage can't tell whether it "
          "succeeded, so nothing was sent: run apply against a node that keeps the receipts of old "
          "transactions, or that gives the blocks that hold them with their receipts",
          *holder.Tx, standing.Nonce, OfStage(standing.Stage), l1_.Account,
          holder.Block.value_or(Hash()));
    }
    // A finished stage's nonce that the count passed is used by us, though the node keeps no
    // receipt of it, or it went to a version that the record dropped.
    standing.Standing = NonceStanding::kMined;
    return standing;
  }
  if (holder.Holder == NonceHolder::kUntold) {
    // A node that keeps neither the receipts of old transactions nor the state of old blocks
    // can't tell whose transaction used the nonce, and that is no proof of another sender.
    return Errorf(
        "nonce {} of {} is used on L1, but the node gives no receipt of transaction {}{} that "
        "this directory signed there, nor the state of old blocks that would tell which "
        "transaction used it, so nothing was sent: run apply against a node that keeps the "
        "receipts of old transactions or the state of every block (an archive node)",
        standing.Nonce, l1_.Account, versions.back().Hash, OfStage(standing.Stage));
  }
  // The holder as the node gives it, by its hash or in its block.
  std::optional<HeldTransaction> held =
      CV_TRY(ReadHolder(context_, l1_.Node, holder), "failed to look up transaction {} at nonce {}",
             *holder.Tx, standing.Nonce);
  NonceStanding::Taker other;
  if (held && HeldAsOurs(*held, by_dropped, standing, other)) {
    return standing;
  }
  if (finished) {
    return Errorf(
        "nonce {} of {} was taken by transaction {}, which is not in this directory's record of "
        "what it signed, so nothing was sent: another sender of the same key used the nonce "
        "that transaction {}{} was signed with",
        standing.Nonce, l1_.Account, *holder.Tx, versions.back().Hash, OfStage(standing.Stage));
  }
  // None of the versions will be mined: the stage goes on after the account's count from here.
  // What a version of ours that the record dropped did there is the stage's to keep.
  standing.TakenBy = CV_TRY(TakerOf(*holder.Tx));
  standing.TakenBy->Tx = std::move(other.Tx);
  standing.TakenBy->Receipt = std::move(other.Receipt);
  if (by_dropped && held) {
    standing.Receipt = std::move(held->Receipt);
  }
  standing.Standing = NonceStanding::kTaken;
  return standing;
}

bool Reconciliation::HeldAsOurs(const HeldTransaction& held, bool by_dropped,
                                NonceStanding& standing, NonceStanding::Taker& other) const {
  // A transfer of nothing made nothing: at a nonce that the record holds, it is this directory's
  // own ending of it, by a later run whose state.json an older copy replaced. Signed by another
  // sender of the key, it did nothing there either. One that does what a version does is that
  // version, as a wallet signed it again at other fees or gas: what the stage made there.
  const bool ended = IsTransferOfNothing(held.Tx, l1_.Account);
  const bool ours =
      ended || (!by_dropped &&
                std::ranges::any_of(standing.Versions, [&](const chain::Transaction& version) {
                  return DoesTheSame(held.Tx, version);
                }));
  if (by_dropped && !ours) {
    return false;
  }
  // Another sender's receipt tells what it did.
  if (!ours) {
    other.Tx = held.Tx;
    other.Receipt = held.Receipt;
    return false;
  }
  standing.SignedElsewhere = !ended;
  standing.Versions.push_back(held.Tx);
  standing.Standing = held.Receipt.Status == chain::ReceiptStatusSuccessful
                          ? NonceStanding::kMined
                          : NonceStanding::kReverted;
  standing.Receipt = held.Receipt;
  return true;
}

Result<std::optional<NonceStanding>> Reconciliation::DroppedMined(uint64_t nonce) const {
  const auto versions = dropped_at_.find(nonce);
  if (nonce >= count_ || versions == dropped_at_.end()) {
    return std::nullopt;
  }
  std::optional<chain::Receipt> receipt =
      CV_TRY(MinedVersion(context_, l1_.Node, versions->second, /*awaited=*/false));
  if (!receipt || !dropped_.contains(receipt->TxHash)) {
    return std::nullopt;
  }
  NonceStanding::Taker by = CV_TRY(TakerOf(receipt->TxHash));
  return NonceStanding{.Nonce = nonce,
                       .Stage = by.Stage,
                       .Standing = NonceStanding::kTaken,
                       .Receipt = std::move(receipt),
                       .TakenBy = std::move(by)};
}

Result<NonceStanding::Taker> Reconciliation::TakerOf(const Hash& by) const {
  NonceStanding::Taker taker{.TxHash = by};
  if (const auto dropped = dropped_.find(by); dropped != dropped_.end()) {
    taker.Stage = dropped->second.Stage;
    if (dropped->second.Raw) {
      taker.Dropped = CV_TRY(DecodeRecorded(dropped->second));
    }
  }
  return taker;
}

}  // namespace

std::optional<uint64_t> BlockBefore(const chain::Receipt& receipt) {
  if (!receipt.BlockNumber || !receipt.BlockNumber->IsUint64() ||
      receipt.BlockNumber->Uint64() == 0) {
    return std::nullopt;
  }
  return receipt.BlockNumber->Uint64() - 1;
}

bool DoesTheSame(const chain::Transaction& tx, const chain::Transaction& version) {
  return tx.To() == version.To() && tx.Value() == version.Value() &&
         std::ranges::equal(tx.Data(), version.Data());
}

bool IsTransferOfNothing(const chain::Transaction& tx, const Address& account) {
  return tx.To() == account && tx.Data().empty() && tx.Value() == 0;
}

bool EndsAnew(const NonceStanding& standing, const Address& account) {
  return standing.Ends() && !standing.Versions.empty() &&
         !IsTransferOfNothing(standing.Versions.back(), account);
}

const chain::Transaction& NonceStanding::Version() const {
  if (Receipt) {
    const auto mined = std::ranges::find_if(Versions, [&](const chain::Transaction& version) {
      return version.Hash().value_or(Hash()) == Receipt->TxHash;
    });
    if (mined != Versions.end()) {
      return *mined;
    }
  }
  return Versions.back();
}

Result<std::map<uint64_t, NonceStanding>> ReadStandings(const Context& context,
                                                        const Ledger& record,
                                                        const RecordOnL1& l1) {
  return Reconciliation(context, l1).Run(record.All());
}

}  // namespace cv::deployer
