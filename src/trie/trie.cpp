/*
 * Keeps the loaded part of a trie in memory, with hash nodes standing for the rest. Reads and
 * writes go through Load, which fetches the hash nodes on a path and records each blob in
 * `loaded_`. Those records serve twice: Witness returns the blobs, and NoteDeletedNodes finds the
 * paths that no longer hold a stored node. Commit hashes the tree, gathers the changes in a
 * NodeSet and shrinks the root to a hash node.
 */
#include "trie/trie.h"

#include "base/log/logger.h"
#include "base/metrics/registry.h"
#include "chain/hashes.h"
#include "trie/committer.h"
#include "trie/hasher.h"
#include "trie/nibbles.h"
#include "trie/node_codec.h"
#include "trie/tree.h"

namespace cv::trie {
namespace {

/// Fewer writes than this are hashed before tasks would have started.
constexpr size_t kMinParallelWrites = 100;

const std::array sync_gauges = {
    metrics::NewRegistered<metrics::Gauge>("trie/sync/delete"),
    metrics::NewRegistered<metrics::Gauge>("trie/sync/lookup"),
    metrics::NewRegistered<metrics::Gauge>("trie/sync/nodes/account"),
    metrics::NewRegistered<metrics::Gauge>("trie/sync/nodes/storage"),
    metrics::NewRegistered<metrics::Gauge>("trie/sync/codes"),
};

template <class T>
Result<T> Logged(std::string_view operation, Result<T> result) {
  if (!result) {
    log::Error(fmt::format("Unhandled trie error in Trie.{}", operation), "err", result.error());
  }
  return result;
}

}  // namespace

Result<Trie> Trie::Open(const ID& id, const NodeDatabase& db) {
  Trie trie;
  trie.reader_ = CV_TRY(TrieReader::Open(id.StateRoot, id.Owner, db));
  // A zero or empty root hash leaves `root_` null. Any other root is read at once, so a missing
  // one fails here and not at the first access.
  if (!id.Root.IsZero() && id.Root != chain::EmptyRootHash) {
    trie.root_ = CV_TRY(trie.Resolve({}, id.Root));
  }
  return trie;
}

Result<NodePtr> Trie::Resolve(ByteView path, const cv::Hash& hash) {
  const Blob blob = CV_TRY(reader_.Node(path, hash));
  loaded_.insert_or_assign(std::string(AsText(path)), blob);
  return MustDecodeNode(hash, blob);
}

Result<Position> Trie::Load(ByteView path) {
  CV_TRY(CheckOpen());
  return LoadPath(root_, path, std::bind_front(&Trie::Resolve, this));
}

Result<ByteView> Trie::Get(ByteView key) {
  const Nibbles nibbles = KeybytesToHex(key);
  return CV_TRY(Load(nibbles)).Value();
}

Result<NodeLookup> Trie::GetNode(ByteView compact_path) {
  const Nibbles path = CompactToHex(compact_path);
  // Resolve adds to `loaded_`, so its growth gives the number of nodes read for this call.
  const size_t loaded_before = loaded_.size();
  const Position at = CV_TRY(Load(path));
  const size_t resolved = loaded_.size() - loaded_before;

  const bool arrived = at.Node && at.Rest.empty();
  // A node without a hash is embedded in its parent and has no blob of its own to return.
  if (at.IsMatch() || (arrived && !at.Node->Ref.IsHash())) {
    return Error("non-consensus node");
  }
  if (!arrived) {
    return NodeLookup{.Resolved = resolved};
  }
  // Load leaves a hash node at the very end of a path unresolved, so the target is read here and
  // counted by the 1. If 2 nodes were loaded on the way, Resolved is 3.
  return NodeLookup{CV_TRY(reader_.Node(path, at.Node->Ref.Hash())), resolved + 1};
}

Status Trie::Update(ByteView key, ByteView value) {
  if (value.empty()) {
    return Delete(key);
  }

  const Nibbles nibbles = KeybytesToHex(key);
  // Writing the value that is already there leaves the tree unchanged, so no node becomes dirty.
  if (!Equal(CV_TRY(Load(nibbles)).Value(), value)) {
    Insert(root_, nibbles, value);
  }
  ++unhashed_;
  return {};
}

Status Trie::Delete(ByteView key) {
  const Nibbles nibbles = KeybytesToHex(key);
  const Position at = CV_TRY(Load(nibbles));
  ++unhashed_;
  if (!at.IsMatch()) {
    return {};
  }

  // A branch that is left with one child merges with it, and has to see it for that.
  if (at.Parent && at.Parent->IsFull()) {
    // The index of the nibble that chose the slot in the parent branch. For the nibbles 1,2 and
    // terminator, with a leaf in slot 2 of a branch at path 1, Rest is the terminator alone and
    // depth is 3 - 1 - 1 = 1.
    const size_t depth = nibbles.size() - at.Rest.size() - 1;
    if (const auto sibling = OnlySibling(at.Parent->Full(), nibbles[depth])) {
      // The extra terminator takes the path one step past the sibling, since LoadPath does not
      // resolve a hash node that ends the path. This has to precede Remove, which cannot report a
      // failed read.
      CV_TRY(Load(Concat(ByteView(nibbles).first(depth), std::array{*sibling, kTerminator})));
    }
  }
  Remove(root_, nibbles);
  return {};
}

Result<NodeIterator> Trie::NodeIterator(ByteView start) {
  CV_TRY(CheckOpen());
  Hash();
  return trie::NodeIterator(root_, reader_, start);
}

Status Trie::Prove(ByteView key, storage::KeyValueWriter& proof) {
  CV_TRY(CheckOpen());
  // Brings the node hashes up to date, because the loop below picks and stores nodes by them.
  Hash();

  // What is loaded for a proof goes into a copy, and so stays out of the trie and its witness.
  NodePtr root = root_;
  const Nibbles nibbles = KeybytesToHex(key);
  const auto load = [&](ByteView path, const cv::Hash& hash) -> Result<NodePtr> {
    return MustDecodeNode(hash, CV_TRY(reader_.Node(path, hash)));
  };
  CV_TRY(Logged("Prove", LoadPath(root, nibbles, load)));

  NodeEncoder encoder;
  Position at{.Node = root.get(), .Rest = nibbles};
  do {
    // Embedded nodes are skipped, as their bytes are already part of the parent's encoding. The
    // walk includes the node where it stops, so the proof of an absent key shows where its way
    // ends.
    if (at.Node && at.Node->Ref.IsHash()) {
      CV_TRY(proof.Put(at.Node->Ref.Hash(), EncodeNode(*at.Node, encoder)));
    }
  } while (at.Step());
  return {};
}

// A failure is logged and then looks the same to the caller as an absent key.
ByteView Trie::MustGet(ByteView key) { return Logged("Get", Get(key)).value_or(ByteView()); }

NodeLookup Trie::MustGetNode(ByteView compact_path) {
  return Logged("GetNode", GetNode(compact_path)).value_or(NodeLookup());
}

void Trie::MustUpdate(ByteView key, ByteView value) { (void)Logged("Update", Update(key, value)); }

void Trie::MustDelete(ByteView key) { (void)Logged("Delete", Delete(key)); }

std::optional<NodeIterator> Trie::MustNodeIterator(ByteView start) {
  auto iterator = Logged("NodeIterator", NodeIterator(start));
  return iterator ? std::optional(*std::move(iterator)) : std::nullopt;
}

// The exchange restarts the count, so each call weighs just the writes since the previous one: 99
// are hashed serially, 100 in parallel.
Hash Trie::Hash() { return HashTree(root_, std::exchange(unhashed_, 0) >= kMinParallelWrites); }

void Trie::NoteDeletedNodes() {
  // Looking once at the end spares every write the bookkeeping, and a failed one its undoing.
  for (const auto& [path, blob] : loaded_) {
    // A loaded path is stale if its slot is now empty, if the walk stops short of it because nodes
    // were merged, or if the node there has become small enough to be embedded. The last test
    // needs current hashes, so Commit calls Hash first.
    const Position at = Descend(root_, AsBytes(path));
    if (!at.Node || !at.Rest.empty() || !at.Node->Ref.IsHash()) {
      deleted_.push_back(path);
    }
  }
}

CommitResult Trie::Commit(bool collect_leaf) {
  CommitResult result{.Root = Hash()};
  const bool changed = root_ && root_->Dirty;
  // A null root has no Dirty flag to read, so an emptied trie is let through separately. The
  // exchange makes a repeated Commit skip the search.
  if (!std::exchange(committed_, true) && (changed || !root_)) {
    NoteDeletedNodes();
  }

  if (changed || !deleted_.empty()) {
    NodeSet& nodes = result.Nodes.emplace(reader_.Owner);
    for (const std::string& path : deleted_) {
      // A default Node has an empty blob, which marks the path as deleted.
      nodes.AddNode(AsBytes(path), Node());
    }
    CommitTree(root_, nodes, collect_leaf);
  }
  if (root_) {
    // Drops the in-memory nodes, so it has to come after NoteDeletedNodes and CommitTree have
    // walked them.
    root_ = NewHashNode(result.Root);
  }
  return result;
}

WitnessNodes Trie::Witness() const {
  WitnessNodes nodes;
  for (const auto& [path, blob] : loaded_) {
    // These are the blobs that Resolve read. The target that GetNode reads straight from the
    // reader is not added to them.
    nodes.emplace(AsText(blob));
  }
  return nodes;
}

void Trie::Reset() {
  Trie empty;
  // Only the node source is carried over; owner, root, records and the committed flag return to
  // their defaults.
  empty.reader_.Nodes = reader_.Nodes;
  *this = std::move(empty);
}

}  // namespace cv::trie
