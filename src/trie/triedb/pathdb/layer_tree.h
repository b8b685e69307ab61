#pragma once

#include "base/mutex.h"
#include "trie/triedb/pathdb/disk_layer.h"

namespace cv::pathdb {

/// The live layers by their roots. Competing states may share a parent. A zero root stands for the
/// empty one. Any thread may read; only one at a time may change the tree.
class LayerTree {
 public:
  explicit LayerTree(const std::shared_ptr<Layer>& head) {
    const WriteLock lock(*this);
    Hold(head);
  }

  /// Null if there is no such layer.
  std::shared_ptr<Layer> Get(const Hash& root) const;

  /// As `Get`, with an error in place of null.
  Result<std::shared_ptr<Layer>> Require(const Hash& root) const;

  /// The newest disk layer.
  std::shared_ptr<const DiskLayer> Bottom() const;

  void ForEach(const std::function<void(const Layer&)>& visit) const;

  /// Reads through a layer that is or was in this tree.
  Result<FoundNode> Node(const Layer& layer, const Hash& owner, ByteView path) const;

  /// Replaces any layer of the same root.
  Status Add(const Hash& root, const Hash& parent_root, uint64_t block, Nodes nodes,
             std::shared_ptr<const trie::StateSet> states);

  /// Flattens the chain from `root` into the disk layer until at most `layers` diff layers are
  /// left, and drops the branches that this cuts off. With zero, it also writes the buffer and
  /// drops every other layer. After a failure, what was flattened stays so.
  Status Cap(const Hash& root, size_t layers);

  /// Drops all layers for `bottom`, and leaves the old disk layer stale.
  void Reset(const std::shared_ptr<DiskLayer>& bottom);

  // As those of `DiskLayer`, for the bottom one. `Revert` drops all diff layers.
  void MarkStale();
  Status Revert(const Hash& parent_root, const Nodes& nodes);
  Status SetBufferSize(int64_t size);

 private:
  /// Takes the lock after the turnstile, which keeps a stream of readers from starving the writer.
  class ABSL_SCOPED_LOCKABLE ReadLock {
   public:
    explicit ReadLock(const LayerTree& tree) ABSL_SHARED_LOCK_FUNCTION(tree.mutex_);
    ~ReadLock() ABSL_UNLOCK_FUNCTION() { mutex_.unlock_shared(); }

   private:
    SharedMutex& mutex_;
  };

  /// As `ReadLock`, alone.
  class ABSL_SCOPED_LOCKABLE WriteLock {
   public:
    explicit WriteLock(LayerTree& tree) ABSL_EXCLUSIVE_LOCK_FUNCTION(tree.mutex_);
    ~WriteLock() ABSL_UNLOCK_FUNCTION() { mutex_.unlock(); }

   private:
    SharedMutex& mutex_;
  };

  void Hold(const std::shared_ptr<Layer>& head) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  Status Flatten(std::span<const std::shared_ptr<DiffLayer>> chain, size_t count, bool force)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void DropCutOffLayers() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  /// Held only while a lock of `mutex_` is taken, so that readers and writers take it in the order
  /// they came. It guards no member.
  mutable Mutex turnstile_ ABSL_ACQUIRED_BEFORE(mutex_);
  mutable SharedMutex mutex_;
  absl::flat_hash_map<Hash, std::shared_ptr<Layer>> layers_ ABSL_GUARDED_BY(mutex_);
  std::shared_ptr<DiskLayer> bottom_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::pathdb
