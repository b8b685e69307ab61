/*
 * Manages one disk layer and the diff layers above it under a shared lock. `Rebuild` and `Disable`
 * take it for writing, let `Clear` retire all layers, and then change the stored records. Lookups
 * take it for reading, just long enough to copy shared pointers. What they return therefore lives
 * on after the tree has changed, but may turn stale.
 */
#include "state/snapshot/tree.h"

#include "state/snapshot/diff_layer.h"
#include "state/snapshot/trie_root.h"
#include "storage/record_access.h"
#include "storage/snapshot_records.h"

// Starting and ending a tree, and finding its layers.
namespace cv::snapshot {
namespace {

constexpr FixedError ErrNoDiskLayer{"disk layer is missing"};

}  // namespace

Tree::~Tree() {
  if (disk_) {
    disk_->StopGeneration();
  }
}

void Tree::Rebuild(const Hash& root) {
  const WriterLock lock(mutex_);
  storage::DeleteSnapshotRecoveryNumber(*store_);
  storage::DeleteSnapshotDisabled(*store_);
  Clear();
  log::Info("Rebuilding state snapshot");

  const GeneratorStats stats(clock_);
  const std::unique_ptr<storage::Batch> batch = store_->NewBatch();
  // The root and the empty marker go into the same batch, so that they are stored together. An
  // empty marker covers no key, so nothing counts as final until generation has moved on. The
  // generator starts only after this write.
  storage::WriteSnapshotRoot(*batch, root);
  JournalProgress(*batch, Bytes(), stats);
  storage::OrExit(batch->Write(), "Failed to write initialized state marker");

  // Turns mebibytes into bytes, so 256 becomes 268435456. A negative size counts as zero.
  const uint64_t cache_bytes = std::max<int64_t>(config_.CacheSize, 0) << 20;
  disk_ = std::make_shared<DiskLayer>(std::make_shared<Backend>(store_, tries_, cache_bytes), root,
                                      Bytes());
  disk_->StartGeneration(stats);
  log::Debug("Start snapshot generation", "root", root);
}

Status Tree::AwaitGeneration() const {
  while (true) {
    const std::shared_ptr<const DiskLayer> disk = CV_TRY(Disk());
    // The tree's lock is not held while waiting, so the disk layer can be replaced meanwhile. The
    // shared pointer keeps the old one alive for the comparison below.
    Status outcome = disk->AwaitGeneration();

    // A successor of the layer has taken the work over.
    if (CV_TRY(Disk()) == disk) {
      return outcome;
    }
  }
}

void Tree::Disable() {
  const WriterLock lock(mutex_);
  // Generation has to end before its records are deleted, or it could write them again afterwards.
  Clear();

  const std::unique_ptr<storage::Batch> batch = store_->NewBatch();
  storage::WriteSnapshotDisabled(*batch);
  storage::DeleteSnapshotRoot(*batch);
  storage::DeleteSnapshotJournal(*batch);
  storage::DeleteSnapshotGenerator(*batch);
  storage::DeleteSnapshotRecoveryNumber(*batch);
  storage::OrExit(batch->Write(), "Failed to disable snapshots");
}

// Requires the write lock. Whoever still holds one of these layers finds it stale from now on. The
// generator is stopped before the cache is emptied, so it cannot fill it again. The tree is left
// without a disk layer, and `Disk` and `FindConstructed` fail until there is a new one.
void Tree::Clear() {
  for (const std::shared_ptr<DiffLayer>& layer : AllDiffLayers()) {
    layer->MarkStale();
  }
  diffs_.clear();

  if (const std::shared_ptr<DiskLayer> disk = std::exchange(disk_, nullptr)) {
    disk->StopGeneration();
    disk->MarkStale();
    disk->Backend()->Cache.Reset();
  }
}

std::shared_ptr<const Snapshot> Tree::Snapshot(const Hash& root) const {
  const ReaderLock lock(mutex_);
  return Find(root);
}

std::vector<std::shared_ptr<const Snapshot>> Tree::Snapshots(const Hash& root, int64_t limit,
                                                             bool no_disk) const {
  const ReaderLock lock(mutex_);
  std::vector<std::shared_ptr<const snapshot::Snapshot>> found;
  for (std::shared_ptr<const Layer> layer = Find(root); layer; layer = layer->Parent()) {
    // The limit is tested before a layer is added, so 0 gives none and 2 gives the layer of `root`
    // and its parent. A negative limit is never met, and the walk goes down to the bottom.
    if (std::ssize(found) == limit || (no_disk && layer == disk_)) {
      break;
    }
    found.push_back(layer);
  }
  return found;
}

Result<AccountIterator> Tree::AccountIterator(const Hash& root, const Hash& seek) const {
  // Inside `Tree` the bare name means this method, so the type needs its namespace. The lock is
  // free again by now, and a layer that turns stale later shows up as the iterator's `Error`.
  return snapshot::AccountIterator(CV_TRY(FindConstructed(root)), seek);
}

Result<StorageIterator> Tree::StorageIterator(const Hash& root, const Hash& account,
                                              const Hash& seek) const {
  return snapshot::StorageIterator(CV_TRY(FindConstructed(root)), account, seek);
}

Status Tree::Verify(const Hash& root) const {
  GenerateStats stats(clock_);
  const auto storage_root = [&](const Hash& account, const Hash&) -> Result<Hash> {
    // The root is looked up again for each account, so if the tree drops it midway, the check ends
    // with an error. The counters are shared with the walk over the accounts.
    return GenerateTrieRoot(CV_TRY(StorageIterator(root, account)), account, {.Stats = &stats});
  };

  const Hash computed = CV_TRY(GenerateTrieRoot(CV_TRY(AccountIterator(root)), storage_root,
                                                {.Stats = &stats, .Report = true}));
  if (computed != root) {
    return Errorf("state root hash mismatch: got {:x}, want {:x}", computed, root);
  }
  return {};
}

Hash Tree::DiskRoot() const {
  const ReaderLock lock(mutex_);
  return disk_ ? disk_->Root() : Hash();
}

TreeSize Tree::Size() const {
  const ReaderLock lock(mutex_);
  uint64_t memory = 0;
  for (const std::shared_ptr<DiffLayer>& layer : AllDiffLayers()) {
    memory += layer->Memory();
  }
  return {.Diffs = StorageSize(memory)};
}

void Tree::Release() {
  // Reading is enough here, because the cache is emptied but the tree keeps its layers.
  const ReaderLock lock(mutex_);
  if (disk_) {
    disk_->Backend()->Cache.Reset();
  }
}

Result<std::shared_ptr<const DiskLayer>> Tree::Disk() const {
  const ReaderLock lock(mutex_);
  if (!disk_) {
    return ErrNoDiskLayer;
  }
  return disk_;
}

Result<std::shared_ptr<const Layer>> Tree::FindConstructed(const Hash& root) const {
  const ReaderLock lock(mutex_);
  if (!disk_) {
    return ErrNoDiskLayer;
  }
  // A marker means that generation is unfinished, and a walk would miss entries. This is tested
  // before the root, so until then even an unknown root gives `ErrNotConstructed`.
  if (disk_->Marker()) {
    return ErrNotConstructed;
  }
  if (std::shared_ptr<const Layer> layer = Find(root)) {
    return layer;
  }
  return Errorf("unknown snapshot: {:x}", root);
}

// Requires the lock, which it does not take itself. Gives null if no layer has this root, also
// when there is no disk layer.
std::shared_ptr<Layer> Tree::Find(const Hash& root) const {
  if (const auto found = diffs_.find(root); found != diffs_.end()) {
    return found->second;
  }
  return disk_ && disk_->Root() == root ? disk_ : nullptr;
}

}  // namespace cv::snapshot
