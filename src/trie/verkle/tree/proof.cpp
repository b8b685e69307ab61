#include "trie/verkle/tree/proof.h"

namespace cv::trie::verkle {
namespace {

using banderwagon::Opening;
using Openings = std::map<Bytes, Opening>;

/// Gives an entry of the vector at a path.
using EntryReader = std::function<Result<Scalar>(const Bytes& path, uint8_t index)>;

/// Searches for a key by reading entries alone. Gives the path of the half that would hold its
/// leaf, or nothing if the search ends before one.
Result<std::optional<Bytes>> FindHalf(const Hash& key, const EntryReader& read) {
  // Every marker is read, or the zeros of a stem node could pass for missing children.
  Bytes path;
  while (CV_TRY(read(path, kMarkerIndex)) != Scalar::One()) {
    if (path.size() == Stem::kSize) {
      return Error("proof is deeper than a stem");
    }
    const uint8_t index = key[path.size()];
    if (CV_TRY(read(path, index)).IsZero()) {
      return std::nullopt;
    }
    path.push_back(index);
  }

  const uint8_t half = kFirstHalfIndex + SuffixOf(key) / kLeavesPerHalf;
  if (CV_TRY(read(path, kStemIndex)) != banderwagon::ScalarFromLittleEndian(StemOf(key)) ||
      CV_TRY(read(path, half)).IsZero()) {
    return std::nullopt;
  }
  path.push_back(half);
  return path;
}

/// What the verifier does for each key, and the prover too, to learn which entries that takes.
Status CheckLeaf(const Hash& key, const std::optional<Hash>& value, const EntryReader& read) {
  const std::optional<Bytes> half = CV_TRY(FindHalf(key, read));
  for (const Term& entry : LeafEntries(SuffixOf(key), value)) {
    if (entry.Value != (half ? CV_TRY(read(*half, entry.Index)) : Scalar())) {
      return Errorf("proof shows another value for key {}", key);
    }
  }
  return {};
}

Result<Scalar> OpenedEntry(const Openings& openings, const Bytes& path, uint8_t index) {
  if (const auto opening = openings.find(path); opening != openings.end()) {
    const std::vector<Term>& entries = opening->second.Entries;
    if (const auto entry = std::ranges::find(entries, index, &Term::Index);
        entry != entries.end()) {
      return entry->Value;
    }
  }
  return Errorf("proof lacks entry {} (path {})", index, Bytes2Hex(path));
}

/// Whether `commitment` is what the root, or the entry above it, says.
Result<bool> IsLinked(const Hash& root, const Openings& openings, const Bytes& path,
                      const Point& commitment) {
  if (path.empty()) {
    return commitment.Encode() == root;
  }
  const Bytes parent(path.begin(), path.end() - 1);
  return commitment.MapToScalar() == CV_TRY(OpenedEntry(openings, parent, path.back()));
}

/// Gathers the entries that searches read, with the vectors that they are from.
class Prover {
 public:
  /// Makes the vectors along a search's trail readable.
  void Offer(const Stem& stem, std::span<Node* const> trail) {
    for (size_t depth = 0; depth < trail.size(); ++depth) {
      nodes_[CopyBytes(ByteView(stem).first(depth))] = trail[depth];
    }
  }

  Scalar Read(const Bytes& path, uint8_t index) {
    if (!openings_.contains(path)) {
      Open(path);
    }
    const Scalar value = vectors_.at(path)[index];
    std::vector<Term>& entries = openings_.at(path).Entries;
    if (std::ranges::find(entries, index, &Term::Index) == entries.end()) {
      entries.push_back({index, value});
    }
    return value;
  }

  VerkleProof Finish() const {
    std::vector<Opening> openings;
    std::vector<Vector> vectors;
    for (const auto& [path, opening] : openings_) {
      openings.push_back(opening);
      vectors.push_back(vectors_.at(path));
    }
    return {openings_, ProveOpenings(openings, vectors)};
  }

 private:
  void Open(const Bytes& path) {
    if (const auto node = nodes_.find(path); node != nodes_.end()) {
      openings_[path].Commitment = node->second->Commitment;
      vectors_[path] = node->second->Entries();
      return;
    }
    const auto& leaves = std::get<StemNode>(nodes_.at({path.begin(), path.end() - 1})->Body);
    const size_t half = path.back() - kFirstHalfIndex;
    openings_[path].Commitment = leaves.Halves[half];
    vectors_[path] = leaves.HalfEntries(half);
  }

  std::map<Bytes, const Node*> nodes_;
  std::map<Bytes, Vector> vectors_;
  Openings openings_;
};

}  // namespace

Result<ProvenState> Prove(Tree& tree, std::span<const Hash> keys, const NodeResolver& resolve) {
  if (keys.empty()) {
    return Error("no keys to prove");
  }
  tree.Commitment();

  Prover prover;
  StateDiff diff;
  for (const Hash& key : keys) {
    const std::optional<Hash> value = CV_TRY(tree.Get(key, resolve));
    diff[StemOf(key)][SuffixOf(key)].CurrentValue = value;
    prover.Offer(StemOf(key), CV_TRY(tree.Trail(StemOf(key), resolve)));
    CV_TRY(CheckLeaf(key, value, std::bind_front(&Prover::Read, &prover)));
  }
  return ProvenState{prover.Finish(), std::move(diff)};
}

Status Verify(const Hash& root, const VerkleProof& proof, const StateDiff& diff) {
  std::vector<Opening> openings;
  for (const auto& [path, opening] : proof.Openings) {
    if (!CV_TRY(IsLinked(root, proof.Openings, path, opening.Commitment))) {
      return Errorf("proof has a foreign commitment (path {})", Bytes2Hex(path));
    }
    openings.push_back(opening);
  }
  if (!VerifyOpenings(openings, proof.Multiproof)) {
    return Error("invalid multiproof");
  }

  const EntryReader read = std::bind_front(OpenedEntry, std::cref(proof.Openings));
  for (const auto& [stem, suffixes] : diff) {
    for (const auto& [suffix, values] : suffixes) {
      CV_TRY(CheckLeaf(KeyOf(stem, suffix), values.CurrentValue, read));
    }
  }
  return {};
}

}  // namespace cv::trie::verkle
