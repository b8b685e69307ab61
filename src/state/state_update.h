#pragma once

#include <absl/container/flat_hash_set.h>

#include "evm/world/code.h"
#include "trie/node_set.h"
#include "trie/state_set.h"

// What a commit changes. Accounts are in the slim encoding. Slots go by their hashed keys, and
// their values are as the storage trie holds them. What does not exist has no bytes.
namespace cv::state {

using EncodedSlots = trie::StateSet::Slots;

struct ContractCode {
  cv::Hash Hash;
  evm::Code Blob;
};

struct AccountUpdate {
  cv::Address Address;
  Hash AddressHash;
  Bytes Data;
  Bytes Origin;
  std::optional<ContractCode> Code;  ///< If it was set.
  EncodedSlots Storages;
  EncodedSlots StoragesOrigin;
  std::optional<trie::NodeSet> Nodes;  ///< Of the storage trie.
};

/// The end of an account that existed before the block.
struct AccountDelete {
  cv::Address Address;
  Bytes Origin;
  EncodedSlots StoragesOrigin;
  std::optional<trie::NodeSet> Nodes;  ///< Marks every node of the storage trie as deleted.
};

struct StateUpdate {
  Hash OriginRoot;
  Hash Root;

  // By the hash of the address.
  absl::flat_hash_set<Hash> Destructs;
  absl::flat_hash_map<Hash, Bytes> Accounts;
  absl::flat_hash_map<Hash, EncodedSlots> Storages;

  std::shared_ptr<trie::StateSet> Origins = std::make_shared<trie::StateSet>();
  absl::flat_hash_map<Address, ContractCode> Codes;
  trie::MergedNodeSet Nodes;

  bool Empty() const { return OriginRoot == Root; }

  /// Deletions come first: for an account that was created again, theirs are the true origins.
  Status Add(AccountDelete deletion);
  Status Add(AccountUpdate update);

  /// Merges the changes of one trie, if it has any, and counts them in the metrics.
  Status Add(std::optional<trie::NodeSet> nodes);
};

}  // namespace cv::state
