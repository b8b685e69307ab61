#pragma once

#include "trie/triedb/pathdb/diff_layer.h"
#include "trie/triedb/pathdb/node_buffer.h"

namespace cv::pathdb {

/// What all the disk layers of a database stand on.
struct Backing {
  NodeStore Store;
  uint64_t HistoryLimit = 0;                                   ///< Zero for none.
  std::unique_ptr<storage::ResettableAncientStore> Histories;  ///< Null if none are kept.
};

/// The bottom layer: the persisted state, and the buffered transitions on top of it. A layer that
/// has been replaced is stale for good, and answers with `ErrSnapshotStale`.
class DiskLayer final : public Layer {
 public:
  DiskLayer(const Hash& root, uint64_t id, Backing& backing, NodeBuffer buffer)
      : Layer(root, id, nullptr), backing_(backing), buffer_(std::move(buffer)) {}

  bool IsStale() const { return !buffer_; }
  void MarkStale() { (void)TakeBuffer(); }

  Result<const NodeBuffer*> Buffer() const;
  triedb::BackendSize Size() const override;

  /// Stores the history of `bottom`, a child of this layer, and gives the layer that replaces
  /// both. A failure changes nothing. `Settle` the new layer next.
  Result<std::shared_ptr<DiskLayer>> Commit(const DiffLayer& bottom);

  /// Writes the buffer if that is due or forced, and drops the histories beyond the limit.
  Status Settle(bool force);

  /// Gives the layer that replaces this one with its parent state, of which `nodes` are those that
  /// differ. The state id must not be zero.
  Result<std::shared_ptr<DiskLayer>> Revert(const Hash& parent_root, const Nodes& nodes);

  /// Writes the buffer if it exceeds the new limit.
  Status SetBufferSize(int64_t size);

 private:
  std::optional<Result<FoundNode>> Find(const Hash& owner, const std::string& path,
                                        size_t depth) const override;

  Status CheckLive() const;

  /// Leaves this layer stale.
  NodeBuffer TakeBuffer();

  Backing& backing_;
  std::optional<NodeBuffer> buffer_;  ///< Passes on to the layer that replaces this one.
};

/// The disk layer at the end of the chain from `head`. It may be stale.
std::shared_ptr<DiskLayer> BaseOf(const std::shared_ptr<Layer>& head);

}  // namespace cv::pathdb
