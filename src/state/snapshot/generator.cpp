/*
 * Brings the flat entries in line with the tries, from the saved marker onwards in hash order. For
 * each account it removes slots that belong to no account, settles the account's own entry, and
 * then does the same for its storage before it moves on. Changes gather in a batch that is written
 * together with the progress record, and after that the layer's marker advances and opens the new
 * entries to reads. A run that stops or fails leaves the marker in place for the next one.
 */
#include "state/snapshot/generator.h"

#include "base/log/logger.h"
#include "base/storage_size.h"
#include "codec/rlp/decode.h"
#include "state/snapshot/generator_context.h"
#include "state/snapshot/instruments.h"
#include "state/snapshot/range.h"
#include "storage/record_access.h"
#include "storage/snapshot_records.h"

namespace cv::snapshot {
namespace {

constexpr std::chrono::seconds kLogInterval(8);

/// The hash at `index` in a marker, if it has that many.
std::optional<Hash> HashAt(ByteView marker, size_t index) {
  // A marker is 32 bytes at an account and 64 at a slot. With 32 bytes, index 0 gives the account
  // and index 1 nothing, since 32 <= 1 * 32; an empty marker gives nothing for either.
  if (marker.size() <= index * HashLength) {
    return std::nullopt;
  }
  return BytesToHash(marker.subspan(index * HashLength, HashLength));
}

/// Near enough for statistics, and saves encoding the account.
size_t EstimateSlimSize(const chain::StateAccount& account, size_t full_size) {
  // Takes off 32 bytes for each hash that the slim form leaves empty. The length byte stays, as an
  // empty RLP string needs one too: 70 bytes without code and storage become 70 - 32 - 32 = 6.
  return full_size - (account.CodeHash == chain::EmptyCodeHash ? HashLength : 0) -
         (account.Root == chain::EmptyRootHash ? HashLength : 0);
}

class Generator {
 public:
  // The layer must still have a marker, which is dereferenced here. Members are set up in the
  // order of their declaration, so start_ has to stay ahead of context_, whose iterators open at
  // it.
  Generator(DiskLayer& layer, GeneratorStats& stats, std::stop_token stop)
      : layer_(layer),
        stats_(stats),
        stop_(std::move(stop)),
        start_(*layer.Marker()),
        context_(*layer.Backend()->Store, start_, stats),
        logged_(stats.Clock->Now()) {}

  Status Run() {
    const Table accounts{.Tries = layer_.Backend()->Tries,
                         .Trie = trie::StateTrieID(layer_.Root()),
                         .Flat = context_.Accounts()};
    // Starts at the marked account itself, not after it, as its storage may be unfinished.
    CV_TRY(
        GenerateRanges(accounts, HashAt(start_, 0), std::bind_front(&Generator::OnAccount, this)));
    CV_TRY(context_.RemoveStorageLeft());
    // No marker stands for complete coverage, so this last write is needed even if the batch holds
    // no entries.
    return SaveProgress(std::nullopt);
  }

 private:
  Status OnAccount(const Hash& hash, ByteView value, Verdict verdict) {
    // Has to come first, so that this account's slots are next in the iterator. If accounts 10 and
    // 30 follow each other, slots of 20 go when 30 is reached.
    CV_TRY(context_.RemoveStorageBefore(hash));
    const Hash storage_root = CV_TRY(Timed(*instruments.Account.WriteTime, [&] {
      return verdict == Verdict::kDelete ? DeleteAccount(hash)
                                         : SettleAccount(hash, value, verdict);
    }));
    // An empty root allows no slots, so the old ones go without a look at a trie. A deleted
    // account takes this path as well.
    return storage_root == chain::EmptyRootHash ? context_.RemoveStorageAt(hash)
                                                : GenerateStorage(hash, storage_root);
  }

  // These two give the root that the account's storage must have.

  Result<Hash> DeleteAccount(const Hash& hash) {
    storage::DeleteAccountSnapshot(context_.Batch(), hash);
    instruments.Account.Wiped->Mark(1);
    return chain::EmptyRootHash;
  }

  Result<Hash> SettleAccount(const Hash& hash, ByteView value, Verdict verdict) {
    const auto account = storage::OrExit(rlp::DecodeBytes<chain::StateAccount>(value),
                                         "Invalid account encountered during snapshot creation");
    if (IsResumed(hash)) {
      // The entry and its count were saved by the earlier run, so neither is repeated. The
      // position passed is start_, not the hash: if the marker is at a slot, the bare account
      // sorts before it, and a flush would move the marker back.
      CV_TRY(CheckAndFlush(start_));
      return account.Root;
    }

    size_t size = EstimateSlimSize(account, value.size());
    if (verdict == Verdict::kWrite) {
      const Bytes slim = chain::SlimAccountRLP(account);
      storage::WriteAccountSnapshot(context_.Batch(), hash, slim);
      size = slim.size();
    }
    Tally(instruments.Account, verdict, stats_.Accounts, HashLength + size);
    // The account's hash sorts before all of its slots, so a marker saved here covers the account
    // but does not claim its storage.
    CV_TRY(CheckAndFlush(hash));
    return account.Root;
  }

