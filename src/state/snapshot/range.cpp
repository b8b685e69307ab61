/*
 * Brings flat entries in line with a trie, one bounded range at a time. `GenerateRanges` lets
 * `ProveRange` read and check a range, which `KeepRange` then reports as it is, or
 * `RegenerateRange` merges with the leaves of the trie. The key after the last one becomes the
 * next origin, until neither side has more. The store is not written here: each verdict goes to
 * `on_state`, which acts on it.
 */
#include "state/snapshot/range.h"

#include "base/log/logger.h"
#include "state/snapshot/range_proof.h"
#include "trie/stack_trie.h"

namespace cv::snapshot {
namespace {

/// Nothing after the highest key.
std::optional<Hash> IncreaseKey(const Hash& key) {
  return key == MaxHash ? std::nullopt : std::optional(U256ToHash(key.ToU256() + 1));
}

/// Most of an outdated range is still right, so most nodes of the trie can be made from it instead
/// of being read from the database.
trie::NodeResolver ResolverOf(const ProofResult& range) {
  absl::flat_hash_map<Hash, Bytes> nodes;
  trie::StackTrie rebuilt(
      [&](ByteView, const Hash& hash, ByteView blob) { nodes[hash] = CopyBytes(blob); });
  for (size_t i = 0; i < range.Keys.size(); ++i) {
    if (!range.Values[i].empty()) {
      Must(rebuilt.Update(range.Keys[i], range.Values[i]));
    }
  }
  // The stack trie hands over its last open nodes only when the root is computed, so this call
  // matters although its result is dropped.
  rebuilt.Hash();

  // Nodes are looked up by their hash, so one built from outdated entries is not taken for the
  // right one. Empty bytes mean that the node is not known here.
  return [nodes = std::move(nodes)](const Hash&, ByteView, const Hash& hash) {
    const auto found = nodes.find(hash);
    return found != nodes.end() ? found->second : Bytes();
  };
}

/// Walks the leaves of a trie and the flat entries of a range side by side.
class Regeneration {
 public:
  Regeneration(const ProofResult& range, const OnState& on_state)
      : range_(range), on_state_(on_state) {}

  /// Tells whether the trie goes on beyond the range. One without entries reaches to its end.
  Result<bool> Run(const Table& table, trie::Iterator leaves) {
    bool trie_more = false;
    while (Timed(*InstrumentsOf(table).TrieReadTime, [&] { return leaves.Next(); })) {
      // A leaf beyond the last flat key is left to the next range, which starts right after that
      // key. With entries 1, 3, 5 and leaves 2, 3, 9, the walk deletes 1, writes 2, compares 3,
      // stops at 9 and deletes 5, and the next range starts at 6.
      trie_more = !range_.Keys.empty() && Compare(leaves.Key(), range_.Last()) > 0;
      if (trie_more) {
        break;
      }
      CV_TRY(OnLeaf(leaves.Key(), leaves.Value()));
    }
    // This has to come before the deletions below. A walk that was cut short has not seen all
    // leaves, and entries that the trie still holds would be deleted.
    if (!leaves.Err()) {
      log::Error("State snapshotter failed to iterate trie", "err", leaves.Err());
      return leaves.Err().error();
    }

    while (HasEntry()) {
      CV_TRY(DeleteEntry());
    }
    return trie_more;
  }

  void Log(const log::Logger& logger, const Hash& root) const {
    logger.Debug("Regenerated state range", "root", root, "last", range_.Last(), "count",
                 created_ + updated_ + untouched_, "created", created_, "updated", updated_,
                 "untouched", untouched_, "deleted", deleted_);
  }

 private:
  bool HasEntry() const { return next_ < range_.Keys.size(); }

  Status OnLeaf(ByteView key, ByteView value) {
    // Entries below the leaf are missing from the trie. Reporting them before the leaf keeps the
    // order ascending.
    while (HasEntry() && Compare(range_.Keys[next_], key) < 0) {
      CV_TRY(DeleteEntry());
    }

    if (!HasEntry() || !Equal(range_.Keys[next_], key)) {
      ++created_;
      return on_state_(BytesToHash(key), value, Verdict::kWrite);
    }

    // Both values are in the encoding of the trie, so comparing their bytes is enough.
    const bool changed = !Equal(range_.Values[next_], value);
    ++next_;
    ++(changed ? updated_ : untouched_);
    return on_state_(BytesToHash(key), value, changed ? Verdict::kWrite : Verdict::kKeep);
  }

  Status DeleteEntry() {
    ++deleted_;
    return on_state_(BytesToHash(range_.Keys[next_++]), {}, Verdict::kDelete);
  }

  // Both are only referred to, so the range and the callback must outlive this object.
  const ProofResult& range_;
  const OnState& on_state_;
  size_t next_ = 0;  ///< The first flat entry that is not reported yet.
  size_t created_ = 0;
  size_t updated_ = 0;
  size_t untouched_ = 0;
  size_t deleted_ = 0;
};

Status KeepRange(const ProofResult& range, const OnState& on_state, const log::Logger& logger) {
  instruments.ProofSuccess->Mark(1);
  logger.Trace("Proved state range", "last", range.Last());
  for (size_t i = 0; i < range.Keys.size(); ++i) {
    CV_TRY(on_state(BytesToHash(range.Keys[i]), range.Values[i], Verdict::kKeep));
  }
  return {};
}

Status RegenerateRange(const Table& table, const std::optional<Hash>& origin, ProofResult& range,
                       const OnState& on_state, const log::Logger& logger) {
  logger.Trace("Detected outdated state range", "last", range.Last(), "err", range.Proof);
  instruments.ProofFailure->Mark(1);
  // No entry was found even from the start, so the store holds nothing of this table.
  if (!origin && range.Keys.empty()) {
    InstrumentsOf(table).MissAll->Mark(1);
  }

  // A range that was checked by rebuilding the whole trie has not opened the stored one yet.
  if (!range.Trie) {
    range.Trie = CV_TRY(OpenTrie(table));
  }
  trie::NodeIterator nodes = CV_TRY(range.Trie->NodeIterator(origin ? *origin : ByteView()));
  nodes.AddResolver(ResolverOf(range));

  Regeneration regeneration(range, on_state);
  range.TrieMore = CV_TRY(regeneration.Run(table, trie::Iterator(std::move(nodes))));
  regeneration.Log(logger, table.Trie.Root);
  return {};
}

}  // namespace

Status GenerateRanges(const Table& table, std::optional<Hash> origin, const OnState& on_state) {
  const log::Logger of_table =
      log::New("kind", InstrumentsOf(table).Kind, "prefix", PrefixOf(table));
  do {
    ProofResult range = CV_TRY(ProveRange(table, origin));
    const log::Logger logger = origin ? of_table.With("origin", ByteView(*origin)) : of_table;
    CV_TRY(range.Proof ? KeepRange(range, on_state, logger)
                       : RegenerateRange(table, origin, range, on_state, logger));

    const bool more = range.DiskMore || range.TrieMore;
    // After the highest hash there is no next key, which ends the loop even if `more` is set. An
    // absent origin means the start on entry but the end here, so the loop tests it only after its
    // body.
    origin = more ? IncreaseKey(BytesToHash(range.Last())) : std::nullopt;
  } while (origin);
  return {};
}

}  // namespace cv::snapshot
