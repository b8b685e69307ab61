#pragma once

#include <list>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "base/hash.h"
#include "trie/blob.h"

namespace cv::hashdb {

/// A node that is not in the store yet.
struct CachedNode {
  /// What the sizes count for a node's bookkeeping.
  static constexpr size_t kOverhead = 104;

  cv::Hash Hash;
  trie::Blob Blob;
  uint32_t Parents = 0;            ///< The references made to it while it was held.
  std::vector<cv::Hash> External;  ///< Roots of other tries that it refers to.

  size_t DataSize() const { return HashLength + Blob.size(); }
  size_t MemorySize() const { return DataSize() + kOverhead + External.size() * HashLength; }

  /// The external children, then those in the blob.
  std::vector<cv::Hash> Children() const;
};

/// Reference-counted nodes in the order of their arrival, which has children before their parents.
/// Not synchronised.
class DirtyNodes {
 public:
  /// Oldest first.
  const std::list<CachedNode>& Nodes() const { return nodes_; }

  // The sums over all nodes.
  size_t DataSize() const { return data_size_; }
  size_t MemorySize() const { return memory_size_; }

  /// Null if the node is not held.
  const CachedNode* Find(const Hash& hash) const { return Lookup(hash); }

  /// Adds a node, which then counts as a parent of its children. False if it is held already.
  bool Insert(const Hash& hash, const trie::Blob& blob);

  /// Keeps `child`, if it is held, for as long as `parent`; the zero parent stands for the caller.
  Status Reference(const Hash& child, const Hash& parent);

  /// Takes back one reference, and removes the nodes that nothing refers to any more.
  void Dereference(const Hash& hash);

  /// Removes a node that is held, whatever refers to it. The counts of the others stay.
  void Remove(const CachedNode& node);

 private:
  CachedNode* Lookup(const Hash& hash) const;

  std::list<CachedNode> nodes_;
  absl::flat_hash_map<Hash, std::list<CachedNode>::iterator> index_;
  size_t data_size_ = 0;
  size_t memory_size_ = 0;
};

}  // namespace cv::hashdb
