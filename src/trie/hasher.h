#pragma once

#include "trie/node.h"

namespace cv::trie {

/// Fills in the `Ref` of every node that has none, and gives the root's hash. With `parallel`, the
/// children of the topmost branch are spread over the task pool.
Hash HashTree(NodePtr& root, bool parallel);

}  // namespace cv::trie
