#include "deployer/broadcaster/ledger.h"

#include "deployer/l1_reader.h"
#include "net/eth/client.h"

namespace cv::deployer {
namespace {

/// The receipt of the version that the node's chain holds, if any, asked on the reader's
/// schedule: where the count says that one was mined (`awaited`), an answer of none is asked again.
Result<std::optional<chain::Receipt>> MinedVersion(const Context& context, eth::Client& node,
                                                   std::span<const RecordedTransaction> versions,
                                                   bool awaited) {
  std::vector<Hash> hashes;
  for (const RecordedTransaction& version : versions) {
    hashes.push_back(version.Hash);
  }
  return CV_TRY(ReceiptInChain(context, node, hashes, awaited),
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

Hash TxHashOf(const chain::Transaction& tx) { return tx.Hash().value_or(Hash()); }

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

}  // namespace

Result<chain::Transaction> DecodeRecorded(const RecordedTransaction& recorded) {
  chain::Transaction tx;
  CV_TRY(tx.UnmarshalBinary(recorded.Raw.value_or(GzipBytes()).Data()),
         "failed to decode the transaction recorded at nonce {}", recorded.Nonce);
  if (CV_TRY(tx.Hash()) != recorded.Hash || tx.Nonce() != recorded.Nonce) {
    return Errorf("the transaction recorded at nonce {} as {} is another", recorded.Nonce,
                  recorded.Hash);
  }
  return tx;
}

void Ledger::Open(std::vector<RecordedTransaction> recorded, LedgerWriter writer,
                  std::string_view unrecorded) {
  for (RecordedTransaction& tx : recorded) {
    if (tx.Stage.empty()) {
      tx.Stage = unrecorded;
    }
  }
  std::ranges::stable_sort(recorded, {}, &RecordedTransaction::Nonce);
  const MutexLock lock(mutex_);
  recorded_ = std::move(recorded);
  writer_ = std::move(writer);
}

Status Ledger::Add(std::string_view stage, const chain::Transaction& tx) {
  const Hash hash = CV_TRY(tx.Hash());
  const MutexLock lock(mutex_);
  if (std::ranges::find(recorded_, hash, &RecordedTransaction::Hash) != recorded_.end()) {
    return {};
  }
  const Bytes raw = CV_TRY(tx.MarshalBinary());
  // A version at a nonce that is recorded already belongs to the stage of the first, though it
  // be signed while another stage runs, as a replacement at a higher fee while the record is
  // reconciled.
  std::string owner(stage);
  for (const RecordedTransaction& earlier : recorded_) {
    if (earlier.Nonce == tx.Nonce() && !earlier.Stage.empty() && !earlier.Dropped) {
      owner = earlier.Stage;
      break;
    }
  }
  std::vector<RecordedTransaction> next = recorded_;
  const auto place = std::ranges::upper_bound(next, tx.Nonce(), {}, &RecordedTransaction::Nonce);
  next.insert(
      place, {.Nonce = tx.Nonce(), .Stage = std::move(owner), .Hash = hash, .Raw = GzipBytes(raw)});
  if (writer_) {
    CV_TRY(writer_(next), "failed to record transaction {} at nonce {}", hash, tx.Nonce());
  }
  recorded_ = std::move(next);
  return {};
}

Status Ledger::Drop(const std::set<Hash>& hashes) {
  return Mark(
      [&](RecordedTransaction& tx) {
        return hashes.contains(tx.Hash) && !std::exchange(tx.Dropped, true);
      },
      fmt::format("failed to record that {} transactions are dropped", hashes.size()));
}

Status Ledger::PassOver(const std::set<uint64_t>& nonces) {
  return Mark(
      [&](RecordedTransaction& tx) {
        return nonces.contains(tx.Nonce) && !tx.Dropped && !std::exchange(tx.PassedOver, true);
      },
      fmt::format("failed to record that the stage went on without its transactions at {} nonces",
                  nonces.size()));
}

Status Ledger::MarkNextRefused(std::string_view stage) {
  const MutexLock lock(mutex_);
  const auto last = std::ranges::find_if(recorded_.rbegin(), recorded_.rend(), [&](const auto& tx) {
    return tx.Stage == stage && !tx.Dropped && !tx.PassedOver;
  });
  if (last == recorded_.rend() || last->NextRefused) {
    return {};
  }
  std::vector<RecordedTransaction> next = recorded_;
  next[std::distance(last, recorded_.rend()) - 1].NextRefused = true;
  if (writer_) {
    CV_TRY(writer_(next), "failed to record that L1 refused what stage {} made next", stage);
  }
  recorded_ = std::move(next);
  return {};
}

Status Ledger::Mark(const std::function<bool(RecordedTransaction&)>& mark,
                    std::string_view failure) {
  const MutexLock lock(mutex_);
  std::vector<RecordedTransaction> next = recorded_;
  bool changed = false;
  for (RecordedTransaction& tx : next) {
    changed = mark(tx) || changed;
  }
  if (!changed) {
    return {};
  }
  if (writer_) {
    CV_TRY(writer_(next), "{}", failure);
  }
  recorded_ = std::move(next);
  return {};
}

std::vector<RecordedTransaction> Ledger::At(uint64_t nonce) const {
  const MutexLock lock(mutex_);
  std::vector<RecordedTransaction> versions;
  std::ranges::copy_if(recorded_, std::back_inserter(versions), [&](const RecordedTransaction& tx) {
    return tx.Nonce == nonce && !tx.Dropped && !tx.PassedOver;
  });
  return versions;
}

std::optional<uint64_t> Ledger::FirstNonceOf(std::string_view stage,
                                             const std::set<uint64_t>& passed_over) const {
  const MutexLock lock(mutex_);
  const auto first = std::ranges::find_if(recorded_, [&](const RecordedTransaction& tx) {
    return tx.Stage == stage && !tx.Dropped && !tx.PassedOver && !passed_over.contains(tx.Nonce);
  });
  return first == recorded_.end() ? std::nullopt : std::optional(first->Nonce);
}

uint64_t Ledger::End() const {
  const MutexLock lock(mutex_);
  // A version without its bytes, of a state of an earlier version, can't be published again: its
  // nonce is free unless the node shows otherwise, which the reconciliation tells.
  uint64_t end = 0;
  for (const RecordedTransaction& tx : recorded_) {
    end = tx.Raw && !tx.Dropped && !tx.PassedOver ? std::max(end, tx.Nonce + 1) : end;
  }
  return end;
}

std::vector<RecordedTransaction> Ledger::All() const {
  const MutexLock lock(mutex_);
  return recorded_;
}

Status Ledger::WriteWith(const LedgerWriter& write) const {
  const MutexLock lock(mutex_);
  return write(recorded_);
}

Result<std::vector<chain::Transaction>> Ledger::Versions(const RecordLookup& lookup) const {
  std::vector<chain::Transaction> versions;
  for (const RecordedTransaction& recorded : All()) {
    if (recorded.Raw) {
      versions.push_back(CV_TRY(DecodeRecorded(recorded)));
    } else if (lookup) {
      if (std::optional<chain::Transaction> found = CV_TRY(lookup(recorded.Hash))) {
        versions.push_back(*std::move(found));
      }
    }
  }
  return versions;
}

Result<std::map<uint64_t, NonceStanding>> Ledger::Reconcile(
    const Context& context, eth::Client& node, const Address& account, uint64_t count,
    const std::function<bool(std::string_view stage)>& finished,
    const std::function<Result<uint64_t>()>& recount) const {
  // What is dropped is no transaction of the record's any more: its nonce is another's to take.
  // Should the node have mined one after all, it was ours.
  // A nonce that its stage went on without decides nothing: it was mined before the stage went on.
  std::vector<RecordedTransaction> recorded = All();
  std::set<uint64_t> passed_over;
  for (const RecordedTransaction& tx : recorded) {
    if (tx.PassedOver) {
      passed_over.insert(tx.Nonce);
    }
  }
  std::erase_if(recorded, [&](const auto& tx) { return passed_over.contains(tx.Nonce); });
  std::map<Hash, RecordedTransaction> dropped;
  std::map<uint64_t, std::vector<RecordedTransaction>> dropped_at;
  for (const RecordedTransaction& tx : recorded) {
    if (tx.Dropped) {
      dropped.emplace(tx.Hash, tx);
      dropped_at[tx.Nonce].push_back(tx);
    }
  }
  std::erase_if(recorded, &RecordedTransaction::Dropped);
  std::map<uint64_t, NonceStanding> standings;
  // The version that the record dropped which the node mined at `nonce`, a nonce below the count,
  // if one answer tells: it took the nonce (`kTaken`).
  const auto dropped_mined = [&](uint64_t nonce) -> Result<std::optional<NonceStanding>> {
    const auto versions = dropped_at.find(nonce);
    if (nonce >= count || versions == dropped_at.end()) {
      return std::nullopt;
    }
    std::optional<chain::Receipt> receipt =
        CV_TRY(MinedVersion(context, node, versions->second, /*awaited=*/false));
    const auto taker = receipt ? dropped.find(receipt->TxHash) : dropped.end();
    if (taker == dropped.end()) {
      return std::nullopt;
    }
    NonceStanding taken = {
        .Nonce = nonce,
        .Stage = taker->second.Stage,
        .Standing = NonceStanding::kTaken,
        .Receipt = std::move(receipt),
        .TakenBy = NonceStanding::Taker{.TxHash = taker->first, .Stage = taker->second.Stage}};
    if (taker->second.Raw) {
      taken.TakenBy->Dropped = CV_TRY(DecodeRecorded(taker->second));
    }
    return taken;
  };
  for (auto first = recorded.begin(); first != recorded.end();) {
    const auto last = std::ranges::find_if(
        first, recorded.end(),
        [&](const RecordedTransaction& tx) { return tx.Nonce != first->Nonce; });
    const std::span versions(first, last);
    first = last;

    NonceStanding standing = {.Nonce = versions.front().Nonce, .Stage = StageOf(versions)};
    bool earlier = false;  // Of a state of an earlier version, which kept no bytes.
    for (const RecordedTransaction& version : versions) {
      if (version.Raw) {
        standing.Versions.push_back(CV_TRY(DecodeRecorded(version)));
        continue;
      }
      // The node's copy stands in for the bytes, where it has one.
      earlier = true;
      const Result<eth::FoundTransaction> found =
          node.TransactionByHash(ForRequest(context), version.Hash);
      if (found && TxHashOf(found->Tx) == version.Hash) {
        standing.Versions.push_back(found->Tx);
      } else if (!found && !found.Is(eth::NotFound)) {
        return found.error().Wrap(fmt::format("failed to look up transaction {} at nonce {}",
                                              version.Hash, version.Nonce));
      }
    }

    // A replica that lags may not have the receipt of a nonce below its count yet, and a node
    // that fails to answer is asked again. A nonce below the count of a stage that the record
    // holds as finished was mined, though a node that keeps no receipts of old transactions gives
    // none: that it gives none is no reason to ask again, and the search below settles it.
    const bool awaited =
        standing.Nonce < count && !standing.Versions.empty() && !finished(standing.Stage);
    std::optional<chain::Receipt> mined =
        CV_TRY(MinedVersion(context, node, versions, /*awaited=*/false));
    if (!mined && awaited) {
      // A version that the record dropped which took the nonce needs no waiting for one of these.
      if (std::optional<NonceStanding> taken = CV_TRY(dropped_mined(standing.Nonce))) {
        taken->Stage = standing.Stage;
        taken->Versions = std::move(standing.Versions);
        standings.emplace(standing.Nonce, *std::move(taken));
        continue;
      }
      mined = CV_TRY(MinedVersion(context, node, versions, awaited));
    }
    // A receipt at a nonce that the account's count hasn't passed is weighed against the count
    // once more, which may have moved since it was read. A node whose chain lost a block under one
    // that a version of ours went into can keep that block and its receipt while its state has the
    // nonce free: then nothing will mine what waits behind it unless the version is published
    // again, which costs nothing where it was mined after all.
    if (mined && standing.Nonce >= count) {
      count = std::max(count, CV_TRY(recount()));
      if (standing.Nonce >= count) {
        mined.reset();
      }
    }
    // So is a count that hasn't passed a nonce of a stage that the record holds as finished, whose
    // every nonce was mined, where the node gives no receipt to weigh it against: a replica that
    // lags may give it, and it would have the nonce published again.
    if (!mined && standing.Nonce >= count && finished(standing.Stage)) {
      count = std::max(count, CV_TRY(recount()));
    }
    if (mined) {
      standing.Standing = mined->Status == chain::ReceiptStatusSuccessful
                              ? NonceStanding::kMined
                              : NonceStanding::kReverted;
      standing.Receipt = std::move(mined);
    } else if (standing.Nonce < count && earlier) {
      // A state of an earlier version kept only some versions of a nonce, by their hashes: that
      // none of them was mined doesn't tell that another transaction took the nonce.
      continue;
    } else if (standing.Nonce < count) {
      const std::optional<Hash> other =
          CV_TRY(MinedAtNonce(context, node, account, standing.Nonce),
                 "failed to tell which transaction took nonce {} of {}", standing.Nonce, account);
      const auto taker = other ? dropped.find(*other) : dropped.end();
      if (taker != dropped.end() && finished(standing.Stage)) {
        // The nonce went to a version that the record dropped: it is used, by us.
        standing.Standing = NonceStanding::kMined;
        standings.emplace(standing.Nonce, std::move(standing));
        continue;
      }
      const bool ours = other && std::ranges::any_of(versions, [&](const RecordedTransaction& tx) {
                          return tx.Hash == *other;
                        });
      if (other && !ours && !finished(standing.Stage)) {
        // None of the versions will be mined: the stage goes on after the account's count from
        // here. What a version of ours that the record dropped did there is the stage's to keep.
        NonceStanding::Taker& by = standing.TakenBy.emplace(NonceStanding::Taker{.TxHash = *other});
        if (taker != dropped.end()) {
          by.Stage = taker->second.Stage;
          if (taker->second.Raw) {
            by.Dropped = CV_TRY(DecodeRecorded(taker->second));
          }
          const std::array hashes = {*other};
          standing.Receipt =
              CV_TRY(ReceiptInChain(context, node, hashes, /*awaited=*/true),
                     "failed to look up transaction {} at nonce {}", *other, standing.Nonce);
        }
        standing.Standing = NonceStanding::kTaken;
        standings.emplace(standing.Nonce, std::move(standing));
        continue;
      }
      if (ours && !finished(standing.Stage)) {
        // Mined, as the node's blocks show, but the stage that the record doesn't hold as finished
        // goes on only from what its receipt says: whether it succeeded, and what it made. To
        // publish it again would only find its nonce used.
        return Errorf(
            "transaction {} at nonce {}{} of {} was mined, as the node's blocks show, but the node "
            "gives no receipt of it, as a node that keeps no index of old transactions does: the "
            "stage can't tell whether it succeeded, so nothing was sent: run apply against a node "
            "that keeps the receipts of old transactions",
            *other, standing.Nonce, OfStage(standing.Stage), account);
      }
      if (ours || (!other && finished(standing.Stage))) {
        standing.Standing = NonceStanding::kMined;
        standings.emplace(standing.Nonce, std::move(standing));
        continue;
      }
      if (!other) {
        // A node that keeps neither the receipts of old transactions nor the state of old blocks
        // can't tell whose transaction used the nonce, and that is no proof of another sender.
        return Errorf(
            "nonce {} of {} is used on L1, but the node gives no receipt of transaction {}{} that "
            "this directory signed there, nor the state of old blocks that would tell which "
            "transaction used it, so nothing was sent: run apply against a node that keeps the "
            "receipts of old transactions or the state of every block (an archive node)",
            standing.Nonce, account, versions.back().Hash, OfStage(standing.Stage));
      }
      return Errorf(
          "nonce {} of {} was taken by transaction {}, which is not in this directory's record of "
          "what it signed, so nothing was sent: another sender of the same key used the nonce "
          "that transaction {}{} was signed with",
          standing.Nonce, account, *other, versions.back().Hash, OfStage(standing.Stage));
    } else if (const std::optional<chain::Transaction> waiting =
                   CV_TRY(WaitingVersion(context, node, versions))) {
      standing.Standing = NonceStanding::kWaiting;
      if (standing.Versions.empty()) {
        standing.Versions.push_back(*waiting);
      }
    } else {
      standing.Standing =
          standing.Versions.empty() ? NonceStanding::kUnknown : NonceStanding::kLost;
    }
    standings.emplace(standing.Nonce, std::move(standing));
  }
  // A nonce whose versions are all dropped is the new run's, unless the node mined one of them
  // after all: what it did is its stage's.
  for (const auto& [nonce, versions] : dropped_at) {
    if (!standings.contains(nonce)) {
      if (std::optional<NonceStanding> taken = CV_TRY(dropped_mined(nonce))) {
        standings.emplace(nonce, *std::move(taken));
      }
    }
  }
  return standings;
}

}  // namespace cv::deployer
