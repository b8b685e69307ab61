#pragma once

#include "state/snapshot/instruments.h"
#include "state/snapshot/range.h"

namespace cv::snapshot {

/// A range of flat entries, and whether they are just what the trie holds there.
struct ProofResult {
  std::vector<Bytes> Keys;    ///< Hashes, ascending.
  std::vector<Bytes> Values;  ///< As the trie would hold them.
  bool DiskMore = false;      ///< The store has entries beyond the range.
  bool TrieMore = false;      ///< So has the trie; known only of a proven range.
  Status Proof;
  std::optional<trie::Trie> Trie;  ///< If the proof had to open it.

  /// Empty if there is no key.
  ByteView Last() const { return Keys.empty() ? ByteView() : Keys.back(); }
};

/// Reads a bounded number of flat entries from `origin` on, and tries to prove them.
Result<ProofResult> ProveRange(const Table& table, const std::optional<Hash>& origin);

/// What all keys of the table begin with in the store.
Bytes PrefixOf(const Table& table);

/// Fails with `ErrMissingTrie`.
Result<trie::Trie> OpenTrie(const Table& table);

inline const KindInstruments& InstrumentsOf(const Table& table) {
  return table.OfSlots ? instruments.Storage : instruments.Account;
}

}  // namespace cv::snapshot
