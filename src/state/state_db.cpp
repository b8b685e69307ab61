/*
 * Opens a state at a root, copies it, and finds or creates the account objects that its other
 * methods work on. A lookup tries the live objects first, then those the block destroyed, and only
 * then the reader, whose answer is cached if the account exists. Creations go into the journal,
 * and backend failures are kept in the state while the caller sees an absent account.
 */
#include "state/state_db.h"

#include <ranges>

#include "evm/world/witness.h"
#include "state/database.h"
#include "state/stopwatch.h"

// Opening and copying a state, and its cache of accounts.
namespace cv::state {

Result<StateDB> StateDB::New(const Hash& root, state::Database& database) {
  StateDB state(database, root);
  state.trie_ = CV_TRY(database.OpenTrie(root));
  state.reader_ = CV_TRY(database.Reader(root));
  if (database.TrieDB().IsVerkle()) {
    state.access_events_.emplace();
  }
  return state;
}

chain::verkle::PointCache& StateDB::PointCache() const { return database_->PointCache(); }

StateDB StateDB::Copy() const {
  StateDB copy(*this);
  // The copied pointer would still lead into the map of the source.
  copy.recent_ = nullptr;
  copy.hooks_ = nullptr;
  copy.prefetcher_ = nullptr;
  copy.stats_ = {};
  copy.singlethreaded_ = false;

  copy.trie_ = trie_->Copy();
  copy.reader_ = reader_->Copy();
  const auto detach = [&](StateObject& object) {
    if (object.StorageTrie) {
      // A storage trie may be the account trie itself. Such an object must share the copy's
      // account trie, or the two would drift apart.
      object.StorageTrie = object.StorageTrie == trie_ ? copy.trie_ : object.StorageTrie->Copy();
    }
  };
  std::ranges::for_each(copy.objects_ | std::views::values, detach);
  std::ranges::for_each(copy.destroyed_ | std::views::values, detach);
  std::ranges::for_each(copy.replaced_, detach);
  if (witness_) {
    copy.witness_ = std::make_shared<evm::Witness>(*witness_);
  }
  return copy;
}

Result<std::shared_ptr<Trie>> StateDB::OpenStorageTrie(const Address& address) {
  return database_->OpenStorageTrie(original_root_, address, GetStorageRoot(address), trie_);
}

StateObject* StateDB::Load(const Address& address) {
  if (const auto live = objects_.find(address); live != objects_.end()) {
    recent_ = &*live;
    return &live->second;
  }
  // The reader still knows the account as it was committed, so asking it would bring a destroyed
  // account back. One created anew since then was found above.
  if (destroyed_.contains(address)) {
    return nullptr;
  }

  ++stats_.Count.AccountLoaded;
  const Stopwatch stopwatch(stats_.AccountReads);
  const Result<std::optional<chain::StateAccount>> account = reader_->Account(address);
  if (!account) {
    Fail(Errorf("getStateObject ({:x}) error: {}", address, account.error()));
  }

  // A witness must prove that an account is absent, too.
  if (account && prefetcher_) {
    PrefetchReadAccount(address);
  }
  if (!account || !*account) {
    return nullptr;
  }

  ++stats_.Count.AccountLoaded;
  // Origin keeps what was read while Data takes the changes. The map's nodes do not move, so the
  // pointer survives later insertions.
  return &(objects_[address] = {.Origin = *account, .Data = **account});
}

StateObject& StateDB::FindOrCreate(const Address& address) {
  StateObject* object = Find(address);
  return object != nullptr ? *object : Create(address);
}

StateObject& StateDB::Create(const Address& address) {
  const auto [entry, added] = objects_.try_emplace(address);
  // The flag tells that an older object was displaced. That object joins replaced_ in the order of
  // the journal, so the newest is at the back. The fresh one takes over its node, which keeps
  // recent_ valid.
  journal_.Append(change::CreateObject{{address}, !added});
  if (!added) {
    replaced_.push_back(std::exchange(entry->second, {}));
  }
  return entry->second;
}

void StateDB::Remove(const Address& address) {
  recent_ = nullptr;
  objects_.erase(address);
}

void StateDB::Fail(cv::Error error) {
  // A status tests true while it holds no error, so later failures do not overwrite the first.
  if (error_) {
    error_ = std::move(error);
  }
}

}  // namespace cv::state
