/*
 * Moves the changes of the lowest diff layer into the store and the cache, and makes the disk
 * layer for the state that results. The order matters: generation stops first, so that the marker
 * stands still, then the old layer turns stale, which waits for its reads, and then the store
 * changes. The snapshot root is deleted at the head of the first batch and written in the last, so
 * a crash in between leaves no root that vouches for a mix of two states.
 */
#include "state/snapshot/flush.h"

#include "state/snapshot/instruments.h"
#include "storage/record_access.h"
#include "storage/snapshot_records.h"

namespace cv::snapshot {
namespace {

constexpr size_t kMaxBatchSize = size_t{64} << 20;

/// Makes each change to the batch and to the cache alike.
class FlatWriter {
 public:
  FlatWriter(Backend& backend, storage::Batch& batch) : backend_(backend), batch_(batch) {}

  void Destruct(const Hash& account) {
    constexpr std::string_view kFailure = "Failed to write storage deletions";
    storage::DeleteAccountSnapshot(batch_, account);
    // Cached as empty, so that a read learns that the account is gone without asking the store.
    backend_.Cache.Set({account}, {});

    const auto slots = storage::IterateStorageSnapshots(*backend_.Store, account);
    while (slots->Next()) {
      const Hash slot = BytesToHash(slots->Key());
      storage::DeleteStorageSnapshot(batch_, account, slot);
      // Dropped, not cached as empty; a later read finds nothing in the store and caches that.
      backend_.Cache.Delete({account, slot});
      instruments.Storage.FlushItem->Mark(1);
      Relieve(kFailure);
    }
    storage::OrExit(slots->Error(), kFailure);
  }

  void Write(const Key& key, const Bytes& value) {
    if (!key.Slot) {
      storage::WriteAccountSnapshot(batch_, key.Account, value);
      Relieve("Failed to write snapshot accounts");
    } else if (value.empty()) {
      // A cleared slot is an empty value. It gets no record, so that clear and never set look the
      // same.
      storage::DeleteStorageSnapshot(batch_, key.Account, *key.Slot);
    } else {
      storage::WriteStorageSnapshot(batch_, key.Account, *key.Slot, value);
    }
    backend_.Cache.Set(key, value);

    const KindInstruments& meters = instruments.Of(key);
    meters.Clean.Write->Mark(std::ssize(value));
    meters.FlushItem->Mark(1);
    meters.FlushSize->Mark(std::ssize(value));
  }

 private:
  void Relieve(std::string_view failure) {
    if (batch_.ValueSize() > kMaxBatchSize) {
      // Writing part of the changes is acceptable here, because the deletion of the snapshot root
      // went into the batch before them.
      storage::OrExit(batch_.Write(), failure);
      batch_.Reset();
    }
  }

  Backend& backend_;
  storage::Batch& batch_;
};

/// What lies beyond the marker is left to generation, which will find it in the trie.
void WriteCovered(FlatWriter writer, const Diff& diff, const Marker& marker) {
  // Destructions come before writes. An account that is destroyed and created again in one diff
  // loses its old slots first and then gets its new entries; the other way round, the deletion
  // would take the new account with it.
  for (const Hash& account : diff.Destructs) {
    if (Covers(marker, {account})) {
      writer.Destruct(account);
    }
  }
  diff.ForEachWritten([&](const Key& key, const Bytes& value) {
    // With the marker at account 50..., a change to account 40... is written and one to 60... is
    // skipped.
    if (Covers(marker, key)) {
      writer.Write(key, value);
    }
  });
}

}  // namespace

std::shared_ptr<DiskLayer> DiffToDisk(const DiffLayer& bottom) {
  DiskLayer& base = *bottom.Origin();
  if (base.Stale()) {
    Panic("parent disk layer is stale");
  }
  const std::optional<GeneratorStats> stats = base.StopGeneration();
  const Marker marker = base.Marker();
  base.MarkStale();

  const std::unique_ptr<storage::Batch> batch = base.Backend()->Store->NewBatch();
  storage::DeleteSnapshotRoot(*batch);
  WriteCovered({*base.Backend(), *batch}, bottom.Changes(), marker);
  storage::WriteSnapshotRoot(*batch, bottom.Root());
  JournalProgress(*batch, marker, stats);
  storage::OrExit(batch->Write(), "Failed to write leftover snapshot");
  log::Debug("Journalled disk layer", "root", bottom.Root(), "complete", !marker);

  auto successor = std::make_shared<DiskLayer>(base.Backend(), bottom.Root(), marker);
  // Goes on from the same marker but with the tries of the new root, so it picks up the changes
  // skipped above. Without statistics there is no task to carry on.
  if (stats) {
    successor->StartGeneration(*stats);
  }
  return successor;
}

}  // namespace cv::snapshot
