/*
 * Computes a trie root in one pass over ascending keys. Update holds back the newest entry until
 * the next key shows where the two part; Fold then reduces the finished side to one reference in
 * an open branch. Hash folds what is left and keeps the root, after which Update fails until
 * Reset.
 */
#include "trie/stack_trie.h"

#include "chain/hashes.h"

namespace cv::trie {

Status StackTrie::Update(ByteView key, ByteView value) {
  if (value.empty()) {
    return Error("trying to insert empty (deletion)");
  }
  const Nibbles nibbles = KeybytesToHex(key);
  if (Compare(WithoutTerm(last_key_), WithoutTerm(nibbles)) >= 0) {
    return Error("non-ascending key order");
  }
  if (root_) {
    return Error("trying to insert into hash");
  }

  if (!last_key_.empty()) {
    const size_t fork = PrefixLen(last_key_, nibbles);
    if (last_key_[fork] == kTerminator) {
      return Error("Trying to insert into existing key");
    }

    // Folding reads the last key and value, so it must precede their replacement below. It closes
    // all branches deeper than `fork`, so the deepest one left is either at `fork` or above it.
    const NodeRef passed = Fold(fork + 1);
    if (branches_.empty() || branches_.back().Depth < fork) {
      branches_.push_back({.Depth = fork});
    }
    branches_.back().Children[last_key_[fork]] = passed;
  }

  last_key_ = nibbles;
  last_value_.assign(value.begin(), value.end());
  return {};
}

Hash StackTrie::Hash() {
  if (!root_) {
    root_ = last_key_.empty() ? chain::EmptyRootHash : Fold(0).Hash();
  }
  return *root_;
}

void StackTrie::Reset() {
  branches_.clear();
  last_key_.clear();
  root_.reset();
}

// Works upwards from the pending leaf. After the keys 12 and 15 a branch is open at depth 1;
// Fold(0) encodes the leaf of 15 at depth 2, puts it in slot 5, encodes the branch, and leads to
// it with an extension over the nibble 1.
NodeRef StackTrie::Fold(size_t top) {
  const ByteView key = last_key_;
  size_t depth = SlotDepth(top);
  NodeRef ref = Finish(depth, encoder_.Leaf(key.subspan(depth), last_value_));

  while (depth > top) {
    auto& [branch_depth, children] = branches_.back();
    const ByteView path = key.first(branch_depth);
    children[key[branch_depth]] = ref;
    const auto child = [&](uint8_t slot) -> auto& { return children[slot]; };
    ref = Finish(path.size(), encoder_.Branch(child, {}));
    branches_.pop_back();

    depth = SlotDepth(top);
    if (depth < path.size()) {
      ref = Finish(depth, encoder_.Extension(path.subspan(depth), ref));
    }
  }
  return ref;
}

size_t StackTrie::SlotDepth(size_t top) const {
  return branches_.empty() ? top : std::max(top, branches_.back().Depth + 1);
}

NodeRef StackTrie::Finish(size_t depth, ByteView encoding) {
  const NodeRef ref = NodeRef::To(encoding, /*is_root=*/depth == 0);
  if (on_node_ && ref.IsHash()) {
    on_node_(ByteView(last_key_).first(depth), ref.Hash(), encoding);
  }
  return ref;
}

}  // namespace cv::trie
