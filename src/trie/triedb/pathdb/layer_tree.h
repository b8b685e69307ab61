#pragma once

#include <mutex>
#include <shared_mutex>

#include "trie/triedb/pathdb/disk_layer.h"

namespace cv::pathdb {

/// The live layers by their roots. Competing states may share a parent. A zero root stands for the
/// empty one. Any thread may read; only one at a time may change the tree.
class LayerTree {
 public:
  explicit LayerTree(const std::shared_ptr<Layer>& head) { Hold(head); }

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
  std::shared_lock<std::shared_mutex> LockToRead() const;
  std::unique_lock<std::shared_mutex> LockToWrite();

  // The caller holds the lock.
  void Hold(const std::shared_ptr<Layer>& head);
  Status Flatten(std::span<const std::shared_ptr<DiffLayer>> chain, size_t count, bool force);
  void DropCutOffLayers();

  mutable std::mutex turnstile_;  ///< Keeps a stream of readers from starving the writer.
  mutable std::shared_mutex mutex_;
  absl::flat_hash_map<Hash, std::shared_ptr<Layer>> layers_;
  std::shared_ptr<DiskLayer> bottom_;
};

}  // namespace cv::pathdb
