#pragma once

#include <absl/container/flat_hash_map.h>

#include "base/address.h"
#include "base/hash.h"
#include "base/storage_size.h"

namespace cv::trie {

/// The values that a state transition overwrote. An empty one did not exist before.
struct StateSet {
  using Slots = absl::flat_hash_map<Hash, Bytes>;

  absl::flat_hash_map<Address, Bytes> Accounts;  ///< In the slim encoding.
  absl::flat_hash_map<Address, Slots> Storages;  ///< By slot hash, as the storage trie holds them.

  /// The bytes of all keys and values.
  StorageSize Size() const;
};

}  // namespace cv::trie
