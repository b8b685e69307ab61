/*
 * Holds new trie nodes in memory under their hashes and moves them to the store when asked.
 * `Update` inserts nodes and links storage tries to the account nodes that name them; from there
 * nodes leave by `Dereference`, which drops them, or by `Cap` and `Commit`, which write them
 * first. Lookups try the clean cache, then the dirty nodes, then the store. `mutex_` guards the
 * dirty nodes and the running totals, but not the clean cache. The private helpers that change
 * dirty nodes expect the caller to hold it for writing.
 */
#include "trie/triedb/hashdb/database.h"

#include "base/log/logger.h"
#include "base/metrics/registry.h"
#include "chain/hashes.h"
#include "chain/state_account.h"
#include "codec/rlp/decode.h"

namespace cv::hashdb {
namespace {

template <class Instrument = metrics::Meter>
std::shared_ptr<Instrument> NewMetric(std::string_view group, std::string_view name) {
  return metrics::NewRegistered<Instrument>(fmt::format("hashdb/memcache/{}/{}", group, name));
}

struct CacheMetrics {
  // Must stay the first member: the initializers below read it, and members are initialized in the
  // order of their declaration.
  std::string_view Group;
  std::shared_ptr<metrics::Meter> Hit = NewMetric(Group, "hit");
  std::shared_ptr<metrics::Meter> Miss = NewMetric(Group, "miss");
  std::shared_ptr<metrics::Meter> Read = NewMetric(Group, "read");
  std::shared_ptr<metrics::Meter> Write = NewMetric(Group, "write");

  trie::Blob Served(trie::Blob blob) const {
    Hit->Mark(1);
    Read->Mark(std::ssize(blob));
    return blob;
  }
};

struct RemovalMetrics {
  std::string_view Group;
  std::shared_ptr<metrics::ResettingTimer> Time = NewMetric<metrics::ResettingTimer>(Group, "time");
  std::shared_ptr<metrics::Meter> Nodes = NewMetric(Group, "nodes");
  std::shared_ptr<metrics::Meter> Bytes = NewMetric(Group, "bytes");
};

const CacheMetrics clean_metrics{"clean"};
const CacheMetrics dirty_metrics{"dirty"};
const RemovalMetrics flush_metrics{"flush"};
const RemovalMetrics gc_metrics{"gc"};
const RemovalMetrics commit_metrics{"commit"};

/// Measures what leaves the dirty nodes during its life.
class Removal {
 public:
  // Create it under the lock that guards `dirties`, before anything is removed, because the counts
  // at this moment are the baseline for `Finish`.
  explicit Removal(const DirtyNodes& dirties) : dirties_(dirties) {}

  Removed Finish(const RemovalMetrics& metrics) const {
    // The differences are unsigned, so the dirty nodes must not grow in between. With 10 nodes at
    // the start and 7 left, 3 were removed.
    const Removed removed{count_ - dirties_.Nodes().size(), size_ - dirties_.DataSize(),
                          Clock::System().Now() - start_};
    metrics.Time->Update(removed.Time);
    metrics.Nodes->Mark(static_cast<int64_t>(removed.Nodes));
    metrics.Bytes->Mark(static_cast<int64_t>(removed.Size));
    return removed;
  }

  /// Logs `removed`, the running `total` of the kind `name`, and what is left.
  void Log(log::Level level, std::string_view message, const Removed& removed,
           const std::string& name, const Removed& total) const {
    // The name becomes a prefix of the keys: "gc" gives "gcnodes", "gcsize" and "gctime".
    log::Root().Log(level, message,  //
                    "nodes", removed.Nodes, "size", StorageSize(removed.Size), "time", removed.Time,
                    name + "nodes", total.Nodes, name + "size", StorageSize(total.Size),
                    name + "time", total.Time,  //
                    "livenodes", dirties_.Nodes().size(), "livesize",
                    StorageSize(dirties_.DataSize()));
  }

