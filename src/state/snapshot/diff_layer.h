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

  // The rest is for the tree, while it holds its lock. It holds that lock for every change of a
  // layer as well, so these read without the diff layers' mutex, which the analysis can't tell.

  const Diff& Changes() const ABSL_NO_THREAD_SAFETY_ANALYSIS { return diff_; }
  const std::shared_ptr<DiskLayer>& Origin() const ABSL_NO_THREAD_SAFETY_ANALYSIS {
    return origin_;
  }
  const std::shared_ptr<DiffLayer>& Below() const ABSL_NO_THREAD_SAFETY_ANALYSIS { return below_; }

  /// Whether this layer or one under it is stale.
  bool RestsOnStale() const;
  void MarkStale() { stale_ = true; }

  /// Merges this layer and the diff layers under it into one, on which `children` then rest. The
  /// lowest hands over its changes and turns stale. A lone layer is its own result. It changes
  /// layers that the analysis can't tie to this one's mutex, and one that no other thread sees yet.
  std::shared_ptr<DiffLayer> Flatten(std::span<const std::shared_ptr<DiffLayer>> children)
      ABSL_NO_THREAD_SAFETY_ANALYSIS;

  /// Moves the layer onto another stack of the same state, and builds its filter for that one.
  void Rebloom(std::shared_ptr<DiskLayer> origin, std::shared_ptr<DiffLayer> below);

 private:
  class Iterator;
  using HashList = std::shared_ptr<const std::vector<Hash>>;

  DiffLayer(const Hash& root, Diff diff, std::shared_ptr<snapshot::Backend> backend)
      : Layer(root), backend_(std::move(backend)), diff_(std::move(diff)) {}

  /// For the tree, like `Changes`.
  const Bloom& Filter() const ABSL_NO_THREAD_SAFETY_ANALYSIS { return diffed_; }

  /// Nothing if no diff layer knows the key.
  Result<std::optional<Bytes>> Search(const Key& key) const
      ABSL_SHARED_LOCKS_REQUIRED(backend_->DiffMutex);

  /// Sorted, and made on first use.
  HashList AccountList() const ABSL_SHARED_LOCKS_REQUIRED(backend_->DiffMutex);
  HashList StorageList(const Hash& account) const ABSL_SHARED_LOCKS_REQUIRED(backend_->DiffMutex);

  /// Every layer of a stack shares one backend, so the diff layers' mutex held for this layer is
  /// held for `other` too. The analysis can't see that; this tells it.
  static void SharesMutex([[maybe_unused]] const DiffLayer& other)
      ABSL_ASSERT_SHARED_LOCK(other.backend_->DiffMutex) {}

  const std::shared_ptr<snapshot::Backend> backend_;  ///< Set at construction.
  std::atomic<bool> stale_ = false;
  mutable std::atomic<uint64_t> memory_ = 0;

  Diff diff_ ABSL_GUARDED_BY(backend_->DiffMutex);
  std::shared_ptr<DiskLayer> origin_ ABSL_GUARDED_BY(backend_->DiffMutex);
  std::shared_ptr<DiffLayer> below_ ABSL_GUARDED_BY(backend_->DiffMutex);
  /// Of this layer and all below it, so that a miss goes straight to the disk.
  Bloom diffed_ ABSL_GUARDED_BY(backend_->DiffMutex);

  /// Taken inside the diff layers' mutex, never around it.
  mutable Mutex lists_mutex_ ABSL_ACQUIRED_AFTER(backend_->DiffMutex);
  mutable HashList account_list_ ABSL_GUARDED_BY(lists_mutex_);
  mutable absl::flat_hash_map<Hash, HashList> storage_lists_ ABSL_GUARDED_BY(lists_mutex_);
};

}  // namespace cv::snapshot
