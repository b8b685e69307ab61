/*
 * Reads the next stretch of flat entries and checks it against the root of the trie. `ReadRange`
 * takes a limited number and puts back the entry at which it stopped. `ProveRange` then rebuilds
 * the trie if the range is the whole table, and otherwise uses Merkle proofs for the two edges. A
 * proof that fails is noted in `Proof` and the call still succeeds, but a trie that cannot be
 * opened fails the call.
 */
#include "state/snapshot/range_proof.h"

#include "base/log/logger.h"
#include "storage/memory_store.h"
#include "storage/schema.h"
#include "trie/proof.h"
#include "trie/stack_trie.h"

namespace cv::snapshot {
namespace {

constexpr size_t kAccountCheckRange = 128;
constexpr size_t kStorageCheckRange = 1024;

/// An account that does not decode stays as it is, and so fails the proof.
Bytes TrieAccount(ByteView slim) {
  Result<Bytes> full = chain::FullAccountRLP(slim);
  if (!full) {
    log::Error("Failed to convert account state data", "err", full.error());
    return CopyBytes(slim);
  }
  return *std::move(full);
}

Result<ProofResult> ReadRange(const Table& table, const Hash& origin) {
  const Bytes prefix = PrefixOf(table);
  const Bytes lowest = Concat(prefix, origin);
  const size_t most = table.OfSlots ? kStorageCheckRange : kAccountCheckRange;

  ProofResult range;
  HoldableIterator& flat = table.Flat;
  while (CV_TRY(flat.Next())) {
    // An entry before the origin would belong to an earlier range, so the wrong position is an
    // error and is not skipped over.
    if (Compare(flat.Key(), lowest) < 0) {
      return Error("invalid iteration position");
    }
    // One entry past the limit is read to learn whether more follow. After 128 accounts, a 129th
    // is held for the next call and sets `DiskMore`. A key with another prefix is held too, but
    // means that this table has ended.
    if (const bool ours = HasPrefix(flat.Key(), prefix); !ours || range.Keys.size() == most) {
      flat.Hold();
      range.DiskMore = ours;
      break;
    }
    range.Keys.push_back(CopyBytes(flat.Key().subspan(prefix.size())));
    range.Values.push_back(table.OfSlots ? CopyBytes(flat.Value()) : TrieAccount(flat.Value()));
  }
  return range;
}

Status ProveWhole(const ProofResult& range, const Hash& root) {
  trie::StackTrie rebuilt;
  for (size_t i = 0; i < range.Keys.size(); ++i) {
    // A refused update counts as a failed proof, so the range is regenerated and the run goes on.
    CV_TRY(rebuilt.Update(range.Keys[i], range.Values[i]));
  }
  if (const Hash have = rebuilt.Hash(); have != root) {
    return Errorf("wrong root: have {:#x} want {:#x}", have, root);
  }
  return {};
}

Status ProveByEdges(const Table& table, const Hash& origin, ProofResult& range) {
  storage::MemoryStore proof;
  const auto prove = [&](std::string_view edge, ByteView key) {
    Status proved = range.Trie->Prove(key, proof);
    if (!proved) {
      log::Debug("Failed to prove range", "kind", InstrumentsOf(table).Kind, edge, key, "err",
                 proved.error());
    }
    return proved;
  };

  // The origin need not be a key of the trie, since a Merkle path can also prove that a key is
  // absent.
  CV_TRY(prove("origin", origin));
  if (!range.Keys.empty()) {
    CV_TRY(prove("last", range.Last()));
  }
  range.TrieMore =
      CV_TRY(trie::VerifyRangeProof(table.Trie.Root, origin, range.Keys, range.Values, &proof));
  return {};
}

}  // namespace

Result<ProofResult> ProveRange(const Table& table, const std::optional<Hash>& origin) {
  const KindInstruments& times = InstrumentsOf(table);
  const Hash first = origin.value_or(Hash());
  ProofResult range = CV_TRY(Timed(*times.SnapReadTime, [&] { return ReadRange(table, first); }));

  return Timed(*times.ProveTime, [&]() -> Result<ProofResult> {
    // Only a range with nothing before or after it can be hashed to the root by itself. This reads
    // no trie nodes, and `TrieMore` stays false, since equal roots leave no room for further keys.
    if (!origin && !range.DiskMore) {
      range.Proof = ProveWhole(range, table.Trie.Root);
    } else {
      range.Trie = CV_TRY(OpenTrie(table));
      range.Proof = ProveByEdges(table, first, range);
    }
    return std::move(range);
  });
}

Bytes PrefixOf(const Table& table) {
  // The prefix of slots includes the owner's hash, so a range ends where the slots of another
  // account begin.
  return table.OfSlots ? storage::MakeKey(storage::SnapshotStoragePrefix, table.Trie.Owner)
                       : storage::MakeKey(storage::SnapshotAccountPrefix);
}

Result<trie::Trie> OpenTrie(const Table& table) {
  return trie::Trie::Open(table.Trie, table.Tries).map_error([](const Error&) {
    return Error(ErrMissingTrie);
  });
}

}  // namespace cv::snapshot
