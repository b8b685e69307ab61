/*
 * Merges successive transitions into one set of nodes in which the newest node of a path wins,
 * while it keeps a running byte size and a count of transitions. `Commit` adds a transition,
 * `Revert` puts older nodes back over the newer ones, and `Flush` hands the set to the store and
 * starts again empty. The count links the buffer to the store: the persisted id plus the count
 * must give the id being flushed.
 */
#include "trie/triedb/pathdb/node_buffer.h"

#include "base/keccak.h"
#include "base/log/logger.h"
#include "base/storage_size.h"
#include "storage/trie_records.h"
#include "trie/triedb/pathdb/errors.h"
#include "trie/triedb/pathdb/meters.h"

namespace cv::pathdb {

void NodeBuffer::Commit(const pathdb::Nodes& nodes) {
  int64_t overwritten = 0;
  int64_t overwritten_size = 0;
  for (const auto& [owner, subset] : nodes) {
    trie::NodesByPath& buffered = nodes_[owner];
    for (const auto& [path, node] : subset) {
      const auto [entry, is_new] = buffered.try_emplace(path, node);
      if (!is_new) {
        ++overwritten;
        // The path is taken off too, as `DataSize` counts it again for the new node. With a path
        // of 3 bytes and a blob that goes from 100 to 120, 123 is added and 103 taken off, so the
        // size grows by 20.
        overwritten_size += std::ssize(path) + std::ssize(entry->second.Blob);
        entry->second = node;
      }
    }
  }

  UpdateSize(static_cast<int64_t>(DataSize(nodes)) - overwritten_size);
  ++layers_;
  meters.GCNodes->Mark(overwritten);
  meters.GCBytes->Mark(overwritten_size);
}

Status NodeBuffer::Revert(const storage::KeyValueReader& disk, const pathdb::Nodes& nodes) {
  if (layers_ == 0) {
    return ErrStateUnrecoverable;
  }
  // Without its only transition the buffer stands for the persisted state itself, so `nodes` is
  // not needed.
  if (--layers_ == 0) {
    Reset();
    return {};
  }

  int64_t change = 0;
  for (const auto& [owner, subset] : nodes) {
    const auto buffered = nodes_.find(owner);
    if (buffered == nodes_.end()) {
      Panic(fmt::format("non-existent subset ({:x})", owner));
    }

    for (const auto& [path, node] : subset) {
      if (const auto entry = buffered->second.find(path); entry != buffered->second.end()) {
        change += std::ssize(node.Blob) - std::ssize(entry->second.Blob);
        // The entry is overwritten and not erased, because the store may hold a still older node
        // that it must go on hiding.
        entry->second = node;
      } else if (!Equal(storage::ReadPathTrieNode(disk, owner, AsBytes(path)), node.Blob)) {
        // A replay may also yield nodes that the transition never changed, but only as stored.
        Panic(fmt::format("non-existent node ({:x} [{}]) blob: {}", owner,
                          fmt::join(AsBytes(path), " "), Keccak256(node.Blob)));
      }
    }
  }
  UpdateSize(change);
  return {};
}

void NodeBuffer::UpdateSize(int64_t change) {
  // The size stops at zero: 50 with a change of -80 gives 0, where unsigned arithmetic would wrap
  // round.
  if (change < 0 && std::cmp_less(size_, -change)) {
    log::Error("Invalid pathdb buffer size", "prev", StorageSize(size_), "delta",
               StorageSize(change));
    size_ = 0;
  } else {
    size_ += change;
  }
}

Status NodeBuffer::Flush(NodeStore& store, uint64_t id, bool force) {
  // A size equal to the limit still stays in memory. The comparison is by value, so a negative
  // limit does not turn into a huge unsigned one.
  if (std::cmp_less_equal(size_, limit_) && !force) {
    return {};
  }
  // With 100 persisted and 5 layers held, only id 105 passes.
  if (const uint64_t persisted = store.StateID(); persisted + layers_ != id) {
    return Errorf(
        "buffer layers ({}) cannot be applied on top of persisted state id ({}) to reach "
        "requested state id ({})",
        layers_, persisted, id);
  }

  const TimePoint start = Clock::System().Now();
  // An error returns from here, ahead of the reset, which is what keeps the nodes.
  const size_t written = CV_TRY(store.Write(nodes_, id));
  const Duration elapsed = Clock::System().Now() - start;

  meters.CommitBytes->Mark(static_cast<int64_t>(written));
  meters.CommitNodes->Mark(static_cast<int64_t>(CountNodes(nodes_)));
  meters.CommitTime->Update(elapsed);
  log::Debug("Persisted pathdb nodes", "nodes", nodes_.size(), "bytes", StorageSize(written),
             "elapsed", PrettyDuration{elapsed});
  Reset();
  return {};
}

}  // namespace cv::pathdb
