/*
 * Turns the finished block into a StateUpdate and stores it. Commit and CommitAndFlush both go
 * through CommitTries, which first has IntermediateRoot write pending changes into the tries, then
 * gathers what destroyed accounts leave behind and what the changed ones hold now. The flush that
 * follows stores codes, flat states and trie nodes in that order, and ends by opening a reader on
 * the new root. Destroyed storage is listed from the flat states where they match the trie, and by
 * walking the trie otherwise.
 */
#include "base/keccak.h"
#include "base/metrics/registry.h"
#include "state/database.h"
#include "state/state_db.h"
#include "state/state_update.h"
#include "state/stopwatch.h"
#include "storage/state_records.h"
#include "trie/stack_trie.h"

// How `StateDB` ends a block.
namespace cv::state {
namespace {

using Counts = Statistics::Counts;

// Pairs each counter with its meter, so that CommitTries can report them all in one loop. The
// meters are looked up once, at program start.
const std::pair<int64_t Counts::*, std::shared_ptr<metrics::Meter>> count_meters[] = {
    {&Counts::AccountLoaded, metrics::GetOrRegisterMeter("state/read/accounts")},
    {&Counts::StorageLoaded, metrics::GetOrRegisterMeter("state/read/storage")},
    {&Counts::AccountUpdated, metrics::GetOrRegisterMeter("state/update/account")},
    {&Counts::StorageUpdated, metrics::GetOrRegisterMeter("state/update/storage")},
    {&Counts::AccountDeleted, metrics::GetOrRegisterMeter("state/delete/account")},
    {&Counts::StorageDeleted, metrics::GetOrRegisterMeter("state/delete/storage")},
};

/// Notes every slot and node of a destroyed account's storage by walking its trie.
Status SlowDeleteStorage(Result<std::shared_ptr<Trie>> opened, AccountDelete& deletion) {
  Trie& storage = *CV_TRY(opened, "failed to open storage trie, err");
  trie::NodeIterator node =
      CV_TRY(storage.NodeIterator({}), "failed to open storage iterator, err");

  // A path noted with an empty blob stands for a node that is gone.
  trie::NodeSet& markers = deletion.Nodes.emplace(Keccak256(deletion.Address));
  while (node.Next()) {
    // A node with no hash of its own is embedded in its parent, so it has no record to delete.
    if (node.Leaf()) {
      deletion.StoragesOrigin[BytesToHash(node.LeafKey())] = CopyBytes(node.LeafBlob());
    } else if (!node.Hash().IsZero()) {
      markers.AddNode(node.Path(), {});
    }
  }
  // Next also returns false when a read fails, so only this tells a full walk from a broken one.
  return node.Error();
}

/// The same without reading a node: the flat states have the slots, from which the nodes follow.
/// Notes nothing if it fails.
Status FastDeleteStorage(const FlatStates& flat, const Hash& state_root, const Hash& root,
                         AccountDelete& deletion) {
  const Hash owner = Keccak256(deletion.Address);
  trie::NodeSet markers(owner);
  // Only the paths matter for deletion, so the hash and blob of each rebuilt node are dropped.
  trie::StackTrie rebuilt([&](ByteView path, const Hash&, ByteView) { markers.AddNode(path, {}); });

  EncodedSlots slots;
  // A stack trie takes its keys in ascending order, so the slots have to arrive sorted by hash.
  CV_TRY(flat.ForEachSlot(state_root, owner, [&](const Hash& hash, ByteView slot) {
    slots[hash] = CopyBytes(slot);
    return rebuilt.Update(hash, slot);
  }));
  // Hash also completes the trie and emits its last nodes, so it must run before the markers are
  // moved out. A different root means that the flat slots are not those of this trie, and the
  // caller then walks it.
  if (rebuilt.Hash() != root) {
    return Errorf("snapshot is not matched, exp {:x}, got {:x}", root, rebuilt.Hash());
  }

  deletion.StoragesOrigin = std::move(slots);
  deletion.Nodes = std::move(markers);
  return {};
}

Status WriteCodes(storage::KeyValueStore& store, const StateUpdate& update) {
  if (update.Codes.empty()) {
    return {};
  }

  // Hundreds of proxies may share one code.
  absl::flat_hash_set<Hash> queued;
  const std::unique_ptr<storage::Batch> batch = store.NewBatch();
  for (const auto& [address, code] : update.Codes) {
    if (queued.insert(code.Hash).second) {
      storage::WriteCode(*batch, code.Hash, code.Blob);
    }
  }
  return batch->Write();
}

}  // namespace

Result<Hash> StateDB::Commit(uint64_t block, bool delete_empty_objects) {
  return CV_TRY(CommitAndFlush(block, delete_empty_objects)).Root;
}

Result<StateUpdate> StateDB::CommitAndFlush(uint64_t block, bool delete_empty_objects) {
  StateUpdate update = CV_TRY(CommitTries(delete_empty_objects));

  triedb::Database& tries = database_->TrieDB();
  CV_TRY(WriteCodes(*tries.Disk(), update));
  // A block that changed nothing adds no layer to either store.
  if (!update.Empty() && database_->Flat() != nullptr) {
    const Stopwatch stopwatch(stats_.SnapshotCommits);
    database_->Flat()->AddCommit(update);
  }
  if (!update.Empty()) {
    const Stopwatch stopwatch(stats_.TrieDBCommits);
    CV_TRY(tries.Update(update.Root, update.OriginRoot, block, update.Nodes, update.Origins));
  }

  // CommitTries has moved original_root_ to the new root, which can be opened only once the update
  // above is in.
  reader_ = CV_TRY(database_->Reader(original_root_));
  return update;
}

Result<StateUpdate> StateDB::CommitTries(bool delete_empty_objects) {
  // The first check stops on errors from running the block. The second is needed because
  // IntermediateRoot returns a bare hash and leaves its failures in error_.
  CV_TRY(error_, "commit aborted due to earlier error");
  const Hash root = IntermediateRoot(delete_empty_objects);
  CV_TRY(error_, "commit aborted due to database error");

  StateUpdate update{.OriginRoot = chain::TrieRootHash(original_root_),
                     .Root = chain::TrieRootHash(root)};
  CV_TRY(HandleDestruction(update));
  CV_TRY(CommitObjects(update));

  for (const auto& [count, meter] : count_meters) {
    // Reading a counter also zeroes it, so a later commit doesn't report the same work again.
    meter->Mark(std::exchange(stats_.Count.*count, 0));
  }
  mutations_.clear();
  destroyed_.clear();
  cleared_.clear();
  // Moves only now, because DeleteStorage opens the destroyed accounts' storage under the old
  // root.
  original_root_ = root;
  return update;
}

Status StateDB::HandleDestruction(StateUpdate& update) {
  for (const auto& [address, object] : destroyed_) {
    // Without an Origin the account was created within this block, so the database has nothing of
    // it to delete.
    if (!object.Origin) {
      continue;
    }

    AccountDelete deletion{.Address = address, .Origin = chain::SlimAccountRLP(*object.Origin)};
    // A verkle tree has no storage trie to walk; the root already has the slots cleared.
    if (const Hash& root = object.Origin->Root;
        root != chain::EmptyRootHash && !trie_->IsVerkle()) {
      CV_TRY(DeleteStorage(root, deletion), "failed to delete storage, err");
    }
    CV_TRY(update.Add(std::move(deletion)));
  }
  return {};
}

Status StateDB::DeleteStorage(const Hash& root, AccountDelete& deletion) {
  const FlatStates* flat = database_->Flat();
  // A failure here isn't reported: it left the deletion untouched, so the slow walk can start
  // afresh.
  if (flat != nullptr && FastDeleteStorage(*flat, original_root_, root, deletion)) {
    return {};
  }
  return SlowDeleteStorage(
      database_->OpenStorageTrie(original_root_, deletion.Address, root, trie_), deletion);
}

Status StateDB::CommitObjects(StateUpdate& update) {
  std::vector<std::pair<Address, StateObject*>> changed;
  for (const auto& [address, mutation] : mutations_) {
    if (!mutation.Deletion) {
      // The objects are looked up before the tasks start, so that no task has to touch the shared
      // maps.
      changed.emplace_back(address, Find(address));
    }
  }

  // The account trie is the longest task, so it goes first.
  const Stopwatch stopwatch(stats_.StorageCommits);
  std::optional<trie::NodeSet> account_nodes;
  std::vector<AccountUpdate> accounts(changed.size());
  // Task 0 is the account trie and task n the account n - 1: three changed accounts make four
  // tasks, and task 3 fills accounts[2]. As each task writes only its own result, no lock is
  // needed; the results are merged afterwards on one thread.
  RunTasks(1 + changed.size(), [&](size_t task) {
    if (task == 0) {
      const Stopwatch account_stopwatch(stats_.AccountCommits);
      account_nodes = trie_->Commit(true).Nodes;
    } else {
      const auto& [address, object] = changed[task - 1];
      accounts[task - 1] = object->Commit(address);
    }
  });

  for (AccountUpdate& account : accounts) {
    CV_TRY(update.Add(std::move(account)));
  }
  return update.Add(std::move(account_nodes));
}

}  // namespace cv::state
