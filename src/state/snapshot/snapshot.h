#pragma once

#include <optional>

#include "chain/state_account.h"

/// A flat copy of the world state, which answers reads without walking the tries. Accounts and
/// slots go by their hashes. Accounts are in the slim encoding, slots as the storage trie holds
/// them, and what does not exist has no bytes.
namespace cv::snapshot {

inline constexpr FixedError ErrSnapshotStale{"snapshot stale"};
inline constexpr FixedError ErrNotCoveredYet{"not covered yet"};

/// Names an account, or one of its slots.
struct Key {
  Hash Account;
  std::optional<Hash> Slot;

  /// The one or two hashes in a row.
  Bytes Joined() const { return Slot ? Concat(Account, *Slot) : CopyBytes(Account); }

  bool operator==(const Key&) const = default;

  template <class State>
  friend State AbslHashValue(State state, const Key& key) {
    state = State::combine(std::move(state), key.Account);
    return key.Slot ? State::combine(std::move(state), *key.Slot) : std::move(state);
  }
};

/// The state at one root. Any thread may read it.
class Snapshot {
 public:
  virtual ~Snapshot() = default;

  const Hash& Root() const { return root_; }

  /// Fails with `ErrSnapshotStale` if the tree has moved on from what the answer needs, and with
  /// `ErrNotCoveredYet` if generation has not come this far. The tries still have the answer then.
  virtual Result<Bytes> Read(const Key& key) const = 0;

  Result<std::optional<chain::SlimAccount>> Account(const Hash& account) const;
  Result<Bytes> AccountRLP(const Hash& account) const { return Read({account}); }
  Result<Bytes> Storage(const Hash& account, const Hash& slot) const {
    return Read({account, slot});
  }

 protected:
  explicit Snapshot(const Hash& root) : root_(root) {}

 private:
  Hash root_;
};

}  // namespace cv::snapshot
