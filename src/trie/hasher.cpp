#include "trie/hasher.h"

#include "base/tasks.h"
#include "chain/hashes.h"
#include "trie/node_codec.h"

namespace cv::trie {
namespace {

/// Asks for as much memory as a branch or a typical leaf takes up.
[[gnu::always_inline]] inline void Prefetch(const TreeNode* node) {
  constexpr size_t kCacheLine = 64;
  for (size_t offset = 0; node != nullptr && offset < sizeof(FullNode); offset += kCacheLine) {
    __builtin_prefetch(reinterpret_cast<const char*>(node) + offset);
  }
}

class Hasher {
 public:
  explicit Hasher(bool parallel = false) : parallel_(parallel) {}

  void Visit(NodePtr& slot, bool is_root = false) {
    if (!slot || !slot->Ref.IsEmpty()) {
      return;
    }

    TreeNode& node = Own(slot);
    if (node.IsFull()) {
      VisitChildren(std::span(node.Full().Children).first(kBranchWidth));
    } else {
      Visit(node.Short().Child);
    }
    node.Ref = NodeRef::To(EncodeNode(node, encoder_), is_root);
  }

 private:
  void VisitChildren(std::span<NodePtr> children) {
    if (parallel_) {
      ParallelFor(children.size(), [&](size_t slot) { Hasher().Visit(children[slot]); });
      return;
    }

    // The later children arrive from memory while the first ones are hashed.
    for (const NodePtr& child : children) {
      Prefetch(child.get());
    }
    for (NodePtr& child : children) {
      Visit(child);
    }
  }

  bool parallel_;
  NodeEncoder encoder_;
};

}  // namespace

Hash HashTree(NodePtr& root, bool parallel) {
  if (!root) {
    return chain::EmptyRootHash;
  }
  Hasher(parallel).Visit(root, /*is_root=*/true);
  return root->Ref.Hash();
}

}  // namespace cv::trie
