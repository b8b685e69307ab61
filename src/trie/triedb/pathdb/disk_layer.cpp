/*
 * Serves the lowest state from a buffer of flattened transitions and the store beneath it.
 * Commit() and Revert() build a successor and move the buffer into it; a layer without a buffer is
 * a stale one. Settle() then writes the buffer if needed and prunes old histories.
 */
#include "trie/triedb/pathdb/disk_layer.h"

#include "base/log/logger.h"
#include "storage/state_records.h"
#include "trie/triedb/pathdb/errors.h"
#include "trie/triedb/pathdb/history_store.h"
#include "trie/triedb/pathdb/meters.h"

namespace cv::pathdb {

Status DiskLayer::CheckLive() const { return IsStale() ? ErrSnapshotStale : Status(); }

NodeBuffer DiskLayer::TakeBuffer() {
  if (IsStale()) {
    Panic("triedb disk layer is stale");
  }
  NodeBuffer buffer = *std::move(buffer_);
  // Moving the value out leaves the optional engaged; the reset is what makes IsStale() true.
  buffer_.reset();
  return buffer;
}

Result<const NodeBuffer*> DiskLayer::Buffer() const {
  CV_TRY(CheckLive());
  return &*buffer_;
}

triedb::BackendSize DiskLayer::Size() const {
  return {.Nodes = StorageSize(IsStale() ? 0 : buffer_->Size())};
}

std::optional<Result<FoundNode>> DiskLayer::Find(const Hash& owner, const std::string& path,
                                                 size_t depth) const {
  if (IsStale()) {
    return Result<FoundNode>(ErrSnapshotStale);
  }
  // Buffered nodes are newer than stored ones, so they have to win.
  if (auto buffered = FindDirty(buffer_->Nodes(), owner, path, Source::kDirty, depth)) {
    return buffered;
  }
  meters.DirtyMiss->Mark(1);
  return backing_.Store.Read(owner, AsBytes(path), depth);
}

Result<std::shared_ptr<DiskLayer>> DiskLayer::Commit(const DiffLayer& bottom) {
  CV_TRY(CheckLive());
  if (backing_.Histories) {
    // Comes before any other change: if it fails, this layer is still whole and in use.
    CV_TRY(WriteHistory(*backing_.Histories, bottom));
  }

  storage::Database& disk = backing_.Store.Disk();
  // The first state has no commit of its own to record its id, and a rollback to it looks that id
  // up.
  if (StateID() == 0) {
    storage::WriteStateID(disk, Root(), 0);
  }
  storage::WriteStateID(disk, bottom.Root(), bottom.StateID());

  buffer_->Commit(bottom.Nodes());
  return std::make_shared<DiskLayer>(bottom.Root(), bottom.StateID(), backing_, TakeBuffer());
}

Status DiskLayer::Settle(bool force) {
  CV_TRY(CheckLive());
  NodeStore& store = backing_.Store;
  const uint64_t limit = backing_.HistoryLimit;
  if (!backing_.Histories || limit == 0 ||
      StateID() - CV_TRY(backing_.Histories->Tail()) <= limit) {
    return buffer_->Flush(store, StateID(), force);
  }

  // After a crash the persisted state must still lie within the histories.
  const uint64_t oldest = StateID() - limit + 1;
  CV_TRY(buffer_->Flush(store, StateID(), force || store.StateID() < oldest));

  // The tail is the last id dropped: at id 100 with a limit of 10, `oldest` is 91, the tail
  // becomes 90, and 91 to 100 remain.
  const uint64_t pruned = CV_TRY(TruncateFromTail(store.Disk(), *backing_.Histories, oldest - 1));
  log::Debug("Pruned state history", "items", pruned, "tailid", oldest);
  return {};
}

Result<std::shared_ptr<DiskLayer>> DiskLayer::Revert(const Hash& parent_root, const Nodes& nodes) {
  CV_TRY(CheckLive());
  // Buffered transitions are undone in memory. With none left, the persisted state is itself the
  // one to undo, so the nodes go to the store under the preceding id.
  if (buffer_->Layers() > 0) {
    CV_TRY(buffer_->Revert(backing_.Store.Disk(), nodes));
  } else if (const Result<size_t> written = backing_.Store.Write(nodes, StateID() - 1); !written) {
    log::Crit("Failed to write states", "err", written);
  }
  return std::make_shared<DiskLayer>(parent_root, StateID() - 1, backing_, TakeBuffer());
}

Status DiskLayer::SetBufferSize(int64_t size) {
  CV_TRY(CheckLive());
  buffer_->SetLimit(size);
  return buffer_->Flush(backing_.Store, StateID(), /*force=*/false);
}

std::shared_ptr<DiskLayer> BaseOf(const std::shared_ptr<Layer>& head) {
  const std::shared_ptr<Layer>* layer = &head;
  while ((*layer)->Parent()) {
    layer = &(*layer)->Parent();
  }
  return std::static_pointer_cast<DiskLayer>(*layer);
}

}  // namespace cv::pathdb
