#pragma once

#include <functional>
#include <vector>

#include "trie/node.h"
#include "trie/trie_reader.h"

namespace cv::trie {

/// Gives the encoding of a stored node, or nothing if it doesn't have it.
using NodeResolver = std::function<Bytes(const Hash& owner, ByteView path, const Hash& hash)>;

/// Walks a trie as it was when the iterator was made: a node before its children, a branch's value
/// before its other slots. A value counts as a node. What it loads does not stay in the trie.
class NodeIterator {
 public:
  /// Stands before the first node whose path reaches the key `start`. `root` must be hashed.
  NodeIterator(NodePtr root, TrieReader reader, ByteView start);

  /// Moves on, past the children of the current node unless `descend`. False at the end, and when
  /// a node is missing; the next call then tries that node again.
  bool Next(bool descend = true);

  /// The failure that stopped the walk, if one did.
  const Status& Error() const { return status_; }

  /// Zero for a value, and for a node that is embedded in its parent.
  cv::Hash Hash() const { return stack_.empty() ? cv::Hash() : stack_.back().Hash; }

  /// The hash of the nearest ancestor that has one.
  cv::Hash Parent() const { return stack_.empty() ? cv::Hash() : stack_.back().Parent; }

  /// In nibbles, with the terminator at a value. Valid until the iterator moves.
  ByteView Path() const { return path_; }

  /// The stored encoding of the current node. Empty if it has no hash, or after a failure.
  Blob NodeBlob();

  /// Whether the current node is a value, which the three `Leaf...` functions require.
  bool Leaf() const;
  Bytes LeafKey() const;

  /// Valid until the iterator moves.
  ByteView LeafBlob() const;

  /// The encodings of the hashed nodes from the root down to the value.
  std::vector<Bytes> LeafProof() const;

  /// `resolver` is asked for nodes before the database is. It replaces an earlier one.
  void AddResolver(NodeResolver resolver) { resolver_ = std::move(resolver); }

 private:
  struct Frame {
    NodePtr Node;  ///< For a value, the leaf that holds it.
    cv::Hash Hash;
    cv::Hash Parent;
    size_t PathSize = 0;
    uint8_t Visited = 0;  ///< How many of the node's slots are done with.
  };

  Status Advance(bool descend);
  Status Seek();

  /// Finds and loads the next node that doesn't lie wholly before `target`, without entering it.
  Result<std::optional<Frame>> Peek(ByteView target);

  /// The same among the children of the current node, not loaded; null if none is left.
  NodePtr NextChild(ByteView target);

  Result<NodePtr> Resolve(const cv::Hash& hash) const;
  void Push(Frame frame);
  void Pop();
  void RequireLeaf() const;

  NodePtr root_;  ///< Null once the walk is over.
  TrieReader reader_;
  NodeResolver resolver_;
  std::vector<Frame> stack_;
  Bytes path_;
  Bytes next_path_;               ///< Of the node that `Peek` found.
  std::optional<Bytes> seeking_;  ///< The nibbles of the start key, until they are reached.
  Status status_;
};

/// Walks the keys and values of a trie in ascending order of key.
class Iterator {
 public:
  explicit Iterator(NodeIterator nodes) : nodes_(std::move(nodes)) {}

  /// False at the end, and after a failure.
  bool Next();

  /// Empty unless an entry is current, and valid until the iterator moves.
  ByteView Key() const { return key_; }
  ByteView Value() const { return value_; }

  /// The failure that stopped the walk, if one did.
  const Status& Err() const { return nodes_.Error(); }

 private:
  NodeIterator nodes_;
  Bytes key_;
  ByteView value_;
};

}  // namespace cv::trie
