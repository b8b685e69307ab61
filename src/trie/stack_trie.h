#pragma once

#include <functional>
#include <vector>

#include "chain/derive_sha.h"
#include "trie/nibbles.h"
#include "trie/node_encoder.h"

namespace cv::trie {

/// Hears of a node that is stored by its hash. The views are valid during the call alone.
using OnTrieNode = std::function<void(ByteView path, const Hash& hash, ByteView blob)>;

/// Computes the root of a trie whose keys arrive in ascending order. It holds only the branches
/// on the way to the last key: a subtree is hashed as soon as a key has passed it.
class StackTrie final : public chain::TrieHasher {
 public:
  /// `on_node` hears of children before their parents, and of the root whatever its size.
  explicit StackTrie(OnTrieNode on_node = nullptr) : on_node_(std::move(on_node)) {}

  /// Refuses an empty value, and a key that is not above the last one or that extends it.
  Status Update(ByteView key, ByteView value) override;

  /// Finishes the trie, which takes no more keys until `Reset`.
  cv::Hash Hash() override;

  void Reset() override;

 private:
  struct Branch {
    size_t Depth = 0;  ///< The length of its path.
    std::array<NodeRef, kBranchWidth> Children;
  };

  /// Hashes what lies on the way to the last key from the depth `top` down.
  NodeRef Fold(size_t top);

  /// Where the slot below the deepest open branch begins, or `top` if that is deeper.
  size_t SlotDepth(size_t top) const;

  NodeRef Finish(size_t depth, ByteView encoding);

  OnTrieNode on_node_;
  NodeEncoder encoder_;
  std::vector<Branch> branches_;  ///< Those that may still gain children, from the root down.
  Nibbles last_key_;              ///< With its terminator; empty before the first key.
  Bytes last_value_;
  std::optional<cv::Hash> root_;
};

}  // namespace cv::trie
