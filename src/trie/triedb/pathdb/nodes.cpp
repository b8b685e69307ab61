/*
 * Searches and measures sets of changed nodes, which are grouped by owner and then by path.
 */
#include "trie/triedb/pathdb/nodes.h"

namespace cv::pathdb {

const trie::Node* FindNode(const Nodes& nodes, const Hash& owner, const std::string& path) {
  const auto subset = nodes.find(owner);
  if (subset == nodes.end()) {
    return nullptr;
  }
  const auto node = subset->second.find(path);
  // The pointer leads into `nodes`, so it must not outlive the entry.
  return node == subset->second.end() ? nullptr : &node->second;
}

size_t CountNodes(const Nodes& nodes) {
  size_t count = 0;
  for (const auto& [owner, subset] : nodes) {
    count += subset.size();
  }
  return count;
}

size_t DataSize(const Nodes& nodes) {
  size_t size = 0;
  for (const auto& [owner, subset] : nodes) {
    for (const auto& [path, node] : subset) {
      // An entry with an empty blob still counts its path: one of 5 bytes adds 5.
      size += path.size() + node.Blob.size();
    }
  }
  return size;
}

}  // namespace cv::pathdb
