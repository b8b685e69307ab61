#pragma once

#include <functional>
#include <set>

#include "trie/blob.h"
#include "trie/verkle/tree/node.h"

namespace cv::trie::verkle {

inline constexpr FixedError ErrInvalidRootType{"invalid node type for root"};

/// Gives the stored node at a path: the first bytes of the stems below it.
using NodeResolver = std::function<Result<Blob>(ByteView path)>;

/// A verkle tree of 32-byte keys and values; by default an empty one. Stored nodes are loaded when
/// they are first needed, and a failure to load one changes nothing. Copies are independent.
class Tree {
 public:
  /// Loads the root node, which must have that commitment.
  static Result<Tree> Open(const Hash& root, const NodeResolver& resolve);

  Result<std::optional<Hash>> Get(const Hash& key, const NodeResolver& resolve);

  /// Null if the stem is absent. Valid until the next change.
  Result<const StemNode*> GetStem(const Stem& stem, const NodeResolver& resolve);

  /// The nodes that a search for `stem` meets, the root first. The last may be another stem's.
  Result<std::vector<Node*>> Trail(const Stem& stem, const NodeResolver& resolve);

  Status Insert(const Hash& key, const Hash& value, const NodeResolver& resolve);

  /// The stem's other leaves stay as they are.
  Status InsertAtStem(const Stem& stem, const Leaves& leaves, const NodeResolver& resolve);

  /// Leaves the tree as if the stem had never been inserted.
  Status DeleteStem(const Stem& stem, const NodeResolver& resolve);

  /// The root's commitment, with every change in it.
  const Point& Commitment();

  /// The nodes that changed since the last call, by path. Empty bytes mean that none is there now.
  std::map<Bytes, Bytes> TakeChanges();

  /// The loaded part of the tree as a Graphviz graph.
  std::string ToDot();

 private:
  /// Takes the child that leads to `stem` from the inner node at `depth`.
  void RemoveChild(Node& parent, const Stem& stem, size_t depth);

  Node root_;
  std::set<Bytes> vacated_;  ///< Paths that lost their node since changes were last taken.
};

}  // namespace cv::trie::verkle
