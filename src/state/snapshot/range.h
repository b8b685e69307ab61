#pragma once

#include "state/snapshot/holdable_iterator.h"
#include "trie/trie.h"

namespace cv::snapshot {

inline constexpr FixedError ErrMissingTrie{"missing trie"};

/// What has to be done about a flat entry.
enum class Verdict {
  kKeep,
  kWrite,
  kDelete,
};

/// `value` is as the trie holds it, and empty for a deletion.
using OnState = std::function<Status(const Hash& key, ByteView value, Verdict verdict)>;

/// The accounts of a state, or the slots of one account, in the trie and in the store.
struct Table {
  const trie::NodeDatabase& Tries;
  trie::ID Trie;
  bool OfSlots = false;
  HoldableIterator& Flat;  ///< Must not stand before the origin.
};

/// Compares the flat entries with the trie, from `origin` or the start to the end, and reports
/// every key of either in ascending order. Works in ranges, and walks the trie only for those that
/// fail their Merkle proof. Stops at the first failure, also of `on_state`.
Status GenerateRanges(const Table& table, std::optional<Hash> origin, const OnState& on_state);

}  // namespace cv::snapshot
