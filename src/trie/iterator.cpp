/*
 * Walks a trie in pre-order with a stack of frames that runs from the root to the current node.
 * `Peek` finds and loads the next node and leaves its path in `next_path_`; `Push` then makes it
 * current by swapping the two paths. `Iterator` reduces this walk to the values.
 */
#include "trie/iterator.h"

#include "trie/nibbles.h"
#include "trie/node_codec.h"

namespace cv::trie {
namespace {

/// A value sorts as the path before its terminator does, and so ahead of the keys that extend it.
bool Reaches(ByteView path, ByteView target) { return Compare(WithoutTerm(path), target) >= 0; }

/// Whether the node at `path` and all below it come before `target`.
bool IsBefore(ByteView path, ByteView target) {
  // For the target [1, 2, 3], [1, 1] is before it, but [1, 2] is not, as the target lies below.
  // The value at [1, 2, 16] is before it: with its terminator it is no prefix.
  return !Reaches(path, target) && !HasPrefix(target, path);
}

}  // namespace

NodeIterator::NodeIterator(NodePtr root, TrieReader reader, ByteView start)
    : root_(std::move(root)),
      reader_(std::move(reader)),
      seeking_(CopyBytes(WithoutTerm(KeybytesToHex(start)))) {
  status_ = Seek();
}

bool NodeIterator::Next(bool descend) {
  status_ = Advance(descend);
  return status_ && root_;
}

Status NodeIterator::Advance(bool descend) {
  // Finishes a seek that failed earlier, since `seeking_` is reset only once the start is reached.
  CV_TRY(Seek());
  if (!descend && !stack_.empty()) {
    Pop();
  }
  if (std::optional<Frame> next = CV_TRY(Peek({}))) {
    Push(*std::move(next));
  }
  return {};
}

Status NodeIterator::Seek() {
  while (seeking_) {
    std::optional<Frame> next = CV_TRY(Peek(*seeking_));
    // What doesn't reach the target is an ancestor of it and is entered. The first node that does
    // is left for `Advance` to find again.
    if (next && !Reaches(next_path_, *seeking_)) {
      Push(*std::move(next));
    } else {
      seeking_.reset();
    }
  }
  return {};
}

Result<std::optional<NodeIterator::Frame>> NodeIterator::Peek(ByteView target) {
  if (stack_.empty() && root_) {
    return Frame{.Node = root_, .Hash = root_->Ref.Hash()};
  }

  for (; !stack_.empty(); Pop()) {
    NodePtr child = NextChild(target);
    if (!child) {
      continue;
    }
    if (child->IsHash()) {
      child = CV_TRY(Resolve(child->Ref.Hash()));
    }

    const Frame& parent = stack_.back();
    // A value gets no hash, even if the leaf that holds it has one.
    const bool hashed = child->Ref.IsHash() && !HasTerm(next_path_);
    const cv::Hash hash = hashed ? child->Ref.Hash() : cv::Hash();
    return Frame{std::move(child), hash, parent.Hash.IsZero() ? parent.Parent : parent.Hash,
                 path_.size()};
  }
  return std::nullopt;
}

NodePtr NodeIterator::NextChild(ByteView target) {
  Frame& top = stack_.back();
  const auto leads_on = [&](const NodePtr& child, ByteView step) {
    if (!child) {
      return false;
    }
    // `Resolve` and `Push` rely on this path being that of the child returned.
    next_path_ = path_;
    Append(next_path_, step);
    return !IsBefore(next_path_, target);
  };

  if (top.Node->IsShort()) {
    // A leaf is met first as a node and then, as its own child, as a value. There the path ends
    // with the terminator, so `Leaf()` stops a third round.
    const NodePtr& child = top.Node->IsLeaf() ? top.Node : top.Node->Short().Child;
    const bool pending = top.Visited == 0 && !Leaf();
    return pending && leads_on(child, top.Node->Short().Key()) ? child : nullptr;
  }

  // `Visited` 0 means the value slot and n means slot n - 1. `Push` counts a found child, not this
  // loop, so a child that fails to load is found again.
  for (; top.Visited <= kBranchWidth; ++top.Visited) {
    const uint8_t slot = top.Visited == 0 ? kTerminator : top.Visited - 1;
    if (const NodePtr& child = top.Node->Full().Children[slot]; leads_on(child, {&slot, 1})) {
      return child;
    }
  }
  return nullptr;
}

Result<NodePtr> NodeIterator::Resolve(const cv::Hash& hash) const {
  // An empty or malformed answer from the resolver falls through to the reader.
  if (resolver_) {
    if (auto node = DecodeNode(NodeRef(hash), resolver_(reader_.Owner, next_path_, hash))) {
      return node;
    }
  }
  return MustDecodeNode(hash, CV_TRY(reader_.Node(next_path_, hash)));
}

void NodeIterator::Push(Frame frame) {
  if (!stack_.empty()) {
    ++stack_.back().Visited;
  }
  stack_.push_back(std::move(frame));
  path_.swap(next_path_);
}

void NodeIterator::Pop() {
  path_.resize(stack_.back().PathSize);
  stack_.pop_back();
  if (stack_.empty()) {
    // Without this, `Peek` would take the empty stack for a new walk and start over at the root.
    root_.reset();
  }
}

Blob NodeIterator::NodeBlob() {
  const cv::Hash hash = Hash();
  if (hash.IsZero()) {
    return {};
  }
  if (resolver_) {
    if (const Bytes blob = resolver_(reader_.Owner, path_, hash); !blob.empty()) {
      return Blob(blob);
    }
  }

  const Result<Blob> blob = reader_.Node(path_, hash);
  if (!blob) {
    status_ = blob.error();
  }
  return blob.value_or(Blob());
}

bool NodeIterator::Leaf() const { return HasTerm(path_); }

void NodeIterator::RequireLeaf() const {
  if (!Leaf()) {
    Panic("not at leaf");
  }
}

Bytes NodeIterator::LeafKey() const {
  RequireLeaf();
  return HexToKeybytes(path_);
}

ByteView NodeIterator::LeafBlob() const {
  RequireLeaf();
  return stack_.back().Node->Short().Value();
}

std::vector<Bytes> NodeIterator::LeafProof() const {
  RequireLeaf();
  NodeEncoder encoder;
  std::vector<Bytes> proof;
  for (const Frame& frame : stack_) {
    // Embedded nodes and values are already contained in an encoding further up.
    if (!frame.Hash.IsZero()) {
      proof.push_back(CopyBytes(EncodeNode(*frame.Node, encoder)));
    }
  }
  return proof;
}

bool Iterator::Next() {
  while (nodes_.Next()) {
    if (nodes_.Leaf()) {
      key_ = nodes_.LeafKey();
      // This view stays valid because the top frame holds the leaf.
      value_ = nodes_.LeafBlob();
      return true;
    }
  }
  key_.clear();
  value_ = {};
  return false;
}

}  // namespace cv::trie
