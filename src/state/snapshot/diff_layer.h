#pragma once

#include "state/snapshot/bloom.h"
#include "state/snapshot/disk_layer.h"

namespace cv::snapshot {

/// The changes of a state transition, in memory, on top of the state before it. Any thread may
/// read a layer; its tree changes one at a time.
class DiffLayer final : public Layer, public std::enable_shared_from_this<DiffLayer> {
 public:
  /// Rests on `below` or, if that is null, directly on `origin`.
  static std::shared_ptr<DiffLayer> New(const Hash& root, Diff diff,
                                        std::shared_ptr<DiskLayer> origin,
                                        std::shared_ptr<DiffLayer> below);

  Result<Bytes> Read(const Key& key) const override;
  std::shared_ptr<const Layer> Parent() const override;
  bool Stale() const override { return stale_; }
  Result<Iteration> Iterate(const std::optional<Hash>& owner, const Hash& seek) const override;
  Status Journal(rlp::EncoderBuffer& out) override;

  /// An estimate, in bytes.
  uint64_t Memory() const { return memory_; }

  // The rest is for the tree, while it holds its lock.

  const Diff& Changes() const { return diff_; }
  const std::shared_ptr<DiskLayer>& Origin() const { return origin_; }
  const std::shared_ptr<DiffLayer>& Below() const { return below_; }

  /// Whether this layer or one under it is stale.
  bool RestsOnStale() const;
  void MarkStale() { stale_ = true; }

  /// Merges this layer and the diff layers under it into one, on which `children` then rest. The
  /// lowest hands over its changes and turns stale. A lone layer is its own result.
  std::shared_ptr<DiffLayer> Flatten(std::span<const std::shared_ptr<DiffLayer>> children);

  /// Moves the layer onto another stack of the same state, and builds its filter for that one.
  void Rebloom(std::shared_ptr<DiskLayer> origin, std::shared_ptr<DiffLayer> below);

 private:
  class Iterator;
  using HashList = std::shared_ptr<const std::vector<Hash>>;

  DiffLayer(const Hash& root, Diff diff, std::shared_ptr<snapshot::Backend> backend)
      : Layer(root), backend_(std::move(backend)), diff_(std::move(diff)) {}

  // These need the diff layers' mutex held.

  /// Nothing if no diff layer knows the key.
  Result<std::optional<Bytes>> Search(const Key& key) const;

  /// Sorted, and made on first use.
  HashList AccountList() const;
  HashList StorageList(const Hash& account) const;

  const std::shared_ptr<snapshot::Backend> backend_;
  std::atomic<bool> stale_ = false;
  mutable std::atomic<uint64_t> memory_ = 0;

  // Guarded by the diff layers' mutex.
  Diff diff_;
  std::shared_ptr<DiskLayer> origin_;
  std::shared_ptr<DiffLayer> below_;
  Bloom diffed_;  ///< Of this layer and all below it, so that a miss goes straight to the disk.

  mutable Mutex lists_mutex_;
  mutable HashList account_list_ ABSL_GUARDED_BY(lists_mutex_);
  mutable absl::flat_hash_map<Hash, HashList> storage_lists_ ABSL_GUARDED_BY(lists_mutex_);
};

}  // namespace cv::snapshot
