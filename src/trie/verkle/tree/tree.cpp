/*
 * Keeps a verkle tree in memory and reads stored nodes only as searches reach them. Trail does
 * each descent: lookups examine its last node, while changes load what they need first, then mark
 * the trail and alter it. Commitments are brought up to date later, by the Refresh with which
 * Commitment and TakeChanges begin. Paths that lose their node wait in `vacated_` until
 * TakeChanges reports them beside the unsaved nodes.
 */
#include "trie/verkle/tree/tree.h"

#include "trie/verkle/tree/node_codec.h"

namespace cv::trie::verkle {
namespace {

auto& ChildrenOf(Node& node) { return std::get<InnerNode>(node.Body).Children; }

Bytes PathTo(const Stem& stem, size_t depth) { return CopyBytes(ByteView(stem).first(depth)); }

bool Holds(const Node& node, const Stem& stem) {
  const auto* leaves = std::get_if<StemNode>(&node.Body);
  return leaves != nullptr && leaves->Stem == stem;
}

Result<Node> ReadNode(ByteView path, const NodeResolver& resolve) {
  const Blob encoded = CV_TRY(resolve(path));
  Node node = CV_TRY(DecodeNode(encoded), "invalid verkle node (path {})", Bytes2Hex(path));

  // What walks the tree relies on these to stay within a stem's length.
  const auto* leaves = std::get_if<StemNode>(&node.Body);
  // A stem node must lie on its own stem's path, and an inner node needs one more stem byte to
  // choose a child by. With stems of 31 bytes, depth 30 is the deepest for an inner node.
  if (leaves != nullptr ? !HasPrefix(leaves->Stem, path) : path.size() >= Stem::kSize) {
    return Errorf("misplaced verkle node (path {})", Bytes2Hex(path));
  }
  return node;
}

Result<Node*> Load(Child& child, ByteView path, const NodeResolver& resolve) {
  if (!child.Loaded) {
    Node node = CV_TRY(ReadNode(path, resolve));
    // The parent's commitment covers this entry, so a match ties the stored node to the root that
    // Open compared. On a mismatch the child stays unloaded, and a later search reads it again.
    if (node.Commitment.MapToScalar() != child.Entry) {
      return Errorf("verkle node does not match its parent (path {})", Bytes2Hex(path));
    }
    child.Loaded = std::move(node);
  }
  return &*child.Loaded;
}

/// Puts an inner node in the place of a stem node at `depth`, which becomes its child.
void PushDown(Node& node, size_t depth) {
  const uint8_t index = std::get<StemNode>(node.Body).Stem[depth];
  Node moved = std::exchange(node, {});
  ChildrenOf(node)[index].Loaded = std::move(moved);
  // The leaves are the same, but the node now belongs at a longer path and has to be saved there.
  ChildrenOf(node)[index].Loaded->MarkChanged();
  node.MarkChanged();
}

/// Puts the only child of an inner node in its place, if that is a stem node, and tells its index.
std::optional<uint8_t> PullUp(Node& node) {
  if (ChildrenOf(node).size() != 1) {
    return std::nullopt;
  }
  auto& [key, child] = *ChildrenOf(node).begin();
  if (!child.Loaded || !std::holds_alternative<StemNode>(child.Loaded->Body)) {
    return std::nullopt;
  }

  const uint8_t index = key;
  // The child lives inside `node`, so it is moved to a local before the assignment destroys the
  // map that held it. The index is copied out for the same reason.
  Node moved = *std::move(child.Loaded);
  node = std::move(moved);
  node.MarkChanged();
  return index;
}

/// Loads the children of the inner node at `path` if losing one would leave it with one alone.
Status LoadPair(Node& node, const Bytes& path, const NodeResolver& resolve) {
  // PullUp must know whether the child that remains is a stem node, and only loading it tells.
  // This runs before any change, so a failed read leaves the tree as it was.
  if (ChildrenOf(node).size() == 2) {
    for (auto& [index, child] : ChildrenOf(node)) {
      CV_TRY(Load(child, Concat(path, Bytes{index}), resolve));
    }
  }
  return {};
}

void CollectUnsaved(Node& node, const Bytes& path, std::map<Bytes, Bytes>& changes) {
  node.Unsaved = false;
  changes[path] = EncodeNode(node);
  if (auto* inner = std::get_if<InnerNode>(&node.Body)) {
    for (auto& [index, child] : inner->Children) {
      // A child that is not unsaved is skipped with all below it, so a change has to mark every
      // node from the root down.
      if (child.Loaded && child.Loaded->Unsaved) {
        CollectUnsaved(*child.Loaded, Concat(path, Bytes{index}), changes);
      }
    }
  }
}

}  // namespace

Result<Tree> Tree::Open(const Hash& root, const NodeResolver& resolve) {
  Tree tree;
  tree.root_ = CV_TRY(ReadNode({}, resolve));
  if (!std::holds_alternative<InnerNode>(tree.root_.Body)) {
    return ErrInvalidRootType;
  }
  if (const Hash stored = tree.Commitment().Encode(); stored != root) {
    return Errorf("verkle root mismatch: have {}, want {}", stored, root);
  }
  return tree;
}

Result<std::vector<Node*>> Tree::Trail(const Stem& stem, const NodeResolver& resolve) {
  std::vector<Node*> trail = {&root_};
  while (auto* inner = std::get_if<InnerNode>(&trail.back()->Body)) {
    // The trail's size is one more than the depth of its last node, which makes it the length of
    // the child's path: with the root alone, one byte.
    const ByteView path = ByteView(stem).first(trail.size());
    const auto child = inner->Children.find(path.back());
    if (child == inner->Children.end()) {
      break;
    }
    trail.push_back(CV_TRY(Load(child->second, path, resolve)));
  }
  return trail;
}

Result<const StemNode*> Tree::GetStem(const Stem& stem, const NodeResolver& resolve) {
  const Node& last = *CV_TRY(Trail(stem, resolve)).back();
  return Holds(last, stem) ? &std::get<StemNode>(last.Body) : nullptr;
}

Result<std::optional<Hash>> Tree::Get(const Hash& key, const NodeResolver& resolve) {
  const StemNode* leaves = CV_TRY(GetStem(StemOf(key), resolve));
  return leaves != nullptr ? leaves->Get(SuffixOf(key)) : std::optional<Hash>();
}

Status Tree::Insert(const Hash& key, const Hash& value, const NodeResolver& resolve) {
  return InsertAtStem(StemOf(key), {{SuffixOf(key), value}}, resolve);
}

Status Tree::InsertAtStem(const Stem& stem, const Leaves& leaves, const NodeResolver& resolve) {
  // Without this, an absent stem would gain a node that has no leaves.
  if (leaves.empty()) {
    return {};
  }

  std::vector<Node*> trail = CV_TRY(Trail(stem, resolve));
  // Goes down until the last node is the stem's own. If stem 1, 2, ... sits at path [1] and stem
  // 1, 3, ... comes in, PushDown moves the old one to [1, 2] and the new one is made at [1, 3].
  // Where the next bytes agree too, the loop pushes the old one down again.
  while (!Holds(*trail.back(), stem)) {
    Node& node = *trail.back();
    const size_t depth = trail.size() - 1;
    if (std::holds_alternative<StemNode>(node.Body)) {
      PushDown(node, depth);
    }
    // If this is empty the child is new, since Trail would have loaded a stored one.
    std::optional<Node>& next = ChildrenOf(node)[stem[depth]].Loaded;
    trail.push_back(next ? &*next : &next.emplace(Node::ForStem(stem)));
  }

  std::ranges::for_each(trail, &Node::MarkChanged);
  for (const auto& [suffix, value] : leaves) {
    std::get<StemNode>(trail.back()->Body).Set(suffix, value);
  }
  return {};
}

Status Tree::DeleteStem(const Stem& stem, const NodeResolver& resolve) {
  const std::vector<Node*> trail = CV_TRY(Trail(stem, resolve));
  if (!Holds(*trail.back(), stem)) {
    return {};
  }
  // The root is an inner node, so a trail that ends in a stem node has a parent in it.
  size_t depth = trail.size() - 2;
  CV_TRY(LoadPair(*trail[depth], PathTo(stem, depth), resolve));

  // This must come before RemoveChild, which destroys the last node that the trail points to.
  std::ranges::for_each(trail, &Node::MarkChanged);
  RemoveChild(*trail[depth], stem, depth);
  // An inner node left with a lone stem node gives way to it, and so on upwards, but the root
  // stays. With stems at [5, 1] and [5, 2], deleting the first moves the second to [5], and both
  // old paths are vacated.
  for (; depth > 0; --depth) {
    const std::optional<uint8_t> index = PullUp(*trail[depth]);
    if (!index) {
      break;
    }
    vacated_.insert(Concat(PathTo(stem, depth), Bytes{*index}));
  }
  return {};
}

void Tree::RemoveChild(Node& parent, const Stem& stem, size_t depth) {
  // Commitments add up, so committing to the negated entry at this index cancels the child's
  // share. The entry has to be read before the erasure.
  const Term difference{stem[depth], -ChildrenOf(parent).at(stem[depth]).Entry};
  parent.Commitment += banderwagon::Commit({&difference, 1});
  ChildrenOf(parent).erase(stem[depth]);
  vacated_.insert(PathTo(stem, depth + 1));
}

const Point& Tree::Commitment() {
  root_.Refresh();
  return root_.Commitment;
}

std::map<Bytes, Bytes> Tree::TakeChanges() {
  root_.Refresh();

  std::map<Bytes, Bytes> changes;
  // Vacated paths go in first, so that one which has a node again ends with its new bytes.
  for (const Bytes& path : std::exchange(vacated_, {})) {
    changes[path] = {};
  }
  if (root_.Unsaved) {
    CollectUnsaved(root_, {}, changes);
  }
  return changes;
}

}  // namespace cv::trie::verkle
