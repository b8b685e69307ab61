#pragma once

#include <map>
#include <optional>
#include <variant>

#include <boost/container/map.hpp>

#include "chain/verkle/tree_key.h"
#include "crypto/banderwagon/commitment.h"

// The nodes of a verkle tree, and the vectors that they commit to (EIP-6800).
namespace cv::trie::verkle {

using banderwagon::Point;
using banderwagon::Scalar;
using banderwagon::Term;
using banderwagon::Vector;

// The tree keys are the chain's.
using chain::verkle::KeyOf;
using chain::verkle::Stem;
using chain::verkle::StemOf;
using chain::verkle::SuffixOf;

/// Values by suffix.
using Leaves = std::map<uint8_t, Hash>;

/// The vector of a stem node holds one, the stem, and the commitments of its two halves. That of
/// a half holds two entries for each of its leaves.
inline constexpr uint8_t kMarkerIndex = 0;
inline constexpr uint8_t kStemIndex = 1;
inline constexpr uint8_t kFirstHalfIndex = 2;
inline constexpr size_t kLeavesPerHalf = 128;

/// The entries of a leaf in its half. The first has 2^128 added, which tells zero from absent.
std::array<Term, 2> LeafEntries(uint8_t suffix, const std::optional<Hash>& value);

struct Child;

struct InnerNode {
  /// Boost's map may be declared before its element type is complete.
  boost::container::map<uint8_t, Child> Children;
};

struct StemNode {
  verkle::Stem Stem;
  Leaves Values;
  std::array<Point, 2> Halves;

  /// The values that `Halves` still commit to, where they have changed since.
  std::map<uint8_t, std::optional<Hash>> Replaced;

  std::optional<Hash> Get(uint8_t suffix) const;
  void Set(uint8_t suffix, const Hash& value);
  Vector HalfEntries(size_t half) const;
};

struct Node {
  std::variant<InnerNode, StemNode> Body;
  Point Commitment;
  bool Stale = false;    ///< `Commitment`, or the parent's, lacks a change in or below this node.
  bool Unsaved = false;  ///< The database lacks this node as it is, where it is.

  /// A node with no leaves yet.
  static Node ForStem(const Stem& stem);

  void MarkChanged() { Stale = Unsaved = true; }

  /// Brings the stale commitments of the subtree up to date, by the differences alone.
  void Refresh();

  /// The vector behind `Commitment`, which must not be stale.
  Vector Entries() const;
};

struct Child {
  Scalar Entry;                ///< What the parent's commitment holds for it.
  std::optional<Node> Loaded;  ///< Absent while it is only in the database.
};

}  // namespace cv::trie::verkle
