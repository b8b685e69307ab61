/*
 * Keeps the signed transactions of a work directory as one list sorted by nonce, with the versions
 * of a nonce side by side, oldest first. `Open` fills it, and readers take the mutex and walk it
 * or copy it out. A change is made on a copy, which goes to the writer if there is one and
 * replaces the list only once written, so a failed write leaves memory as it was. The writer runs
 * with the mutex held.
 */
#include "deployer/broadcaster/ledger.h"

namespace cv::deployer {
Result<chain::Transaction> DecodeRecorded(const RecordedTransaction& recorded) {
  chain::Transaction tx;
  CV_TRY(tx.UnmarshalBinary(recorded.Raw.value_or(GzipBytes()).Data()),
         "failed to decode the transaction recorded at nonce {}", recorded.Nonce);
  // Bytes that decode well may still be of another transaction, so both keys by which the record
  // is searched must match them.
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
  // The sort must be stable: versions at one nonce keep the order in which they were recorded,
  // which `At` gives as oldest first.
  std::ranges::stable_sort(recorded, {}, &RecordedTransaction::Nonce);
  const MutexLock lock(mutex_);
  recorded_ = std::move(recorded);
  writer_ = std::move(writer);
}

Status Ledger::Add(std::string_view stage, const chain::Transaction& tx) {
  const Hash hash = CV_TRY(tx.Hash());
  const MutexLock lock(mutex_);
  // A hash recorded already counts even where it is marked dropped: the mark stays, and nothing is
  // written.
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
  // The place after the last version at this nonce keeps the list sorted and the newest version
  // last: with nonces 5, 7, 7, 9, another 7 goes in before the 9.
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
        // The exchange gives the old mark, so a version dropped before counts as unchanged, and
        // dropping it again writes nothing.
        return hashes.contains(tx.Hash) && !std::exchange(tx.Dropped, true);
      },
      fmt::format("failed to record that {} transactions are dropped", hashes.size()));
}

Status Ledger::PassOver(const std::set<uint64_t>& nonces) {
  return Mark(
      [&](RecordedTransaction& tx) {
        // The exchange comes last because it sets the mark: a version that fails either test
        // before it is left untouched.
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
  // A reverse iterator's distance to the end is its index plus one: for the third of four versions
  // it is 3, so index 2 is marked in the copy.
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
    // `mark` stands first so that it runs for each version; after `changed ||` it would be skipped
    // once one had changed.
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
  // The list is sorted by nonce, so the first match has the stage's lowest.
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
    // With bytes at nonce 4, a dropped version at 5 and a hash alone at 6, the end is 5.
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
  // `All` gives a copy, so the mutex isn't held while `lookup` runs. Dropped and passed over
  // versions are included; one that `lookup` doesn't find is left out, while an error ends the
  // whole call.
  for (const RecordedTransaction& recorded : All()) {
    if (recorded.Raw) {
      versions.push_back(CV_TRY(DecodeRecorded(recorded)));
    } else if (lookup) {
      if (std::optional<chain::Transaction> found = CV_TRY(lookup(recorded))) {
        versions.push_back(*std::move(found));
      }
    }
  }
  return versions;
}

}  // namespace cv::deployer
