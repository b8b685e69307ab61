#pragma once

#include <functional>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "base/hash.h"
#include "trie/blob.h"

// What committing tries hands to a trie database.
namespace cv::trie {

/// A node to store. The default value marks a stored node as deleted.
struct Node {
  cv::Hash Hash;
  trie::Blob Blob;

  size_t Size() const { return Blob.size() + HashLength; }
  bool IsDeleted() const { return Blob.empty(); }
};

/// A value, and the hash of the node that holds it.
struct Leaf {
  trie::Blob Blob;
  Hash Parent;
};

/// Nodes by their path from the root, one nibble a byte.
using NodesByPath = absl::flat_hash_map<std::string, Node>;

/// The changes of one trie.
class NodeSet {
 public:
  struct Counts {
    size_t Updates = 0;
    size_t Deletes = 0;

    bool operator==(const Counts&) const = default;
  };

  /// `owner` is zero for the account trie, and the account's hash for a storage trie.
  explicit NodeSet(const Hash& owner) : owner_(owner) {}

  const Hash& Owner() const { return owner_; }
  const NodesByPath& Nodes() const { return nodes_; }
  const std::vector<Leaf>& Leaves() const { return leaves_; }
  Counts Size() const { return counts_; }

  /// Replaces an earlier node at `path`, which stays counted.
  void AddNode(ByteView path, Node node);
  void AddLeaf(const Hash& parent, ByteView value) { leaves_.push_back({Blob(value), parent}); }

  /// Adds the nodes of the same owner; those that they replace no longer count.
  Status Merge(const Hash& owner, const NodesByPath& nodes);

  /// Visits in descending order of path, which puts children before their parents.
  void ForEachWithOrder(const std::function<void(ByteView path, const Node&)>& visit) const;

  /// A line for each node and leaf, for diagnostics.
  std::string Summary() const;

 private:
  size_t& CounterOf(const Node& node) {
    return node.IsDeleted() ? counts_.Deletes : counts_.Updates;
  }

  Hash owner_;
  NodesByPath nodes_;
  std::vector<Leaf> leaves_;
  Counts counts_;
};

/// The changes of all the tries of one state.
struct MergedNodeSet {
  absl::flat_hash_map<Hash, NodeSet> Sets;  ///< By owner.

  MergedNodeSet() = default;
  explicit MergedNodeSet(NodeSet set) { Must(Merge(std::move(set))); }

  /// Of a second set of the same owner, only the nodes are taken.
  Status Merge(NodeSet set);

  /// The nodes by owner.
  absl::flat_hash_map<Hash, NodesByPath> Flatten() const;
};

/// What committing one trie gives.
struct CommitResult {
  Hash Root;
  std::optional<NodeSet> Nodes;  ///< Absent if nothing changed.
};

}  // namespace cv::trie
