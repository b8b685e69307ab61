#include <ranges>

#include "base/tasks.h"
#include "evm/world/witness.h"
#include "state/database.h"
#include "state/prefetcher.h"
#include "state/state_db.h"
#include "state/stopwatch.h"

// How `StateDB` writes its changes into the tries.
namespace cv::state {

Hash StateDB::IntermediateRoot(bool delete_empty_objects) {
  Finalise(delete_empty_objects);
  if (prefetcher_) {
    prefetcher_->Terminate(true);
  }
  if (trie_->IsVerkle()) {
    ClearDestroyedVerkleStorage();
  }
  UpdateStorageRoots();
  UpdateAccountTrie();

  const Stopwatch stopwatch(stats_.AccountHashes);
  const Hash root = trie_->Hash();
  if (witness_) {
    WitnessTries();
  }
  StopPrefetcher();
  return root;
}

void StateDB::ClearDestroyedVerkleStorage() {
  const auto clear = [&](const Address& address, const Hash& key) -> Status {
    // Clearing a slot that was never set would add a leaf, and change the root.
    if (CV_TRY(trie_->GetStorage(address, key)).IsZero()) {
      return {};
    }
    ++stats_.Count.StorageDeleted;
    return trie_->DeleteStorage(address, key);
  };

  // An account created again after it was destroyed writes its new slots after this.
  for (const Address& address : destroyed_ | std::views::keys) {
    if (!cleared_.insert(address).second) {
      continue;
    }
    for (const Hash& key : database_->VerkleSlots().Keys(address)) {
      if (const Status cleared = clear(address, key); !cleared) {
        Fail(Errorf("failed to delete storage of {:x}: {}", address, cleared.error()));
        return;
      }
    }
  }
}

void StateDB::UpdateStorageRoots() {
  const Stopwatch stopwatch(stats_.StorageUpdates);

  std::vector<std::pair<Address, StateObject*>> changed;
  for (const auto& [address, mutation] : mutations_) {
    if (!mutation.Applied && !mutation.Deletion && Find(address)->HasUnwrittenSlots()) {
      changed.emplace_back(address, Find(address));
      if (prefetcher_) {
        AdoptStorageTrie(address, *Find(address));
      }
    }
  }

  const auto update = [&](const Address& address, StateObject& object) -> Result<SlotCounts> {
    if (!object.StorageTrie) {
      object.StorageTrie =
          CV_TRY(database_->OpenStorageTrie(original_root_, address, object.Data.Root, trie_));
    }
    if (object.StorageTrie->IsVerkle()) {
      database_->VerkleSlots().Add(address, object.UnwrittenNonZeroSlots());
    }
    return object.UpdateRoot(address);
  };
  std::vector<Result<SlotCounts>> outcomes(changed.size());
  RunTasks(changed.size(),
           [&](size_t i) { outcomes[i] = update(changed[i].first, *changed[i].second); });

  for (const Result<SlotCounts>& counts : outcomes) {
    if (counts) {
      stats_.Count.StorageUpdated += counts->Updated;
      stats_.Count.StorageDeleted += counts->Deleted;
    } else {
      Fail(counts.error());
    }
  }
}

void StateDB::UpdateAccountTrie() {
  const Stopwatch stopwatch(stats_.AccountUpdates);
  if (prefetcher_) {
    AdoptAccountTrie();
  }
  trie_changed_ |= !mutations_.empty();

  std::vector<Address> deleted;
  for (auto& [address, mutation] : mutations_) {
    if (std::exchange(mutation.Applied, true)) {
      continue;
    }
    if (mutation.Deletion) {
      deleted.push_back(address);
      continue;
    }

    const StateObject& object = *Find(address);
    // Only a verkle tree stores the size, and it needs it even if the code was never loaded.
    const size_t code_size = trie_->IsVerkle() ? GetCodeSize(address) : 0;
    Status updated = trie_->UpdateAccount(address, object.Data, code_size);
    if (updated && object.DirtyCode) {
      updated = trie_->UpdateContractCode(address, object.Data.CodeHash, object.Code);
    }
    if (!updated) {
      Fail(Errorf("updateStateObject ({:x}) error: {}", address, updated.error()));
    }
    ++stats_.Count.AccountUpdated;
  }

  // Deletions go last, as those of slots do.
  for (const Address& address : deleted) {
    if (const Status removed = trie_->DeleteAccount(address); !removed) {
      Fail(Errorf("deleteStateObject ({:x}) error: {}", address, removed.error()));
    }
    ++stats_.Count.AccountDeleted;
  }
}

void StateDB::WitnessTries() {
  const auto add_tries = [&](const auto& objects) {
    for (const auto& [address, object] : objects) {
      if (object.StorageTrie && object.StorageTrie != trie_) {
        WitnessTrie(*object.StorageTrie);
      }
    }
  };
  add_tries(objects_);
  add_tries(destroyed_);
  WitnessTrie(*trie_);

  // Reads go past the state's own tries, so only the prefetcher has loaded their nodes.
  if (prefetcher_) {
    prefetcher_->ForEachTrie([&](const Trie& trie) { WitnessTrie(trie); });
  }
}

void StateDB::WitnessTrie(const Trie& trie) {
  if (const Result<trie::WitnessNodes> nodes = trie.Witness()) {
    witness_->AddState(*nodes);
  } else {
    Fail(nodes.error().Wrap("failed to collect witness"));
  }
}

void StateDB::RunTasks(size_t count, const std::function<void(size_t)>& task) const {
  // Most accounts take microseconds, so it takes several to pay for waking a thread.
  constexpr size_t kGrain = 8;

  // With a verkle tree, all tasks work on the same trie.
  const bool serial = singlethreaded_ || trie_->IsVerkle();
  ParallelFor(count, task, serial ? std::max<size_t>(count, 1) : kGrain);
}

}  // namespace cv::state
