/*
 * Keeps a background TriePrefetcher loading the trie nodes that the block's root will need, and
 * later takes over the tries it loaded. Reads are queued as they happen and changes at the end of
 * each transaction; IntermediateRoot then terminates the prefetcher, adopts its storage tries and
 * its account trie, and stops it. All requests are made against original_root_, the state before
 * the block. A request that can't be queued is logged and doesn't fail the block.
 */
#include "base/log/logger.h"
#include "state/prefetcher.h"
#include "state/state_db.h"

// What `StateDB` tells its prefetcher, and takes from it.
namespace cv::state {
namespace {

/// The account's storage trie as the database holds it; nothing if it is empty.
std::optional<TriePrefetcher::ID> StoredTrie(const Address& address, const StateObject& object) {
  // Origin is used rather than Data because the prefetcher works on the state before the block,
  // where an account created since has no trie.
  if (!object.Origin || object.Origin->Root == chain::EmptyRootHash) {
    return std::nullopt;
  }
  return TriePrefetcher::ID{address, object.Origin->Root};
}

// Uses the same test as UpdateRoot, so it must run before that method, which makes InTrie equal to
// Committed.
std::vector<Bytes> UnwrittenSlots(const StateObject& object) {
  std::vector<Bytes> keys;
  for (const auto& [key, slot] : object.Slots) {
    if (slot.Committed != slot.InTrie) {
      keys.push_back(CopyBytes(key));
    }
  }
  return keys;
}

/// The slots that the transaction changed, and that no earlier one is waiting to write.
std::vector<Bytes> NewlyChangedSlots(const StateObject& object) {
  std::vector<Bytes> keys;
  // SetState can list a key twice, so the set drops the repeats.
  const absl::flat_hash_set<Hash> dirty(object.DirtySlots.begin(), object.DirtySlots.end());
  for (const Hash& key : dirty) {
    const Slot& slot = object.Slots.at(key);
    // With 5 in the trie, a first transaction that writes 7 has Current 7 and Committed 5, so the
    // key is queued. A second one that writes 9 finds Committed 7 and InTrie 5, and skips it. This
    // works only before StateObject::Finalise, which copies Current to Committed.
    if (slot.Current != slot.Committed && slot.Committed == slot.InTrie) {
      keys.push_back(CopyBytes(key));
    }
  }
  return keys;
}

void PrefetchChangedSlots(TriePrefetcher& prefetcher, const Address& address,
                          const StateObject& object) {
  const std::optional<TriePrefetcher::ID> id = StoredTrie(address, object);
  // A self-destructed account's slots won't be written one by one, so their paths aren't needed.
  if (!id || object.SelfDestructed) {
    return;
  }

  const std::vector<Bytes> keys = NewlyChangedSlots(object);
  const Status queued = keys.empty() ? Status() : prefetcher.Prefetch(*id, keys, false);
  if (!queued) {
    log::Error("Failed to prefetch slots", "addr", address, "slots", keys.size(), "err", queued);
  }
}

}  // namespace

void StateDB::StartPrefetcher(std::string_view name, std::shared_ptr<evm::Witness> witness) {
  StopPrefetcher();
  witness_ = std::move(witness);
  // The last argument says whether a witness is wanted. If so, the nodes that reads touch matter
  // too, as WitnessTries collects them from the prefetcher's tries.
  prefetcher_ = std::make_shared<TriePrefetcher>(*database_, original_root_, name, !witness_);
  // Asks for the root without keys, so that the account trie is there for AdoptAccountTrie even if
  // no account is queued.
  if (const Status queued = prefetcher_->Prefetch({.Root = original_root_}, {}, false); !queued) {
    log::Error("Failed to prefetch account trie", "root", original_root_, "err", queued);
  }
}

void StateDB::StopPrefetcher() {
  // The member is emptied first, so a second call does nothing. After IntermediateRoot the
  // prefetcher has already been terminated once, so Terminate must bear being called again.
  if (const std::shared_ptr<TriePrefetcher> prefetcher = std::exchange(prefetcher_, nullptr)) {
    prefetcher->Terminate(false);
    prefetcher->Report();
  }
}

// Like the methods below, this needs prefetcher_ to be set.
void StateDB::PrefetchReadAccount(const Address& address) {
  const Status queued = prefetcher_->Prefetch({.Root = original_root_}, {CopyBytes(address)}, true);
  if (!queued) {
    log::Error("Failed to prefetch account", "addr", address, "err", queued);
  }
}

void StateDB::PrefetchReadSlot(const Address& address, const StateObject& object, const Hash& key) {
  const std::optional<TriePrefetcher::ID> id = StoredTrie(address, object);
  if (!id) {
    return;
  }
  if (const Status queued = prefetcher_->Prefetch(*id, {CopyBytes(key)}, true); !queued) {
    log::Error("Failed to prefetch storage slot", "addr", address, "key", key, "err", queued);
  }
}

void StateDB::PrefetchChanges() {
  std::vector<Bytes> addresses;
  for (const Address& address : journal_.Dirties()) {
    // The journal may name an address that has no live object, and then there is nothing to load.
    if (const auto live = objects_.find(address); live != objects_.end()) {
      addresses.push_back(CopyBytes(address));
      PrefetchChangedSlots(*prefetcher_, address, live->second);
    }
  }
  if (addresses.empty()) {
    return;
  }

  const Status queued = prefetcher_->Prefetch({.Root = original_root_}, addresses, false);
  if (!queued) {
    log::Error("Failed to prefetch addresses", "addresses", addresses.size(), "err", queued);
  }
}

void StateDB::AdoptStorageTrie(const Address& address, StateObject& object) {
  const std::optional<TriePrefetcher::ID> id = StoredTrie(address, object);
  if (!id) {
    return;
  }

  // Reports which of the loaded keys are really about to be written.
  prefetcher_->Used(*id, UnwrittenSlots(object));

  // A trie that is open already holds changes, which the prefetched one lacks. A verkle state
  // writes its slots into its own account trie.
  if (!object.StorageTrie && !trie_->IsVerkle()) {
    // May stay null, in which case UpdateStorageRoots opens the trie itself.
    object.StorageTrie = prefetcher_->Trie(*id);
  }
}

void StateDB::AdoptAccountTrie() {
  const TriePrefetcher::ID id{.Root = original_root_};
  std::vector<Bytes> unapplied;
  for (const auto& [address, mutation] : mutations_) {
    if (!mutation.Applied) {
      unapplied.push_back(CopyBytes(address));
    }
  }
  prefetcher_->Used(id, unapplied);

  // Once an earlier root calculation has written into trie_, the prefetched trie would lose those
  // changes. UpdateAccountTrie therefore sets trie_changed_ only after this call.
  if (trie_changed_ || trie_->IsVerkle()) {
    return;
  }
  if (std::shared_ptr<Trie> prefetched = prefetcher_->Trie(id)) {
    trie_ = std::move(prefetched);
  } else {
    log::Error("Failed to retrieve account pre-fetcher trie");
  }
}

}  // namespace cv::state
