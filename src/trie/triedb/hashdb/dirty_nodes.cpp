/*
 * Keeps trie nodes in a list in order of arrival, with a hash index into it, and counts the
 * references to each. Inserting a node raises the counts of those children that are already held,
 * so children have to come first. Dereferencing goes the other way, removing a node with its last
 * reference and then releasing its children.
 */
#include "trie/triedb/hashdb/dirty_nodes.h"

#include "trie/node_codec.h"

namespace cv::hashdb {

std::vector<Hash> CachedNode::Children() const {
  std::vector<cv::Hash> children = External;
  trie::ForGatherChildren(Blob, [&](const cv::Hash& child) { children.push_back(child); });
  return children;
}

CachedNode* DirtyNodes::Lookup(const Hash& hash) const {
  const auto found = index_.find(hash);
  return found == index_.end() ? nullptr : &*found->second;
}

bool DirtyNodes::Insert(const Hash& hash, const trie::Blob& blob) {
  const auto [entry, added] = index_.try_emplace(hash);
  if (!added) {
    return false;
  }
  // The index can keep this iterator because list positions survive other insertions and erasures.
  entry->second = nodes_.insert(nodes_.end(), {hash, blob});
  data_size_ += nodes_.back().DataSize();
  memory_size_ += nodes_.back().MemorySize();

  trie::ForGatherChildren(blob, [&](const Hash& child_hash) {
    if (CachedNode* child = Lookup(child_hash)) {
      ++child->Parents;
    }
  });
  return true;
}

Status DirtyNodes::Reference(const Hash& child, const Hash& parent) {
  CachedNode* child_node = Lookup(child);
  if (child_node == nullptr) {
    return {};
  }

  if (!parent.IsZero()) {
    CachedNode* parent_node = Lookup(parent);
    if (parent_node == nullptr) {
      return Errorf("parent node {:#x} is not in memory", parent);
    }
    // One entry in `External` stands for one count, as removing the parent gives back one per
    // entry.
    if (std::ranges::count(parent_node->External, child) > 0) {
      return {};
    }
    parent_node->External.push_back(child);
    memory_size_ += HashLength;
  }
  ++child_node->Parents;
  return {};
}

void DirtyNodes::Dereference(const Hash& hash) {
  CachedNode* node = Lookup(hash);
  if (node == nullptr) {
    return;
  }
  if (node->Parents > 1) {
    --node->Parents;
    return;
  }

  // Copied out first, because Remove() destroys the node.
  const std::vector<Hash> children = node->Children();
  Remove(*node);
  for (const Hash& child : children) {
    Dereference(child);
  }
}

void DirtyNodes::Remove(const CachedNode& node) {
  data_size_ -= node.DataSize();
  memory_size_ -= node.MemorySize();
  nodes_.erase(index_.extract(node.Hash).mapped());
}

}  // namespace cv::hashdb
