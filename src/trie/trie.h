#pragma once

#include <absl/container/flat_hash_set.h>

#include "storage/key_value.h"
#include "trie/iterator.h"
#include "trie/node_set.h"

namespace cv::trie {

inline constexpr FixedError ErrCommitted{"trie is already committed"};

/// Names a trie.
struct ID {
  Hash StateRoot;  ///< Of the state that the trie belongs to.
  Hash Owner;      ///< Zero for the account trie, and the account's hash for a storage trie.
  Hash Root;
};

inline ID StateTrieID(const Hash& root) { return {.StateRoot = root, .Root = root}; }

inline ID StorageTrieID(const Hash& state_root, const Hash& owner, const Hash& root) {
  return {state_root, owner, root};
}

/// For a trie that belongs to no state.
inline ID TrieID(const Hash& root) { return StateTrieID(root); }

/// A set of node encodings.
using WitnessNodes = absl::flat_hash_set<std::string>;

/// A stored node that was asked for by its path.
struct NodeLookup {
  trie::Blob Blob;      ///< Empty if no node lies there.
  size_t Resolved = 0;  ///< How many nodes were read for it.
};

struct Position;

/// A Merkle-Patricia trie that loads its nodes from a database as it needs them. A node that is
/// not there fails the operation with a `MissingNodeError`, and leaves the trie as it was.
///
/// For one thread at a time. Copies are independent, and share the nodes that neither changes.
class Trie {
 public:
  /// An empty trie, which needs no database.
  Trie() = default;

  /// `db` must outlive the trie, its copies and its iterators.
  static Result<Trie> Open(const ID& id, const NodeDatabase& db);

  /// Empty for an absent key. The view is valid until the trie is next written to or hashed.
  Result<ByteView> Get(ByteView key);

  /// Reads from the database the node at a path in compact form.
  Result<NodeLookup> GetNode(ByteView compact_path);

  /// An empty value deletes the key.
  Status Update(ByteView key, ByteView value);
  Status Delete(ByteView key);

  Result<trie::NodeIterator> NodeIterator(ByteView start = {});

  /// Writes the nodes on the way to `key`, present or absent, to `proof` under their hashes.
  Status Prove(ByteView key, storage::KeyValueWriter& proof);

  // These log a failure and give nothing in its place.
  ByteView MustGet(ByteView key);
  NodeLookup MustGetNode(ByteView compact_path);
  void MustUpdate(ByteView key, ByteView value);
  void MustDelete(ByteView key);
  std::optional<trie::NodeIterator> MustNodeIterator(ByteView start = {});

  /// The root hash. Only what changed since the last call is hashed again.
  cv::Hash Hash();

  /// Gathers the changes, with the values of the stored leaves if `collect_leaf`. All of the
  /// above but `Hash` then fail with `ErrCommitted`: open the trie again at its new root.
  CommitResult Commit(bool collect_leaf);

  /// All the nodes that were loaded so far.
  WitnessNodes Witness() const;

  /// Makes this an empty, uncommitted trie without an owner.
  void Reset();

 private:
  Status CheckOpen() const { return committed_ ? ErrCommitted : Status(); }
  Result<NodePtr> Resolve(ByteView path, const cv::Hash& hash);
  Result<Position> Load(ByteView path);
  void NoteDeletedNodes();

  NodePtr root_;
  TrieReader reader_;
  absl::flat_hash_map<std::string, Blob> loaded_;  ///< By path.
  std::vector<std::string> deleted_;  ///< The paths of `loaded_` that the commit found vacated.
  size_t unhashed_ = 0;               ///< Writes since the last hashing.
  bool committed_ = false;
};

}  // namespace cv::trie
