#pragma once

#include "base/hash.h"

// The stored form of verkle nodes, which docs/formats.md describes.
namespace cv::trie::verkle {

struct Node;

/// The node must not be stale.
Bytes EncodeNode(const Node& node);

/// Leaves the children of an inner node unloaded.
Result<Node> DecodeNode(ByteView encoded);

/// The commitment of a stored node, taken on trust: of the root node, the state root. Zero, the
/// root of the empty tree, if the bytes are too few to hold one.
Hash StoredCommitment(ByteView encoded);

}  // namespace cv::trie::verkle
