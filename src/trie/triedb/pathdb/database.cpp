/*
 * Runs a tree of diff layers over one disk layer, together with the histories that allow it to
 * roll back. Changes go one at a time under a mutex, while readers use the tree without it.
 * Update() adds a layer and caps the tree, Commit() flattens everything up to a root, and
 * Recover() walks the disk layer back one history at a time. Disable() and Enable() enclose a
 * period in which the store is filled from elsewhere, and Journal() and Close() end all further
 * changes.
 */
#include "trie/triedb/pathdb/database.h"

#include "base/clock.h"
#include "base/log/logger.h"
#include "chain/hashes.h"
#include "storage/freezer/state_freezer.h"
#include "storage/record_access.h"
#include "trie/triedb/pathdb/history_inspection.h"
#include "trie/triedb/pathdb/history_store.h"
#include "trie/triedb/pathdb/journal.h"
#include "trie/triedb/pathdb/reader.h"
#include "trie/triedb/pathdb/replay.h"

namespace cv::pathdb {
namespace {

using storage::OrExit;
using storage::StateSync;

// Just the upper bound is enforced: 300 MiB becomes 256 MiB, while anything smaller passes
// unchanged.
int64_t SanitizedBufferSize(int64_t size) {
  if (size > kMaxBufferSize) {
    log::Warn("Sanitizing invalid node buffer size", "provided", StorageSize(size), "updated",
              StorageSize(kMaxBufferSize));
  }
  return std::min(size, kMaxBufferSize);
}

// The total joins the layers in memory with those already merged into the buffer: a head with id
// 130 over a disk layer with id 120 that buffers 5 gives 15. A stale disk layer has no buffer to
// ask and adds zero. The head may be the disk layer itself, which has no block to log.
void LogJournalStart(const Layer& head, const DiskLayer& bottom) {
  const Result<const NodeBuffer*> buffer = bottom.Buffer();
  const uint64_t layers = head.StateID() - bottom.StateID() + (buffer ? (*buffer)->Layers() : 0);
  if (const auto* diff = dynamic_cast<const DiffLayer*>(&head)) {
    log::Info("Persisting dirty state to disk", "head", diff->Block(), "root", head.Root(),
              "layers", layers);
  } else {
    log::Info("Persisting dirty state to disk", "root", head.Root(), "layers", layers);
  }
}

}  // namespace

// Member order matters: `tree_` is loaded from `backing_` and `buffer_size_`, so both are declared
// before it. The histories open last, since trimming them needs the id of the loaded disk layer.
Database::Database(std::shared_ptr<storage::Database> disk, const Config& config, bool is_verkle)
    : read_only_(config.ReadOnly),
      buffer_size_(SanitizedBufferSize(config.DirtyCacheSize)),
      backing_{.Store = NodeStore(std::move(disk), config.CleanCacheSize, is_verkle),
               .HistoryLimit = config.StateHistory},
      tree_(LoadLayers(backing_, buffer_size_)) {
  {
    // Held for this block alone, because Disable() below takes the same mutex.
    const MutexLock lock(mutex_);
    OpenHistories();
  }
  // A sync that was cut short left its flag in the store, so the database starts disabled again. A
  // read-only one is passed over, as Disable() would refuse it and end the process.
  if (!read_only_ && storage::ReadSnapSyncStatusFlag(Disk()) == StateSync::kRunning) {
    OrExit(Disable(), "Failed to disable database");
  }
}

void Database::OpenHistories() {
  // Without such a directory `Histories` stays null, which turns off rollback and the history
  // queries.
  const Result<std::string> directory = Disk().AncientDatadir();
  if (!directory) {
    return;
  }
  backing_.Histories =
      OrExit(storage::NewStateFreezer(*directory, backing_.Store.IsVerkle(), read_only_),
             "Failed to open state history freezer");
  if (!read_only_) {
    DropExtraHistories();
  }
}

/// Histories are stored before their states are, so a crash leaves some beyond the disk layer.
void Database::DropExtraHistories() {
  storage::ResettableAncientStore& histories = *backing_.Histories;

  // With the disk layer at id 5, the histories above 5 go. At id zero no transition has been
  // flattened, so whatever is stored is surplus and the store is emptied.
  if (const uint64_t id = tree_.Bottom()->StateID(); id != 0) {
    const uint64_t dropped =
        OrExit(TruncateFromHead(Disk(), histories, id), "Failed to truncate extra state histories");
    if (dropped != 0) {
      log::Warn("Truncated extra state histories", "number", dropped);
    }
  } else if (OrExit(histories.Ancients(), "Failed to retrieve head of state history") != 0) {
    OrExit(histories.Reset(), "Failed to reset state histories");
    log::Info("Truncated extraneous state history");
  }
}

Result<std::shared_ptr<const trie::NodeReader>> Database::Reader(const Hash& state_root) const {
  // The shared pointer keeps the layer object alive after the tree lets go of it, but not
  // readable.
  std::shared_ptr<Layer> layer = tree_.Get(state_root);
  if (!layer) {
    return Errorf("state {:#x} is not available", state_root);
  }
  // Verkle nodes go by their commitments, not by the hashes of their blobs.
  return std::make_shared<LayerReader>(tree_, std::move(layer),
                                       /*check_hashes=*/!backing_.Store.IsVerkle());
}

bool Database::Initialized(const Hash& /*genesis_root*/) const {
  // A recorded sync status counts even if each layer is empty, so a store that is being synced
  // does not pass for a new one.
  bool holds_state = false;
  tree_.ForEach([&](const Layer& layer) { holds_state |= layer.Root() != chain::EmptyRootHash; });
  return holds_state || storage::ReadSnapSyncStatusFlag(Disk()) != StateSync::kUnknown;
}

triedb::BackendSize Database::Size() const {
  triedb::BackendSize total;
  tree_.ForEach([&](const Layer& layer) {
    total.Diffs.Bytes += layer.Size().Diffs.Bytes;
    total.Nodes.Bytes += layer.Size().Nodes.Bytes;
  });
  return total;
}

// Enable() and Disable() test `read_only_` themselves instead, since waiting for a sync must not
// stop them.
Status Database::ModifyAllowed() const {
  if (read_only_) {
    return ErrDatabaseReadOnly;
  }
  return wait_sync_ ? ErrDatabaseWaitSync : Status();
}

Status Database::Update(const Hash& root, const Hash& parent, uint64_t block,
                        const trie::MergedNodeSet& nodes,
                        const std::shared_ptr<const trie::StateSet>& states) {
  const MutexLock lock(mutex_);
  CV_TRY(ModifyAllowed());
  if (backing_.Histories && !states) {
    return ErrMissStates;  // The layer could never be flattened, nor any on top of it.
  }
  CV_TRY(tree_.Add(root, parent, block, nodes.Flatten(), states));
  // With 128 diff layers in place the new one makes 129, and the cap flattens the lowest into the
  // disk layer.
  return tree_.Cap(root, kMaxDiffLayers);
}

Status Database::Commit(const Hash& root, bool /*report*/) {
  const MutexLock lock(mutex_);
  CV_TRY(ModifyAllowed());
  return tree_.Cap(root, 0);
}

Status Database::Close() {
  const MutexLock lock(mutex_);
  // Set before the histories close, so that no later change gets as far as writing to them.
  read_only_ = true;
  backing_.Store.ResetCache();
  return backing_.Histories ? backing_.Histories->Close() : Status();
}

Status Database::Journal(const Hash& root) {
  const MutexLock lock(mutex_);
  // Resolved ahead of the read-only test, so an unknown root gives its own error in either mode.
  const std::shared_ptr<Layer> head = CV_TRY(tree_.Require(root));
  LogJournalStart(*head, *tree_.Bottom());
  if (read_only_) {
    return ErrDatabaseReadOnly;
  }

  const TimePoint start = Clock::System().Now();
  // The root of the persisted state goes in with the layers, because they are valid only on top of
  // it.
  const Bytes journal = CV_TRY(EncodeJournal(backing_.Store.Root(), head));
  storage::WriteTrieJournal(Disk(), journal);
  // Any change from here on would leave the stored journal out of date.
  read_only_ = true;

  log::Info("Persisted dirty state to disk", "size", StorageSize(journal.size()), "elapsed",
            PrettyDuration{Clock::System().Now() - start});
  return {};
}

Status Database::Disable() {
  const MutexLock lock(mutex_);
  if (read_only_) {
    return ErrDatabaseReadOnly;
  }
  // Going on would mark the tree stale twice, and a disk layer that is already stale panics at
  // that.
  if (wait_sync_) {
    log::Error("Reject duplicated disable operation");
    return {};
  }

  wait_sync_ = true;
  tree_.MarkStale();
  storage::WriteSnapSyncStatusFlag(Disk(), StateSync::kRunning);
  log::Info("Disabled trie database due to state sync");
  return {};
}

Status Database::Enable(const Hash& root) {
  const MutexLock lock(mutex_);
  if (read_only_) {
    return ErrDatabaseReadOnly;
  }
  const Hash synced = chain::TrieRootHash(root);
  if (const Hash stored = backing_.Store.Root(); stored != synced) {
    return Errorf("state root mismatch: stored {:x}, synced {:x}", stored, synced);
  }

  // One batch, so that the old journal and the old state id go together.
  const std::unique_ptr<storage::Batch> batch = Disk().NewBatch();
  storage::DeleteTrieJournal(*batch);
  storage::WritePersistentStateID(*batch, 0);
  CV_TRY(batch->Write());
  // Ids restart at zero, so histories numbered by the former ids no longer fit.
  if (backing_.Histories) {
    CV_TRY(backing_.Histories->Reset());
  }

  // The cache may still hold nodes from before the sync, so it is emptied before the new disk
  // layer can read through it.
  backing_.Store.ResetCache();
  tree_.Reset(std::make_shared<DiskLayer>(synced, 0, backing_, NodeBuffer(buffer_size_)));
  wait_sync_ = false;
  // Written last: after a crash before this point the flag still says running, and the next
  // opening disables the database again.
  storage::WriteSnapSyncStatusFlag(Disk(), StateSync::kFinished);
  log::Info("Rebuilt trie database", "root", synced);
  return {};
}

Result<bool> Database::Recoverable(const Hash& root) const { return CanRecover(root); }

// The target must lie strictly below the disk layer. For id 7 under a disk layer with id 10, the
// three histories 8, 9 and 10 are checked.
bool Database::CanRecover(const Hash& root) const {
  Hash reached = chain::TrieRootHash(root);
  const std::optional<uint64_t> id = storage::ReadStateID(Disk(), reached);
  const uint64_t bottom_id = tree_.Bottom()->StateID();
  if (!id || *id >= bottom_id || !backing_.Histories) {
    return false;
  }

  const auto follow = [&](const HistoryMeta& meta) {
    // The exchange yields the root reached so far, which must be this history's parent, and moves
    // on to the history's own root for the next comparison.
    return std::exchange(reached, meta.Root) == meta.Parent ? Status() : ErrUnexpectedHistory;
  };
  return CheckHistories(*backing_.Histories, *id + 1, bottom_id - *id, follow).has_value();
}

Status Database::Recover(const Hash& root) {
  const MutexLock lock(mutex_);
  CV_TRY(ModifyAllowed());
  if (!backing_.Histories) {
    return Error("state rollback is non-supported");
  }
  const Hash target = chain::TrieRootHash(root);
  if (!CanRecover(target)) {
    return ErrStateUnrecoverable;
  }

  const TimePoint start = Clock::System().Now();
  // Each pass lowers the disk layer's id by one. The bottom is fetched anew because a revert
  // replaces it.
  while (tree_.Bottom()->Root() != target) {
    CV_TRY(RevertBottom());
  }
  // The journal and the later histories describe transitions that have just been undone, so they
  // go once the target is reached.
  storage::DeleteTrieJournal(Disk());
  CV_TRY(TruncateFromHead(Disk(), *backing_.Histories, tree_.Bottom()->StateID()));

  log::Debug("Recovered state", "root", target, "elapsed",
             PrettyDuration{Clock::System().Now() - start});
  return {};
}

// The history with the disk layer's id describes the step that led to its state, so that history's
// root must match before it is undone. The replay is an argument of Revert(), so it finishes while
// the later state is still in place.
Status Database::RevertBottom() {
  const std::shared_ptr<const DiskLayer> bottom = tree_.Bottom();
  if (bottom->StateID() == 0) {
    return Errorf("{}: zero state id", ErrStateUnrecoverable);
  }
  const History history = CV_TRY(ReadHistory(*backing_.Histories, bottom->StateID()));
  if (history.Meta.Root != bottom->Root()) {
    return ErrUnexpectedHistory;
  }
  return tree_.Revert(history.Meta.Parent, CV_TRY(ReplayBackwards(*this, history)));
}

Status Database::SetBufferSize(int64_t size) {
  const MutexLock lock(mutex_);
  if (read_only_) {
    return ErrDatabaseReadOnly;
  }
  if (size > kMaxBufferSize) {
    log::Info("Capped node buffer size", "provided", StorageSize(size), "adjusted",
              StorageSize(kMaxBufferSize));
  }
  // Remembered here too, because Enable() builds its new buffer with this limit.
  buffer_size_ = std::min(size, kMaxBufferSize);
  return tree_.SetBufferSize(buffer_size_);
}

Result<const storage::AncientReader*> Database::Histories() const {
  if (!backing_.Histories) {
    return triedb::NotSupported();
  }
  // The store stays owned by `backing_`; callers only borrow it.
  return backing_.Histories.get();
}

Result<triedb::HistoryStats> Database::AccountHistory(const Address& address, uint64_t start,
                                                      uint64_t end) const {
  return pathdb::AccountHistory(*CV_TRY(Histories()), {start, end}, address);
}

Result<triedb::HistoryStats> Database::StorageHistory(const Address& address, const Hash& slot,
                                                      uint64_t start, uint64_t end) const {
  return pathdb::StorageHistory(*CV_TRY(Histories()), {start, end}, address, slot);
}

Result<triedb::Range> Database::HistoryRange() const {
  return pathdb::HistoryRange(*CV_TRY(Histories()));
}

triedb::Database NewTrieDatabase(std::shared_ptr<storage::Database> disk, const Config& config,
                                 const triedb::Config& front) {
  // The backend gets a copy of `disk`; the move has to wait for the next line.
  auto backend = std::make_unique<Database>(disk, config, front.IsVerkle);
  return triedb::Database(std::move(disk), std::move(backend), front);
}

}  // namespace cv::pathdb
