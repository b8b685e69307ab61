#pragma once

#include "trie/node.h"
#include "trie/node_set.h"

namespace cv::trie {

/// Adds to `nodes` each dirty node of a hashed tree that is not embedded in its parent, and with
/// `collect_leaf` the values of the leaves among them.
void CommitTree(const NodePtr& root, NodeSet& nodes, bool collect_leaf);

}  // namespace cv::trie
