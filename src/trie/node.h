#pragma once

#include <atomic>
#include <string>

#include <boost/smart_ptr/intrusive_ptr.hpp>

#include "trie/node_encoder.h"

// The nodes of a trie in memory. Copies of a trie share them, perhaps across threads, so a node
// may be changed only through `Own` or `Change`, on a way down from the root.
namespace cv::trie {

class TreeNode;
struct FullNode;
class ShortNode;

/// The count lives in the node, which makes a branch half as large as `shared_ptr` would.
using NodePtr = boost::intrusive_ptr<TreeNode>;

enum class NodeKind : uint8_t {
  kHash,       ///< Stands for a stored node that is not loaded, and has only its `Ref`.
  kFull,       ///< A `FullNode`.
  kExtension,  ///< A `ShortNode` with a child.
  kLeaf,       ///< A `ShortNode` with a value.
};

class TreeNode {
 public:
  NodeRef Ref;        ///< Empty from a change until the next hashing.
  bool Dirty = true;  ///< Whether the node differs from what the database holds.
  const NodeKind Kind;

  explicit TreeNode(NodeKind kind) : Kind(kind) {}

  bool IsHash() const { return Kind == NodeKind::kHash; }
  bool IsFull() const { return Kind == NodeKind::kFull; }
  bool IsExtension() const { return Kind == NodeKind::kExtension; }
  bool IsLeaf() const { return Kind == NodeKind::kLeaf; }
  bool IsShort() const { return IsExtension() || IsLeaf(); }
  bool IsShared() const { return owners_.load(std::memory_order_acquire) > 1; }

  FullNode& Full();
  const FullNode& Full() const;
  ShortNode& Short();
  const ShortNode& Short() const;

  /// The node and all below it, for diagnostics.
  std::string String(const std::string& indent = "") const;

 private:
  friend void intrusive_ptr_add_ref(TreeNode* node) {
    node->owners_.fetch_add(1, std::memory_order_relaxed);
  }

  friend void intrusive_ptr_release(TreeNode* node);

  std::atomic<uint32_t> owners_ = 0;
};

struct FullNode : TreeNode {
  /// The last slot holds the branch's own value, as a leaf with an empty key.
  std::array<NodePtr, kBranchWidth + 1> Children;

  FullNode() : TreeNode(NodeKind::kFull) {}
};

/// An extension or a leaf. Its key and value follow it in the same allocation.
class ShortNode : public TreeNode {
 public:
  NodePtr Child;  ///< Of an extension.

  static NodePtr NewLeaf(ByteView key, ByteView value);
  static NodePtr NewExtension(ByteView key, NodePtr child);

  /// In nibbles. A leaf's key ends with the terminator, unless its parent's slot stands for that.
  ByteView Key() const { return {Tail(), key_size_}; }
  ByteView Value() const { return {Tail() + key_size_, value_size_}; }

  /// A new node with the same child or value.
  NodePtr WithKey(ByteView key) const { return New(Kind, key, Value(), Child); }

 private:
  ShortNode(NodeKind kind, ByteView key, ByteView value, NodePtr child);

  static NodePtr New(NodeKind kind, ByteView key, ByteView value, NodePtr child);

  const uint8_t* Tail() const { return reinterpret_cast<const uint8_t*>(this + 1); }

  size_t key_size_;
  size_t value_size_;
};

inline FullNode& TreeNode::Full() { return static_cast<FullNode&>(*this); }
inline const FullNode& TreeNode::Full() const { return static_cast<const FullNode&>(*this); }
inline ShortNode& TreeNode::Short() { return static_cast<ShortNode&>(*this); }
inline const ShortNode& TreeNode::Short() const { return static_cast<const ShortNode&>(*this); }

NodePtr NewHashNode(const Hash& hash);

/// A full or short node like `node`, with the same children.
NodePtr Clone(const TreeNode& node);

/// The node in `slot`, replaced by a copy first if it is shared.
inline TreeNode& Own(NodePtr& slot) {
  if (slot->IsShared()) {
    slot = Clone(*slot);
  }
  return *slot;
}

/// As `Own`, for a change that the node's hash depends on.
inline TreeNode& Change(NodePtr& slot) {
  TreeNode& node = Own(slot);
  node.Ref = {};
  node.Dirty = true;
  return node;
}

}  // namespace cv::trie
