/*
 * Turns single nodes into RLP and back. Encoding takes from its children just the references they
 * hold. Decoding tells a short node from a branch by its item count, 2 or 17, and recurses only
 * into embedded children; a child given by hash becomes a hash node. Errors collect their place
 * level by level on the way out.
 */
#include "trie/node_codec.h"

#include "trie/nibbles.h"

namespace cv::trie {
namespace {

constexpr size_t kShortItems = 2;
constexpr size_t kFullItems = kBranchWidth + 1;

const NodeRef& RefOf(const NodePtr& child) {
  // Static, because a reference to it is returned.
  static constexpr NodeRef kNone;
  return child ? child->Ref : kNone;
}

/// Adds `place` to the decode path of an error.
Error Within(std::string place, const Error& error) {
  // An error without a `DecodeError` is wrapped by its text. For a malformed child in slot 3 of a
  // branch, the path reads `[3]<-full`.
  const auto* inner = error.As<DecodeError>();
  DecodeError detail = inner ? *inner : DecodeError{std::string(error.String())};
  detail.Stack.push_back(std::move(place));
  return ErrorFrom(std::move(detail));
}

/// Takes one child off the front of `items`. An empty slot gives null.
Result<NodePtr> DecodeRef(ByteView& items) {
  const rlp::Piece item = CV_TRY(rlp::Split(items));
  // The whole item with its header, since that is what an embedded child's reference consists of.
  const ByteView encoding = items.first(items.size() - item.Rest.size());
  items = item.Rest;

  if (item.Kind == rlp::Kind::List) {
    // A node this long is referred to by its hash. Below the limit, `NodeRef::To` keeps the bytes
    // themselves instead of hashing them.
    if (encoding.size() >= HashLength) {
      return Errorf("oversized embedded node (size is {} bytes, want size < {})", encoding.size(),
                    HashLength);
    }
    return DecodeNode(NodeRef::To(encoding), encoding);
  }
  if (item.Content.size() == HashLength) {
    return NewHashNode(BytesToHash(item.Content));
  }
  if (!item.Content.empty()) {
    return Errorf("invalid RLP string size {} (want 0 or 32)", item.Content.size());
  }
  return NodePtr();
}

Result<NodePtr> DecodeShort(ByteView items) {
  auto [kind, compact_key, rest] = CV_TRY(rlp::SplitString(items));
  const Nibbles key = CompactToHex(compact_key);
  // The terminator marks a leaf, whose second item is a value; an extension's is a child
  // reference.
  if (HasTerm(key)) {
    return ShortNode::NewLeaf(key, CV_TRY(rlp::SplitString(rest), "invalid value node").Content);
  }

  Result<NodePtr> child = DecodeRef(rest);
  if (!child) {
    return Within("val", child.error());
  }
  return ShortNode::NewExtension(key, *std::move(child));
}

Result<NodePtr> DecodeFull(ByteView items) {
  NodePtr node = new FullNode;
  for (size_t slot = 0; slot < kBranchWidth; ++slot) {
    // Each call moves `items` past one child, so after 16 rounds the value is next.
    Result<NodePtr> child = DecodeRef(items);
    if (!child) {
      return Within(fmt::format("[{}]", slot), child.error());
    }
    node->Full().Children[slot] = *std::move(child);
  }

  if (const ByteView value = CV_TRY(rlp::SplitString(items)).Content; !value.empty()) {
    // The key is empty because the slot itself stands for the terminator. Without a value the slot
    // stays null.
    node->Full().Children[kTerminator] = ShortNode::NewLeaf({}, value);
  }
  return node;
}

}  // namespace

std::string DecodeError::String() const {
  return fmt::format("{} (decode path: {})", What, fmt::join(Stack, "<-"));
}

// The children must be hashed first: one with an empty `Ref` would be written as an empty slot.
// `node` must not be a hash node.
ByteView EncodeNode(const TreeNode& node, NodeEncoder& encoder) {
  if (node.IsLeaf()) {
    return encoder.Leaf(node.Short().Key(), node.Short().Value());
  }
  if (node.IsExtension()) {
    return encoder.Extension(node.Short().Key(), RefOf(node.Short().Child));
  }

  const auto& children = node.Full().Children;
  const NodePtr& value = children[kTerminator];
  return encoder.Branch([&](uint8_t slot) -> auto& { return RefOf(children[slot]); },
                        value ? value->Short().Value() : ByteView());
}

Result<NodePtr> DecodeNode(const NodeRef& ref, ByteView blob) {
  if (blob.empty()) {
    return ErrUnexpectedEOF;
  }
  const ByteView items = CV_TRY(rlp::SplitList(blob), "decode error").Content;
  // Items that can't be counted give 0, which the check below rejects.
  const size_t count = rlp::CountValues(items).value_or(0);
  if (count != kShortItems && count != kFullItems) {
    return Errorf("invalid number of list elements: {}", count);
  }

  Result<NodePtr> node = count == kShortItems ? DecodeShort(items) : DecodeFull(items);
  if (!node) {
    return Within(count == kShortItems ? "short" : "full", node.error());
  }
  (*node)->Ref = ref;
  (*node)->Dirty = false;
  return node;
}

// Panics on an empty blob as well as on a malformed one.
NodePtr MustDecodeNode(const Hash& hash, ByteView blob) {
  Result<NodePtr> node = DecodeNode(NodeRef(hash), blob);
  if (!node) {
    Panic(fmt::format("node {:x}: {}", hash, node.error()));
  }
  return *std::move(node);
}

void ForGatherChildren(ByteView blob, const std::function<void(const Hash&)>& visit) {
  // Reading the items in place saves building a node for every one that a database takes in.
  // An embedded child is too short to hold a hash.
  const rlp::Piece first = Must(rlp::Split(Must(rlp::SplitList(blob)).Content));
  const rlp::Piece second = Must(rlp::Split(first.Rest));
  const auto visit_if_hash = [&](const rlp::Piece& item) {
    if (item.Kind == rlp::Kind::String && item.Content.size() == HashLength) {
      visit(BytesToHash(item.Content));
    }
  };

  // Two items make a short node. A leaf's value may happen to be 32 bytes long, so it must be
  // ruled out before the size is taken as the sign of a hash.
  if (second.Rest.empty()) {
    if (!HasTerm(CompactToHex(first.Content))) {
      visit_if_hash(second);
    }
    return;
  }
  // Stops at the item with nothing after it, the branch's value, so that a 32-byte value isn't
  // visited as a hash.
  for (rlp::Piece item = first; !item.Rest.empty(); item = Must(rlp::Split(item.Rest))) {
    visit_if_hash(item);
  }
}

}  // namespace cv::trie
