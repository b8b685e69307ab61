/*
 * Keeps the commitments of a verkle tree current without recomputing them whole. Commitments are
 * linear, so committing to the differences of a vector and adding the result gives the commitment
 * of the new vector. `Refresh` works from the bottom up: stale children first, then the terms they
 * change in their parent. A stem node does the same through its two halves, using the old values
 * that `Set` put aside.
 */
#include "trie/verkle/tree/node.h"

#include <utility>
#include <vector>

namespace cv::trie::verkle {
namespace {

using banderwagon::Commit;
using banderwagon::ScalarFromLittleEndian;

// A 16-byte value stays below 2^128, so the mark never overlaps it: a stored zero gives 2^128.
constexpr Scalar kPresenceMark(U256(1) << 128);

/// Refreshes what lies below, and gives the differences that this makes to the node's vector.
std::vector<Term> TakeDifferences(InnerNode& node) {
  std::vector<Term> differences;
  for (auto& [index, child] : node.Children) {
    if (child.Loaded && child.Loaded->Stale) {
      child.Loaded->Refresh();
      const Scalar entry = child.Loaded->Commitment.MapToScalar();
      // The exchange records the new entry and gives the old one: from 7 to 10 the term is 3.
      differences.push_back({index, entry - std::exchange(child.Entry, entry)});
    }
  }
  return differences;
}

std::vector<Term> TakeDifferences(StemNode& node) {
  std::map<uint8_t, std::vector<Term>> by_half;
  // Emptied here, since the halves commit to the current values once this is done.
  for (const auto& [suffix, replaced] : std::exchange(node.Replaced, {})) {
    const auto before = LeafEntries(suffix, replaced);
    const auto after = LeafEntries(suffix, node.Get(suffix));
    for (size_t i = 0; i < after.size(); ++i) {
      by_half[suffix / kLeavesPerHalf].push_back(
          {after[i].Index, after[i].Value - before[i].Value});
    }
  }

  std::vector<Term> differences;
  for (const auto& [half, terms] : by_half) {
    Point& commitment = node.Halves[half];
    // Has to be read before the addition below, as the parent vector needs the change in the
    // mapped scalar.
    const Scalar before = commitment.MapToScalar();
    commitment += Commit(terms);
    differences.push_back(
        {static_cast<uint8_t>(kFirstHalfIndex + half), commitment.MapToScalar() - before});
  }
  return differences;
}

Vector EntriesOf(const InnerNode& node) {
  Vector entries;
  for (const auto& [index, child] : node.Children) {
    // Uses the recorded entry, so children that are not loaded count as well.
    entries[index] = child.Entry;
  }
  return entries;
}

Vector EntriesOf(const StemNode& node) {
  return {Scalar::One(), ScalarFromLittleEndian(node.Stem), node.Halves[0].MapToScalar(),
          node.Halves[1].MapToScalar()};
}

}  // namespace

std::array<Term, 2> LeafEntries(uint8_t suffix, const std::optional<Hash>& value) {
  // Suffix 130 lies in half 1 as leaf 2 and takes entries 4 and 5; leaf 127 takes 254 and 255, the
  // last that fit.
  const uint8_t first = 2 * (suffix % kLeavesPerHalf);
  const uint8_t second = first + 1;
  if (!value) {
    return {Term{first}, Term{second}};
  }
  const ByteView bytes = *value;
  return {Term{first, ScalarFromLittleEndian(bytes.first(16)) + kPresenceMark},
          Term{second, ScalarFromLittleEndian(bytes.last(16))}};
}

std::optional<Hash> StemNode::Get(uint8_t suffix) const {
  const auto found = Values.find(suffix);
  return found != Values.end() ? std::optional(found->second) : std::nullopt;
}

void StemNode::Set(uint8_t suffix, const Hash& value) {
  // Must come before the assignment. Only the first old value is kept: if a leaf goes from A to B
  // to C between refreshes, A stays, which is what the half commits to.
  Replaced.try_emplace(suffix, Get(suffix));
  Values[suffix] = value;
}

Vector StemNode::HalfEntries(size_t half) const {
  Vector entries;
  for (const auto& [suffix, value] : Values) {
    if (suffix / kLeavesPerHalf == half) {
      for (const Term& entry : LeafEntries(suffix, value)) {
        entries[entry.Index] = entry.Value;
      }
    }
  }
  return entries;
}

Node Node::ForStem(const Stem& stem) {
  const Term entries[] = {{kMarkerIndex, Scalar::One()},
                          {kStemIndex, ScalarFromLittleEndian(stem)}};
  // The halves add no terms yet; theirs arrive as differences in a later `Refresh`.
  return {.Body = StemNode{stem}, .Commitment = Commit(entries)};
}

void Node::Refresh() {
  // The descent stops at a node that is not stale, so a change must mark each node from the root
  // down to it.
  if (std::exchange(Stale, false)) {
    Commitment += Commit(std::visit([](auto& body) { return TakeDifferences(body); }, Body));
  }
}

Vector Node::Entries() const {
  return std::visit([](const auto& body) { return EntriesOf(body); }, Body);
}

}  // namespace cv::trie::verkle
