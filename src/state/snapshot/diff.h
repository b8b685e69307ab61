#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "state/snapshot/snapshot.h"

namespace cv::snapshot {

/// What a state transition changes. The destructions come first, so an account may be destroyed
/// and written anew.
struct Diff {
  using Values = absl::flat_hash_map<Hash, Bytes>;

  absl::flat_hash_set<Hash> Destructs;
  Values Accounts;
  absl::flat_hash_map<Hash, Values> Storage;  ///< By account.

  /// What was written under `key`, or null.
  const Bytes* Written(const Key& key) const;

  /// Calls `visit` with the key and the value of all that was written, accounts before slots.
  void ForEachWritten(const auto& visit) const {
    for (const auto& [account, blob] : Accounts) {
      visit(Key{account}, blob);
    }
    for (const auto& [account, slots] : Storage) {
      for (const auto& [slot, value] : slots) {
        visit(Key{account, slot}, value);
      }
    }
  }

  /// Takes in the transition that follows.
  void Merge(const Diff& later);
};

}  // namespace cv::snapshot
