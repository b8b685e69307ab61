#pragma once

#include "crypto/banderwagon/multiproof.h"
#include "trie/verkle/tree/tree.h"

namespace cv::trie::verkle {

struct SuffixStateDiff {
  std::optional<Hash> CurrentValue;
  std::optional<Hash> NewValue;  ///< Only where a later tree has another value. It is not proven.
};

/// What a proof is about, by stem and suffix.
using StateDiff = std::map<Stem, std::map<uint8_t, SuffixStateDiff>>;

struct VerkleProof {
  /// The entries that searches for the keys read, by the indices that lead to their vector from
  /// the root's. For a node that is its path.
  std::map<Bytes, banderwagon::Opening> Openings;
  banderwagon::Multiproof Multiproof;
};

struct ProvenState {
  VerkleProof Proof;
  StateDiff Diff;
};

/// Proves the value or the absence of each key.
Result<ProvenState> Prove(Tree& tree, std::span<const Hash> keys, const NodeResolver& resolve);

/// Succeeds if the tree with that root holds the current values of `diff`.
Status Verify(const Hash& root, const VerkleProof& proof, const StateDiff& diff);

}  // namespace cv::trie::verkle