 private:
  const DirtyNodes& dirties_;
  size_t count_ = dirties_.Nodes().size();
  size_t size_ = dirties_.DataSize();
  TimePoint start_ = Clock::System().Now();
};

Status Logged(std::string_view failure, Status status) {
  if (!status) {
    log::Error(failure, "err", status.error());
  }
  return status;
}

/// Writes the oldest nodes until the rest fit into `limit`, and tells how many those were.
Result<size_t> WriteOldest(const DirtyNodes& dirties, StorageSize limit, storage::Batch& batch) {
  // Removes nothing itself, so the size is only tracked in a local variable. If it starts at 120
  // with nodes of 40 each and a limit of 50, two nodes are written (120, then 80, are above the
  // limit) and the loop stops at 40. The caller must then remove that many nodes from the front,
  // under the same lock.
  constexpr std::string_view kFailure = "Failed to write flush list to disk";

  size_t written = 0;
  size_t size = dirties.MemorySize();
  for (const CachedNode& node : dirties.Nodes()) {
    if (StorageSize(size) <= limit) {
      break;
    }
    storage::WriteLegacyTrieNode(batch, node.Hash, node.Blob);
    if (batch.ValueSize() >= storage::kIdealBatchSize) {
      CV_TRY(Logged(kFailure, batch.Write()));
      batch.Reset();
    }
    size -= node.MemorySize();
    ++written;
  }
  // Writes what has gathered since the last full batch.
  CV_TRY(Logged(kFailure, batch.Write()));
  return written;
}

}  // namespace

Removed& Removed::operator+=(const Removed& more) {
  Nodes += more.Nodes;
  Size += more.Size;
  Time += more.Time;
  return *this;
}

class Database::HashReader final : public trie::NodeReader {
 public:
  explicit HashReader(const Database& db) : db_(db) {}

  // The owner and the path are ignored, since the hash alone is the key.
  Result<trie::Blob> Node(const Hash&, ByteView, const Hash& hash) const override {
    return db_.Node(hash);
  }

 private:
  const Database& db_;
};

Database::Database(std::shared_ptr<storage::KeyValueStore> disk, const Config& config)
    : disk_(std::move(disk)) {
  if (config.CleanCacheSize > 0) {
    cleans_.emplace(config.CleanCacheSize);
  }
}

Result<std::shared_ptr<const trie::NodeReader>> Database::Reader(const Hash& state_root) const {
  // The root node stands for the whole state: if it is found, the state counts as available, and
  // its other nodes are not checked. A zero root is refused, as `Node` finds nothing for it.
  if (Node(state_root).empty()) {
    return Errorf("state {:#x} is not available, not found", state_root);
  }
  // The reader keeps a plain reference, so this database must outlive it.
  return std::make_shared<HashReader>(*this);
}

trie::Blob Database::Node(const Hash& hash) const {
  if (hash.IsZero()) {
    return {};
  }
  if (const auto clean = cleans_ ? cleans_->Get(hash) : std::nullopt) {
    return clean_metrics.Served(*clean);
  }
  // The lock lasts to the end of this statement, so the node cannot be removed while it is read,
  // and the slower read of the store below runs without it. That is sound because nodes are
  // written before they leave memory: one that was just flushed is found in the store.
  if (const ReaderLock lock(mutex_); const CachedNode* dirty = dirties_.Find(hash)) {
    return dirty_metrics.Served(dirty->Blob);
  }
  dirty_metrics.Miss->Mark(1);

  trie::Blob blob(storage::ReadLegacyTrieNode(*disk_, hash));
  // A hash that is found nowhere is not cached, and counts as a miss of the dirty nodes only.
  if (cleans_ && !blob.empty()) {
    clean_metrics.Miss->Mark(1);
    AddClean(hash, blob);
  }
  return blob;
}

void Database::AddClean(const Hash& hash, const trie::Blob& blob) const {
  if (cleans_) {
    cleans_->Add(hash, blob);
    clean_metrics.Write->Mark(std::ssize(blob));
  }
}

bool Database::Initialized(const Hash& genesis_root) const {
  // Looks at the store alone, so a genesis state that is still in memory does not count.
  return storage::HasLegacyTrieNode(*disk_, genesis_root);
}

triedb::BackendSize Database::Size() const {
  const ReaderLock lock(mutex_);
  return {.Nodes = StorageSize(dirties_.MemorySize())};
}

Status Database::Update(const Hash&, const Hash& parent, uint64_t, const trie::MergedNodeSet& nodes,
                        const std::shared_ptr<const trie::StateSet>&) {
  // This comes before the writer lock, because `Node` takes `mutex_` itself. The empty root has no
  // parent node to look for. A missing parent is logged and does not stop the update.
  if (parent != chain::EmptyRootHash && Node(parent).empty()) {
    log::Error("parent state is not present");
  }

  // Storage tries go first, so that they are held when the accounts refer to them.
  const WriterLock lock(mutex_);
  for (const auto& [owner, set] : nodes.Sets) {
    if (!owner.IsZero()) {
      Insert(set);
    }
  }

  const auto accounts = nodes.Sets.find(Hash());
  if (accounts == nodes.Sets.end()) {
    return {};
  }
  Insert(accounts->second);
  return LinkStorage(accounts->second);
}

void Database::Insert(const trie::NodeSet& nodes) {
  nodes.ForEachWithOrder([&](ByteView, const trie::Node& node)
                             ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
                               // Deletions are skipped, because a node under its hash may still
                               // belong to another state. Reference counts decide when it goes.
                               if (!node.IsDeleted() && dirties_.Insert(node.Hash, node.Blob)) {
                                 dirty_metrics.Write->Mark(std::ssize(node.Blob));
                               }
                             });
}

