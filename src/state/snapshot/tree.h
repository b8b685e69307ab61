#pragma once

#include "base/clock.h"
#include "base/mutex.h"
#include "base/storage_size.h"
#include "state/flat_states.h"
#include "state/snapshot/diff.h"
#include "state/snapshot/iterator.h"
#include "storage/key_value.h"
#include "trie/node_database.h"

namespace cv::snapshot {

class DiffLayer;
class DiskLayer;

inline constexpr FixedError ErrNotConstructed{"snapshot is not constructed"};
inline constexpr FixedError ErrSnapshotCycle{"snapshot cycle"};

struct Config {
  int64_t CacheSize = 0;  ///< Of the disk layer's cache, in MiB.

  // For whoever opens a tree; the tree itself does not read them.
  bool Recovery = false;
  bool NoBuild = false;
  bool AsyncBuild = false;
};

struct TreeSize {
  StorageSize Diffs;
  StorageSize Buffer;  ///< Always zero: the disk layer holds no writes back.
};

/// The snapshots of recent states, by their roots: one disk layer in the store, and branches of
/// diff layers on it in memory. Any thread may use a tree. A failed operation changes nothing.
class Tree final : public state::FlatStates {
 public:
  /// The tree is empty until `Rebuild`. `tries` and `clock` must outlive it.
  Tree(const Config& config, std::shared_ptr<storage::KeyValueStore> store,
       const trie::NodeDatabase& tries, Clock& clock = Clock::System())
      : config_(config), store_(std::move(store)), tries_(tries), clock_(clock) {}

  /// Stops generation, which saves its progress.
  ~Tree() override;

  /// Makes all layers stale, and starts to generate a disk layer at `root` in the background. What
  /// the store holds already stays where it proves right.
  void Rebuild(const Hash& root);

  /// Waits until the disk layer is complete. Fails if generation has failed or was stopped.
  Status AwaitGeneration() const;

  /// Makes all layers stale, empties the tree, and notes in the store that snapshots are off.
  void Disable();

  /// Null if the tree has no layer at `root`.
  std::shared_ptr<const snapshot::Snapshot> Snapshot(const Hash& root) const;

  /// The layers from `root` down: at most `limit`, unless that is negative.
  std::vector<std::shared_ptr<const snapshot::Snapshot>> Snapshots(const Hash& root, int64_t limit,
                                                                   bool no_disk) const;

  /// Adds a diff layer, which replaces any other at `root`.
  Status Update(const Hash& root, const Hash& parent_root, Diff diff);

  /// Keeps `layers` diff layers of the branch that ends at `root`, at most 8 during generation.
  /// Those under them are merged into one, which goes to the disk once it is large. With zero
  /// layers, all goes there at once. Branches that forked off below the merged state are dropped.
  Status Cap(const Hash& root, int64_t layers);

  /// `hook` hears of each merge below the layers that `Cap` keeps, while the tree is locked.
  void OnFlatten(std::function<void()> hook);

  /// Saves the diff layers of one branch in the store, and gives the disk layer's root. Stops
  /// generation, until the next write to the disk layer.
  Result<Hash> Journal(const Hash& root);

  /// These fail with `ErrNotConstructed` until generation is complete.
  Result<snapshot::AccountIterator> AccountIterator(const Hash& root, const Hash& seek = {}) const;
  Result<snapshot::StorageIterator> StorageIterator(const Hash& root, const Hash& account,
                                                    const Hash& seek = {}) const;

  // As those of `state::FlatStates`, over the layers of the tree. A commit's layer goes on top of
  // the one it started from, and `Cap` keeps 128 below it.
  Result<std::unique_ptr<state::Reader>> Reader(const Hash& root) const override;
  Status ForEachSlot(const Hash& root, const Hash& owner,
                     const std::function<Status(const Hash&, ByteView)>& visit) const override;
  void AddCommit(const state::StateUpdate& update) override;

  /// Recomputes all storage roots and the state root from the flat data, and compares them.
  Status Verify(const Hash& root) const;

  /// Zero for an empty tree.
  Hash DiskRoot() const;
  TreeSize Size() const;

  /// Empties the disk layer's cache.
  void Release();

 private:
  Result<std::shared_ptr<const DiskLayer>> Disk() const;
  Result<std::shared_ptr<const Layer>> FindConstructed(const Hash& root) const;

  std::shared_ptr<Layer> Find(const Hash& root) const ABSL_SHARED_LOCKS_REQUIRED(mutex_);

  /// Each after the one that it rests on. A root may recur, so some are not in `diffs_`.
  std::vector<std::shared_ptr<DiffLayer>> AllDiffLayers() const ABSL_SHARED_LOCKS_REQUIRED(mutex_);

  /// Merges `highest` with all under it, and gives the result.
  std::shared_ptr<DiffLayer> Flatten(const std::shared_ptr<DiffLayer>& highest)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void Flush(const std::shared_ptr<DiffLayer>& bottom) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void SweepStale() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void Clear() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  const Config config_;
  const std::shared_ptr<storage::KeyValueStore> store_;
  const trie::NodeDatabase& tries_;
  Clock& clock_;

  mutable SharedMutex mutex_;
  std::shared_ptr<DiskLayer> disk_ ABSL_GUARDED_BY(mutex_);
  absl::flat_hash_map<Hash, std::shared_ptr<DiffLayer>> diffs_
      ABSL_GUARDED_BY(mutex_);  ///< None rests on a stale layer.
  std::function<void()> on_flatten_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::snapshot
