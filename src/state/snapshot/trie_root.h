#pragma once

#include "state/snapshot/generate_stats.h"
#include "state/snapshot/iterator.h"
#include "storage/key_value.h"

// Recomputes the roots of tries from flat data, which streams through and is not kept.
namespace cv::snapshot {

struct RootOptions {
  storage::KeyValueWriter* Nodes = nullptr;  ///< Stores the trie's nodes, if they are wanted,
  std::string_view Scheme;                   ///< keyed like this.
  GenerateStats* Stats = nullptr;
  bool Report = false;  ///< Log the statistics every few seconds, and at the end of a success.
};

/// Recomputes an account's storage root. Called from several threads at once.
using LeafCallback = std::function<Result<Hash>(const Hash& account, const Hash& code_hash)>;

/// The state root. With a callback, fails unless each account records the root that it gives.
Result<Hash> GenerateTrieRoot(AccountIterator accounts, const LeafCallback& storage_root,
                              const RootOptions& options = {});

/// The storage root of `account`.
Result<Hash> GenerateTrieRoot(StorageIterator slots, const Hash& account,
                              const RootOptions& options = {});

}  // namespace cv::snapshot
