/*
 * Walks the dirty, hashed part of a tree depth first and stores each node under its path after its
 * children. The recursion shares `path_`: a visit appends its step and cuts it off at the end, so
 * that a store sees the nibbles from the root to its node.
 */
#include "trie/committer.h"

#include "trie/node_codec.h"

namespace cv::trie {
namespace {

class Committer {
 public:
  Committer(NodeSet& nodes, bool collect_leaf) : nodes_(nodes), collect_leaf_(collect_leaf) {}

  /// `step` leads from the parent to `node`.
  void Visit(const NodePtr& node, ByteView step) {
    // All that lies below an embedded node is embedded too.
    if (!node || !node->Dirty || !node->Ref.IsHash()) {
      return;
    }

    Append(path_, step);
    if (node->IsFull()) {
      // The value slot is left out, as the branch's own encoding holds the value.
      for (uint8_t slot = 0; slot < kBranchWidth; ++slot) {
        Visit(node->Full().Children[slot], {&slot, 1});
      }
    } else {
      Visit(node->Short().Child, node->Short().Key());
    }
    Store(*node);
    path_.resize(path_.size() - step.size());
  }

 private:
  void Store(const TreeNode& node) {
    nodes_.AddNode(path_, {node.Ref.Hash(), Blob(EncodeNode(node, encoder_))});
    if (collect_leaf_ && node.IsLeaf()) {
      nodes_.AddLeaf(node.Ref.Hash(), node.Short().Value());
    }
  }

  NodeSet& nodes_;
  bool collect_leaf_;
  NodeEncoder encoder_;
  Bytes path_;
};

}  // namespace

void CommitTree(const NodePtr& root, NodeSet& nodes, bool collect_leaf) {
  Committer(nodes, collect_leaf).Visit(root, {});
}

}  // namespace cv::trie
