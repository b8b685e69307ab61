#pragma once

#include "base/mutex.h"
#include "storage/trie_records.h"
#include "trie/triedb/database.h"
#include "trie/triedb/pathdb/config.h"
#include "trie/triedb/pathdb/errors.h"
#include "trie/triedb/pathdb/layer_tree.h"

/// The trie database that keys every node by its owner and its path.
namespace cv::pathdb {

/// Persists one state, and keeps the recent ones in layers on top of it. If the store has an
/// ancient directory, a history of each flattened transition goes there, to roll back by.
class Database final : public triedb::Backend {
 public:
  /// How many diff layers `Update` leaves below a new state, that one included.
  static constexpr size_t kMaxDiffLayers = 128;

  /// Takes up the journal if it fits. Histories that cannot be opened, or be made to match the
  /// disk layer, end the process; a read-only database leaves them as they are.
  explicit Database(std::shared_ptr<storage::Database> disk, const Config& config = {},
                    bool is_verkle = false);

  /// Once the state has been flattened or dropped, reads fail with `ErrSnapshotStale`.
  Result<std::shared_ptr<const trie::NodeReader>> Reader(const Hash& state_root) const override;

  std::string_view Scheme() const override { return storage::PathScheme; }
  bool IsVerkle() const override { return backing_.Store.IsVerkle(); }
  bool Initialized(const Hash& genesis_root) const override;
  triedb::BackendSize Size() const override;

  /// Where histories are kept, `states` must not be null.
  Status Update(const Hash& root, const Hash& parent, uint64_t block,
                const trie::MergedNodeSet& nodes,
                const std::shared_ptr<const trie::StateSet>& states) override;

  /// Drops every other state.
  Status Commit(const Hash& root, bool report) override;

  /// Writes nothing: see `Commit` and `Journal`. Readers keep working.
  Status Close() override;

  /// Stores the layers up to `root` for the next opening, and leaves the database read-only.
  Status Journal(const Hash& root) override;

  /// Stops reads and changes, also after a restart, while someone else fills the store.
  Status Disable() override;

  /// Starts afresh from the persisted state, which must be `root`.
  Status Enable(const Hash& root) override;

  /// Whether the histories lead from the disk layer back to `root`.
  Result<bool> Recoverable(const Hash& root) const override;

  /// Rolls the disk layer back to `root`, and drops all later states. After a failure it stays at
  /// the last state that was reached.
  Status Recover(const Hash& root) override;

  /// Changes the limit of the node buffer, which may write it.
  Status SetBufferSize(int64_t size) override;

  // The queries of history_inspection.h; "not supported" if no histories are kept.
  Result<triedb::HistoryStats> AccountHistory(const Address& address, uint64_t start,
                                              uint64_t end) const override;
  Result<triedb::HistoryStats> StorageHistory(const Address& address, const Hash& slot,
                                              uint64_t start, uint64_t end) const override;
  Result<triedb::Range> HistoryRange() const override;

  /// For the queries of history_inspection.h; "not supported" if no histories are kept.
  Result<const storage::AncientReader*> Histories() const;

 private:
  storage::Database& Disk() const { return backing_.Store.Disk(); }
  void OpenHistories() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void DropExtraHistories();
  bool CanRecover(const Hash& root) const;
  Status ModifyAllowed() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  Status RevertBottom() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  Mutex mutex_;  ///< Admits one change at a time. Readers rely on the tree's lock.
  bool read_only_ ABSL_GUARDED_BY(mutex_);
  bool wait_sync_ ABSL_GUARDED_BY(mutex_) = false;
  int64_t buffer_size_ ABSL_GUARDED_BY(mutex_);
  Backing backing_;
  LayerTree tree_;
};

/// The trie database over a path-keyed backend that opens with `config`, verkle as `front` says.
triedb::Database NewTrieDatabase(std::shared_ptr<storage::Database> disk, const Config& config = {},
                                 const triedb::Config& front = {});

}  // namespace cv::pathdb
