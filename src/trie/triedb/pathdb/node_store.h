#pragma once

#include "base/lru.h"
#include "storage/database.h"
#include "trie/triedb/pathdb/nodes.h"

namespace cv::pathdb {

/// The persisted nodes: a key-value store behind a cache of clean nodes. Threads may read at the
/// same time, but not during a write.
class NodeStore {
 public:
  /// In verkle mode it keeps to the keys under `storage::VerklePrefix`.
  NodeStore(std::shared_ptr<storage::Database> disk, int64_t cache_size, bool is_verkle);

  storage::Database& Disk() const { return *disk_; }
  bool IsVerkle() const { return is_verkle_; }

  /// The root and the id of the persisted state.
  Hash Root() const;
  uint64_t StateID() const;

  /// The blob is empty if there is no such node.
  FoundNode Read(const Hash& owner, ByteView path, size_t depth) const;

  /// Makes the persisted state the one with the given id, in one batch. Gives the batch's size.
  Result<size_t> Write(const Nodes& nodes, uint64_t id);

  void ResetCache();

 private:
  void Queue(storage::Batch& batch, const Hash& owner, ByteView path, const trie::Node& node);

  std::shared_ptr<storage::Database> disk_;
  bool is_verkle_;
  mutable std::optional<lru::SizeConstrainedCache<std::string, trie::Blob>> cleans_;
};

}  // namespace cv::pathdb
