/*
 * Collects the node changes of one trie by path and joins the sets of several tries by owner.
 * AddNode and Merge keep the update and delete counts in step with the node map, and
 * ForEachWithOrder gives the unordered map a fixed order. MergedNodeSet keeps one set for each
 * owner and passes a second set for the same owner to NodeSet::Merge.
 */
#include "trie/node_set.h"

namespace cv::trie {

void NodeSet::AddNode(ByteView path, Node node) {
  // Counting must come before the move below, because CounterOf tells a deletion by the node's
  // empty blob.
  ++CounterOf(node);
  nodes_.insert_or_assign(std::string(AsText(path)), std::move(node));
}

Status NodeSet::Merge(const Hash& owner, const NodesByPath& nodes) {
  if (owner != owner_) {
    return Errorf("nodesets belong to different owner are not mergeable {:x}-{:x}", owner_, owner);
  }
  for (const auto& [path, node] : nodes) {
    if (const auto replaced = nodes_.find(path); replaced != nodes_.end()) {
      // AddNode counts the newcomer but leaves the old node counted. If a deletion replaces an
      // update, this line takes Updates from 1 to 0 and AddNode takes Deletes from 0 to 1.
      --CounterOf(replaced->second);
    }
    AddNode(AsBytes(path), node);
  }
  return {};
}

void NodeSet::ForEachWithOrder(const std::function<void(ByteView, const Node&)>& visit) const {
  std::vector<const NodesByPath::value_type*> entries;
  entries.reserve(nodes_.size());
  for (const auto& entry : nodes_) {
    entries.push_back(&entry);
  }

  // A path is greater than its own prefixes, so 1,2 is visited before 1, and the root's empty path
  // comes last.
  std::ranges::sort(entries, [](const auto* a, const auto* b) { return a->first > b->first; });
  for (const auto* entry : entries) {
    visit(AsBytes(entry->first), entry->second);
  }
}

std::string NodeSet::Summary() const {
  std::string text = fmt::format("nodeset owner: {}\n", owner_);
  ForEachWithOrder([&](ByteView path, const Node& node) {
    text += node.IsDeleted() ? fmt::format("  [-]: {}\n", Bytes2Hex(path))
                             : fmt::format("  [+/*]: {} -> {} \n", Bytes2Hex(path), node.Hash);
  });
  for (const Leaf& leaf : leaves_) {
    text += fmt::format("[leaf]: {{[{}] {}}}\n", fmt::join(leaf.Blob, " "), leaf.Parent);
  }
  return text;
}

Status MergedNodeSet::Merge(NodeSet set) {
  const Hash owner = set.Owner();
  if (const auto held = Sets.find(owner); held != Sets.end()) {
    return held->second.Merge(owner, set.Nodes());
  }
  Sets.insert(std::pair(owner, std::move(set)));
  return {};
}

absl::flat_hash_map<Hash, NodesByPath> MergedNodeSet::Flatten() const {
  absl::flat_hash_map<Hash, NodesByPath> nodes;
  for (const auto& [owner, set] : Sets) {
    nodes.emplace(owner, set.Nodes());
  }
  return nodes;
}

}  // namespace cv::trie
