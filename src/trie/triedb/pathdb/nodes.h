#pragma once

#include "trie/node_set.h"

namespace cv::pathdb {

/// Changed nodes by their owner, deletions included.
using Nodes = absl::flat_hash_map<Hash, trie::NodesByPath>;

/// Null if there is no such entry.
const trie::Node* FindNode(const Nodes& nodes, const Hash& owner, const std::string& path);

size_t CountNodes(const Nodes& nodes);

/// The bytes of all paths and blobs.
size_t DataSize(const Nodes& nodes);

enum class Source { kDiff, kDirty, kClean, kDisk };

/// A node, and where it came from.
struct FoundNode {
  trie::Node Node;
  pathdb::Source Source = Source::kDisk;
  size_t Depth = 0;  ///< The number of layers above the one that answered.
};

}  // namespace cv::pathdb