Status Database::LinkStorage(const trie::NodeSet& accounts) {
  for (const trie::Leaf& leaf : accounts.Leaves()) {
    const auto account = CV_TRY(rlp::DecodeBytes<chain::StateAccount>(leaf.Blob));
    // An account without storage has no trie to hold. Otherwise the node that contains the leaf
    // becomes the parent, so the storage trie stays as long as that node does.
    if (account.Root != chain::EmptyRootHash) {
      CV_TRY(dirties_.Reference(account.Root, leaf.Parent));
    }
  }
  return {};
}

Status Database::Reference(const Hash& child, const Hash& parent) {
  const WriterLock lock(mutex_);
  return dirties_.Reference(child, parent);
}

void Database::Dereference(const Hash& root) {
  // Zero is what `Reference` takes as the parent of a root that is held from outside, not a node
  // that could be released.
  if (root.IsZero()) {
    log::Error("Attempted to dereference the trie cache meta root");
    return;
  }

  const WriterLock lock(mutex_);
  const Removal removal(dirties_);
  dirties_.Dereference(root);

  const Removed removed = removal.Finish(gc_metrics);
  collected_ += removed;
  removal.Log(log::LevelDebug, "Dereferenced trie from memory database", removed, "gc", collected_);
}

Status Database::Cap(StorageSize limit) {
  const WriterLock lock(mutex_);
  const Removal removal(dirties_);
  const size_t written = CV_TRY(WriteOldest(dirties_, limit, *disk_->NewBatch()));
  // All writes have succeeded by now; a failure returns above with every node still in memory. The
  // lock has been held throughout, so the nodes at the front are exactly those written, and each
  // removal brings up the next.
  for (size_t i = 0; i < written; ++i) {
    dirties_.Remove(dirties_.Nodes().front());
  }

  const Removed removed = removal.Finish(flush_metrics);
  flushed_ += removed;
  removal.Log(log::LevelDebug, "Persisted nodes from memory database", removed, "flush", flushed_);
  return {};
}

Status Database::Commit(const Hash& root, bool report) {
  const WriterLock lock(mutex_);
  const Removal removal(dirties_);
  const auto batch = disk_->NewBatch();
  std::vector<Hash> queued;
  CV_TRY(Logged("Failed to commit trie from trie database", CommitNode(root, *batch, queued)));
  // `CommitNode` flushes only full batches, so the remainder, which includes the root unless it
  // filled one, is written here.
  CV_TRY(Logged("Failed to write trie to disk", Flush(*batch, queued)));

  // Adds this commit to what `Cap` moved before, and logs the sum: 30 nodes by `Cap` and 12 now
  // are reported as 42. Both totals then start again from zero.
  flushed_ += removal.Finish(commit_metrics);
  removal.Log(report ? log::LevelInfo : log::LevelDebug, "Persisted trie from memory database",
              flushed_, "gc", collected_);
  flushed_ = collected_ = {};
  return {};
}

Status Database::CommitNode(const Hash& hash, storage::Batch& batch, std::vector<Hash>& queued) {
  const CachedNode* node = dirties_.Find(hash);
  // A node that is not in memory ends the descent, so its children are not visited either.
  if (node == nullptr) {
    return {};
  }

  // A node with two parents may be queued already, and then leaves memory with the next flush.
  const trie::Blob blob = node->Blob;
  for (const Hash& child : node->Children()) {
    CV_TRY(CommitNode(child, batch, queued));
  }
  // Children are put into the batch before their parent, so the root comes last. If a later batch
  // fails, the store lacks the root rather than holding one with missing descendants.
  storage::WriteLegacyTrieNode(batch, hash, blob);
  queued.push_back(hash);
  return batch.ValueSize() >= storage::kIdealBatchSize ? Flush(batch, queued) : Status();
}

Status Database::Flush(storage::Batch& batch, std::vector<Hash>& queued) {
  // On failure nothing is removed and `queued` stays as it is. Removing before the write would
  // leave a moment when readers find a node neither in memory nor in the store.
  CV_TRY(batch.Write());
  batch.Reset();

  for (const Hash& hash : std::exchange(queued, {})) {
    // A hash that was queued twice is no longer found the second time, and is passed over. The
    // blob goes to the cache first, since `Remove` ends the life of the node.
    if (const CachedNode* node = dirties_.Find(hash)) {
      AddClean(hash, node->Blob);
      dirties_.Remove(*node);
    }
  }
  return {};
}

Status Database::Close() {
  // Only cached copies are dropped here, so a state that must survive has to be committed before.
  if (cleans_) {
    cleans_->Purge();
  }
  return {};
}

}  // namespace cv::hashdb
