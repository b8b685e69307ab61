#pragma once

#include <functional>
#include <vector>

#include "trie/node.h"

// Nodes to and from their stored form.
namespace cv::trie {

/// The detail of the error for a malformed node.
struct DecodeError {
  std::string What;
  std::vector<std::string> Stack;  ///< Where in the node, innermost first.

  std::string String() const;
};

/// The encoding of a full or short node whose children are hashed.
ByteView EncodeNode(const TreeNode& node, NodeEncoder& encoder);

/// Gives a clean node that is known by `ref`, and shares nothing with `blob`.
Result<NodePtr> DecodeNode(const NodeRef& ref, ByteView blob);

/// For what a trie database holds, which this program encoded itself.
NodePtr MustDecodeNode(const Hash& hash, ByteView blob);

/// Visits, in slot order, the hashes by which a well-formed stored node refers to its children.
void ForGatherChildren(ByteView blob, const std::function<void(const Hash&)>& visit);

}  // namespace cv::trie