  Status GenerateStorage(const Hash& account, const Hash& root) {
    const Table slots{.Tries = layer_.Backend()->Tries,
                      .Trie = trie::StorageTrieID(layer_.Root(), account, root),
                      .OfSlots = true,
                      .Flat = context_.Slots()};
    const auto on_slot = [&](const Hash& slot, ByteView value, Verdict verdict) {
      return Timed(*instruments.Storage.WriteTime,
                   [&] { return OnSlot(account, slot, value, verdict); });
    };
    // The resumed account alone continues from a slot. If the marker stopped at the account
    // itself, there is no second hash and its storage starts from the beginning.
    return GenerateRanges(slots, IsResumed(account) ? HashAt(start_, 1) : std::nullopt, on_slot);
  }

  Status OnSlot(const Hash& account, const Hash& slot, ByteView value, Verdict verdict) {
    if (verdict == Verdict::kDelete) {
      storage::DeleteStorageSnapshot(context_.Batch(), account, slot);
      instruments.Storage.Wiped->Mark(1);
      return {};
    }

    if (verdict == Verdict::kWrite) {
      storage::WriteStorageSnapshot(context_.Batch(), account, slot, value);
    }
    Tally(instruments.Storage, verdict, stats_.Slots, 2 * HashLength + value.size());
    // Account and slot together make a 64-byte position, which sorts after the account and before
    // the next one.
    return CheckAndFlush(Concat(account, slot));
  }

  /// Whether an earlier run stopped in this account, which it has written and counted.
  bool IsResumed(const Hash& account) const { return HasPrefix(start_, account); }

  /// `size` leaves out the key's prefix.
  void Tally(const KindInstruments& meters, Verdict verdict, uint64_t& count, size_t size) {
    (verdict == Verdict::kWrite ? meters.Generated : meters.Recovered)->Mark(1);
    ++count;
    // The 1 is for the key's prefix. A slot with a value of 3 bytes adds 1 + 64 + 3 = 68.
    stats_.Storage += 1 + size;
  }

  Status CheckAndFlush(ByteView current) {
    // A stop forces a write even if the batch is nearly empty, so that the work done so far is
    // kept.
    if (const bool aborting = stop_.stop_requested(); aborting || context_.BatchIsFull()) {
      // The marker is present throughout the run; the final save is what clears it.
      if (const Bytes saved = *layer_.Marker(); Compare(current, saved) < 0) {
        log::Error("Snapshot generator went backwards", "current", Bytes2Hex(current), "genMarker",
                   Bytes2Hex(saved));
      }
      CV_TRY(SaveProgress(CopyBytes(current)));
      if (aborting) {
        stats_.Log("Aborting state snapshot generation", layer_.Root(), current);
        return ErrAborted;
      }
      CV_TRY(context_.ReopenIterators());
    }

    if (const TimePoint now = stats_.Clock->Now(); now - logged_ > kLogInterval) {
      stats_.Log("Generating state snapshot", layer_.Root(), current);
      logged_ = now;
    }
    return {};
  }

  /// The record goes with the entries, so it never claims more than the store holds.
  Status SaveProgress(const Marker& marker) {
    JournalProgress(context_.Batch(), marker, stats_);
    CV_TRY(context_.WriteBatch());
    // Moves after the write has succeeded. Any sooner, a read could take an entry that is not
    // stored yet for one that does not exist.
    layer_.SetMarker(marker);
    return {};
  }

  DiskLayer& layer_;
  GeneratorStats& stats_;
  const std::stop_token stop_;
  const Bytes start_;  ///< The marker that this run began at.
  GeneratorContext context_;
  TimePoint logged_;
};

}  // namespace

Status Generate(DiskLayer& layer, GeneratorStats& stats, const std::stop_token& stop) {
  stats.Log("Resuming state snapshot generation", layer.Root(), *layer.Marker());
  Status outcome = Generator(layer, stats, stop).Run();

  if (outcome) {
    log::Info("Generated state snapshot", "accounts", stats.Accounts, "slots", stats.Slots,
              "storage", StorageSize(stats.Storage), "dangling", stats.Dangling, "elapsed",
              PrettyDuration{stats.Elapsed()});
  } else if (outcome.Is(ErrMissingTrie)) {
    // The marker can be dereferenced here, as a failed run never gets to clear it. An abort has
    // logged its own message by now.
    stats.Log("Trie missing, state snapshotting paused", layer.Root(), *layer.Marker());
  }
  return outcome;
}

}  // namespace cv::snapshot
