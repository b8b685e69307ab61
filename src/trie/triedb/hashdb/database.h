#pragma once

#include "base/duration.h"
#include "base/lru.h"
#include "base/mutex.h"
#include "storage/key_value.h"
#include "storage/trie_records.h"
#include "trie/triedb/backend.h"
#include "trie/triedb/hashdb/config.h"
#include "trie/triedb/hashdb/dirty_nodes.h"

/// The trie database that keys every node by its hash.
namespace cv::hashdb {

/// Nodes that an operation took out of memory, and the time that it needed.
struct Removed {
  size_t Nodes = 0;
  size_t Size = 0;
  Duration Time{};

  Removed& operator+=(const Removed& more);
};

/// Keeps new nodes in memory, with reference counts, until they are written or no longer needed.
class Database final : public triedb::Backend {
 public:
  explicit Database(std::shared_ptr<storage::KeyValueStore> disk, const Config& config = {});

  /// The reader serves any node, whichever state it belongs to.
  Result<std::shared_ptr<const trie::NodeReader>> Reader(const Hash& state_root) const override;

  std::string_view Scheme() const override { return storage::HashScheme; }
  bool Initialized(const Hash& genesis_root) const override;
  triedb::BackendSize Size() const override;

  /// The leaves of the account trie keep the storage tries that they name in memory.
  Status Update(const Hash& root, const Hash& parent, uint64_t block,
                const trie::MergedNodeSet& nodes,
                const std::shared_ptr<const trie::StateSet>& states) override;

  /// Nodes leave memory once they are written, children first.
  Status Commit(const Hash& root, bool report) override;

  /// Empties the clean cache. Nodes in memory are neither written nor dropped.
  Status Close() override;

  /// Keeps `child` in memory for as long as `parent`, or with a zero parent until `Dereference`.
  Status Reference(const Hash& child, const Hash& parent);

  /// Takes back one reference, and drops the nodes that nothing refers to any more.
  void Dereference(const Hash& root);

  /// Moves the oldest nodes to the store until the rest take up no more than `limit`.
  Status Cap(StorageSize limit);

 private:
  class HashReader;

  /// Empty if the node is nowhere.
  trie::Blob Node(const Hash& hash) const;

  void Insert(const trie::NodeSet& nodes) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  Status LinkStorage(const trie::NodeSet& accounts) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void AddClean(const Hash& hash, const trie::Blob& blob) const;

  /// Queues a node after its children, and flushes whenever the batch is full.
  Status CommitNode(const Hash& hash, storage::Batch& batch, std::vector<Hash>& queued)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  /// Writes the batch, and moves the nodes that were in it to the clean cache.
  Status Flush(storage::Batch& batch, std::vector<Hash>& queued)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  std::shared_ptr<storage::KeyValueStore> disk_;
  mutable std::optional<lru::SizeConstrainedCache<Hash, trie::Blob>> cleans_;

  mutable SharedMutex mutex_;
  DirtyNodes dirties_ ABSL_GUARDED_BY(mutex_);
  Removed collected_ ABSL_GUARDED_BY(mutex_);  ///< By `Dereference`, since the last commit.
  Removed flushed_ ABSL_GUARDED_BY(mutex_);    ///< By `Cap`, since the last commit.
};

}  // namespace cv::hashdb
