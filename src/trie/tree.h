#pragma once

#include "trie/node.h"

// Walking and reshaping a tree of nodes. Keys and paths are nibbles from the root.
//
// A write first loads its way with `LoadPath`, which is all that can fail and changes no content.
// `Insert` and `Remove` can then work in place, with nothing to undo.
namespace cv::trie {

/// Where a walk along a path stopped.
struct Position {
  const TreeNode* Node = nullptr;  ///< Null at an empty slot.
  const TreeNode* Parent = nullptr;
  ByteView Rest;  ///< What is left of the path at `Node`.

  /// Whether the path is the whole key of the leaf at `Node`.
  bool IsMatch() const { return Node && Node->IsLeaf() && Equal(Node->Short().Key(), Rest); }

  /// The value under the path; empty if there is none.
  ByteView Value() const { return IsMatch() ? Node->Short().Value() : ByteView(); }

  /// Goes one node further. False at the end of the path, and where it leaves the loaded nodes.
  bool Step();
};

/// Follows `path` as far as the loaded nodes go.
Position Descend(const NodePtr& root, ByteView path);

/// The slot of the node at `path`, which must exist, with all the nodes above it owned.
NodePtr& OwnSlot(NodePtr& root, ByteView path);

/// As `Descend`, but replaces each hash node before the end of the path with what
/// `load(its path, its hash)` gives.
Result<Position> LoadPath(NodePtr& root, ByteView path, const auto& load) {
  Position at = Descend(root, path);
  while (at.Node && at.Node->IsHash() && !at.Rest.empty()) {
    const ByteView here = path.first(path.size() - at.Rest.size());
    NodePtr node = CV_TRY(load(here, at.Node->Ref.Hash()));
    OwnSlot(root, here) = std::move(node);
    at = Descend(root, path);
  }
  return at;
}

/// The slot of the one child that would be left in `branch` without the one in `slot`, if just
/// one would.
std::optional<uint8_t> OnlySibling(const FullNode& branch, uint8_t slot);

/// Sets the value of a key, whose path must be loaded.
void Insert(NodePtr& root, ByteView key, ByteView value);

/// Removes a key that is present. Its path must be loaded, and so must its `OnlySibling`.
void Remove(NodePtr& root, ByteView key);

}  // namespace cv::trie
