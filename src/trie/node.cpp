/*
 * Creates, copies, prints and frees the nodes that tries share through a count inside each node.
 * Short nodes carry their key and value behind the object in one raw allocation, so they are built
 * and freed differently from the other kinds.
 */
#include "trie/node.h"

namespace cv::trie {

// Picks the way to free by `Kind`, as there is no virtual destructor. If two last owners both see
// a shared node, the one whose `fetch_sub` gives 1 frees it.
void intrusive_ptr_release(TreeNode* node) {
  // A sole owner races with no one, and saves the locked instruction.
  if (node->IsShared() && node->owners_.fetch_sub(1, std::memory_order_acq_rel) > 1) {
    return;
  }

  if (node->IsShort()) {
    // Drops the reference to the child, which may free the nodes below in turn.
    std::destroy_at(&node->Short());
    ::operator delete(node);
  } else if (node->IsFull()) {
    delete &node->Full();
  } else {
    delete node;
  }
}

std::string TreeNode::String(const std::string& indent) const {
  const auto show = [&](const NodePtr& child) {
    return child ? child->String(indent + "  ") : "<nil> ";
  };

  if (IsHash()) {
    return fmt::format("<{:x}> ", Ref.Hash());
  }
  if (IsFull()) {
    std::string text = fmt::format("[\n{}  ", indent);
    for (size_t slot = 0; slot < kBranchWidth; ++slot) {
      text += fmt::format("{:x}: {}", slot, show(Full().Children[slot]));
    }
    return fmt::format("{}[17]: {}\n{}] ", text, show(Full().Children.back()), indent);
  }

  const ShortNode& node = Short();
  const std::string content = IsLeaf() ? Bytes2Hex(node.Value()) + " " : show(node.Child);
  const bool is_branch_value = IsLeaf() && node.Key().empty();
  return is_branch_value ? content : fmt::format("{{{}: {}}} ", Bytes2Hex(node.Key()), content);
}

ShortNode::ShortNode(NodeKind kind, ByteView key, ByteView value, NodePtr child)
    : TreeNode(kind), Child(std::move(child)), key_size_(key.size()), value_size_(value.size()) {
  // Key first, then value, as `Key` and `Value` expect.
  auto* tail = reinterpret_cast<uint8_t*>(this + 1);
  std::ranges::copy(value, std::ranges::copy(key, tail).out);
}

NodePtr ShortNode::New(NodeKind kind, ByteView key, ByteView value, NodePtr child) {
  void* memory = ::operator new(sizeof(ShortNode) + key.size() + value.size());
  return new (memory) ShortNode(kind, key, value, std::move(child));
}

NodePtr ShortNode::NewLeaf(ByteView key, ByteView value) {
  return New(NodeKind::kLeaf, key, value, nullptr);
}

NodePtr ShortNode::NewExtension(ByteView key, NodePtr child) {
  return New(NodeKind::kExtension, key, {}, std::move(child));
}

NodePtr NewHashNode(const Hash& hash) {
  NodePtr node = new TreeNode(NodeKind::kHash);
  node->Ref = NodeRef(hash);
  // The database is taken to hold this node already, so a commit passes over it.
  node->Dirty = false;
  return node;
}

// Shares the children rather than copying them, so `Own` copies each in turn on the way down.
// `node` must not be a hash node.
NodePtr Clone(const TreeNode& node) {
  NodePtr copy;
  if (node.IsFull()) {
    copy = new FullNode;
    copy->Full().Children = node.Full().Children;
  } else {
    copy = node.Short().WithKey(node.Short().Key());
  }
  copy->Ref = node.Ref;
  copy->Dirty = node.Dirty;
  return copy;
}

}  // namespace cv::trie
