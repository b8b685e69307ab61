#include "trie/tree.h"

#include "trie/nibbles.h"

namespace cv::trie {
namespace {

/// The slot below a full node or an extension on `path`, whose nibbles up to there are consumed.
NodePtr& StepInto(TreeNode& node, ByteView& path) {
  if (node.IsFull()) {
    return node.Full().Children[std::exchange(path, path.subspan(1)).front()];
  }
  path = path.subspan(node.Short().Key().size());
  return node.Short().Child;
}

/// A node that leads along `key` to `child`. A short child is merged into it.
NodePtr Prepend(ByteView key, NodePtr child) {
  if (key.empty()) {
    return child;
  }
  if (child->IsShort()) {
    return child->Short().WithKey(Concat(key, child->Short().Key()));
  }
  return ShortNode::NewExtension(key, std::move(child));
}

/// What `node` holds, with a branch after the first `shared` nibbles of its key.
NodePtr Fork(const ShortNode& node, size_t shared) {
  const ByteView key = node.Key();
  const ByteView rest = key.subspan(shared + 1);

  NodePtr branch = new FullNode;
  branch->Full().Children[key[shared]] =
      node.IsExtension() && rest.empty() ? node.Child : node.WithKey(rest);
  return Prepend(key.first(shared), std::move(branch));
}

}  // namespace

bool Position::Step() {
  if (!Node || Rest.empty()) {
    return false;
  }
  if (Node->IsFull()) {
    *this = {Node->Full().Children[Rest[0]].get(), Node, Rest.subspan(1)};
    return true;
  }
  if (Node->IsExtension() && HasPrefix(Rest, Node->Short().Key())) {
    *this = {Node->Short().Child.get(), Node, Rest.subspan(Node->Short().Key().size())};
    return true;
  }
  return false;
}

Position Descend(const NodePtr& root, ByteView path) {
  Position at{.Node = root.get(), .Rest = path};
  while (at.Step()) {
  }
  return at;
}

NodePtr& OwnSlot(NodePtr& root, ByteView path) {
  NodePtr* slot = &root;
  while (!path.empty()) {
    slot = &StepInto(Own(*slot), path);
  }
  return *slot;
}

std::optional<uint8_t> OnlySibling(const FullNode& branch, uint8_t slot) {
  std::optional<uint8_t> sibling;
  for (uint8_t other = 0; other <= kTerminator; ++other) {
    if (other != slot && branch.Children[other] && std::exchange(sibling, other)) {
      return std::nullopt;
    }
  }
  return sibling;
}

void Insert(NodePtr& root, ByteView key, ByteView value) {
  NodePtr forked;  // `value` may be a view of this node's.
  NodePtr* slot = &root;
  while (*slot) {
    if ((*slot)->IsShort()) {
      const ShortNode& node = (*slot)->Short();
      if (const size_t shared = PrefixLen(key, node.Key()); shared < node.Key().size()) {
        forked = std::exchange(*slot, Fork(node, shared));
      } else if (node.IsLeaf()) {
        break;
      }
    }
    slot = &StepInto(Change(*slot), key);
  }
  *slot = ShortNode::NewLeaf(key, value);
}

void Remove(NodePtr& root, ByteView key) {
  if (root->IsLeaf()) {
    root.reset();
    return;
  }

  TreeNode& node = Change(root);
  const uint8_t nibble = key.front();
  NodePtr& child = StepInto(node, key);
  Remove(child, key);

  if (node.IsExtension() && child->IsShort()) {
    root = Prepend(node.Short().Key(), child);
  } else if (!child) {
    if (const std::optional<uint8_t> sibling = OnlySibling(node.Full(), nibble)) {
      root = Prepend({&*sibling, 1}, node.Full().Children[*sibling]);
    }
  }
}

}  // namespace cv::trie
