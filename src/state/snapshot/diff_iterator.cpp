/*
 * Walks the accounts of one layer, or the slots of one account, in the order of their hashes.
 * `Iterate` picks a sorted list of hashes, and the `Iterator` looks up each value in the diff only
 * when it gets there. The diff must therefore still be in place at each step, which `Next` checks.
 */
#include <ranges>

#include "base/mutex.h"
#include "state/snapshot/diff_layer.h"

// How a `DiffLayer` lists what it holds.
namespace cv::snapshot {
namespace {

std::vector<Hash> KeysOf(const Diff::Values& values) {
  const auto keys = values | std::views::keys;
  return {keys.begin(), keys.end()};
}

std::shared_ptr<const std::vector<Hash>> SortedSet(std::vector<Hash> hashes) {
  std::ranges::sort(hashes);
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
  return std::make_shared<const std::vector<Hash>>(std::move(hashes));
}

}  // namespace

class DiffLayer::Iterator final : public LayerIterator {
 public:
  // Starts at the first hash not below `seek`: in a list of 2, 5 and 9, both 4 and 5 start at 5.
  // `next_` is set from `list_`, so it must be declared after it.
  Iterator(std::shared_ptr<const DiffLayer> layer, const std::optional<cv::Hash>& owner,
           HashList list, const cv::Hash& seek)
      : layer_(std::move(layer)),
        owner_(owner),
        list_(std::move(list)),
        next_(std::ranges::lower_bound(*list_, seek)) {}

  Result<bool> Next() override {
    if (next_ == list_->end()) {
      return false;
    }

    // `Flatten` moves a diff away under the writer lock, so the check and the lookup need one lock
    // between them.
    const ReaderLock lock(layer_->backend_->DiffMutex);
    if (layer_->Stale()) {
      return ErrSnapshotStale;
    }
    hash_ = *next_++;
    const Bytes* written = layer_->diff_.Written(owner_ ? Key{*owner_, hash_} : Key{hash_});
    // Copied, as the view that `Value` gives is used after the lock is gone. Empty for an account
    // that was only destroyed.
    value_ = written != nullptr ? *written : Bytes();
    return true;
  }

  cv::Hash Hash() const override { return hash_; }
  ByteView Value() const override { return value_; }

 private:
  std::shared_ptr<const DiffLayer> layer_;
  std::optional<cv::Hash> owner_;
  HashList list_;
  std::vector<cv::Hash>::const_iterator next_;
  cv::Hash hash_;
  Bytes value_;
};

Result<Layer::Iteration> DiffLayer::Iterate(const std::optional<Hash>& owner,
                                            const Hash& seek) const {
  const ReaderLock lock(backend_->DiffMutex);
  if (stale_) {
    return ErrSnapshotStale;
  }

  HashList list = owner ? StorageList(*owner) : AccountList();
  return Iteration{std::make_unique<Iterator>(shared_from_this(), owner, std::move(list), seek),
                   owner && diff_.Destructs.contains(*owner)};
}

DiffLayer::HashList DiffLayer::AccountList() const {
  // Readers share `DiffMutex`, so two of them could otherwise build the list at once.
  const MutexLock lock(lists_mutex_);
  if (!account_list_) {
    std::vector<Hash> accounts = KeysOf(diff_.Accounts);
    // An account destroyed and written anew is in both sets; `SortedSet` keeps it once.
    accounts.insert(accounts.end(), diff_.Destructs.begin(), diff_.Destructs.end());
    account_list_ = SortedSet(std::move(accounts));
    memory_ += HashLength * account_list_->size();
  }
  return account_list_;
}

DiffLayer::HashList DiffLayer::StorageList(const Hash& account) const {
  const auto slots = diff_.Storage.find(account);
  if (slots == diff_.Storage.end()) {
    // Not remembered, so asking for accounts without slots here does not grow the map.
    return SortedSet({});
  }

  const MutexLock lock(lists_mutex_);
  HashList& list = storage_lists_[account];
  if (!list) {
    list = SortedSet(KeysOf(slots->second));
    // The one more is for the map's key: a list of two slots counts as three hashes.
    memory_ += HashLength * (list->size() + 1);
  }
  return list;
}

}  // namespace cv::snapshot
