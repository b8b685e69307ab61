/*
 * Reads and writes storage slots through a cache in each StateObject. FindSlot loads a slot from
 * the reader on first use, and the getters and SetState all go through it. A slot keeps four
 * values: Current for the running transaction, Committed for the finished ones, InTrie for what
 * the trie holds and Origin for what the last commit stored. SetState touches only Current and
 * journals the old value; the others follow in Finalise, UpdateRoot and Commit.
 */
#include "chain/conditional.h"
#include "state/reader.h"
#include "state/state_db.h"
#include "state/stopwatch.h"

// What `StateDB` reads and writes of an account's storage.
namespace cv::state {

// A missing account and a failed read both give the shared zero slot, so callers can't tell them
// from a slot that is zero.
const Slot& StateDB::GetSlot(const Address& address, const Hash& key) {
  static constexpr Slot kZero;
  StateObject* object = Find(address);
  const Slot* slot = object != nullptr ? FindSlot(address, *object, key) : nullptr;
  return slot != nullptr ? *slot : kZero;
}

// These don't go through `GetSlot`, so that the EVM's reads through its interface take one call.

Hash StateDB::GetState(const Address& address, const Hash& key) {
  StateObject* object = Find(address);
  const Slot* slot = object != nullptr ? FindSlot(address, *object, key) : nullptr;
  return slot != nullptr ? slot->Current : Hash();
}

Hash StateDB::GetCommittedState(const Address& address, const Hash& key) {
  StateObject* object = Find(address);
  const Slot* slot = object != nullptr ? FindSlot(address, *object, key) : nullptr;
  return slot != nullptr ? slot->Committed : Hash();
}

// Returns null only if the reader failed.
Slot* StateDB::FindSlot(const Address& address, StateObject& object, const Hash& key) {
  const auto [entry, added] = object.Slots.try_emplace(key);

  // An account that this block created has no stored slots, even if it replaced one that had.
  if (added && object.Origin) {
    ++stats_.Count.StorageLoaded;
    const Stopwatch stopwatch(stats_.StorageReads);
    const Result<Hash> value = reader_->Storage(address, key);
    if (!value) {
      // Without this, the next read would find the empty entry and take zero for the stored value.
      object.Slots.erase(entry);
      Fail(value.error());
      return nullptr;
    }
    // All four start equal, which marks the slot as unchanged at every stage.
    entry->second = {*value, *value, *value, *value};
    if (prefetcher_) {
      PrefetchReadSlot(address, object, key);
    }
  }
  return &entry->second;
}

void StateDB::SetState(const Address& address, const Hash& key, const Hash& value) {
  StateObject& object = FindOrCreate(address);
  Slot* found = FindSlot(address, object, key);
  // After a failed read the write goes on from a zero slot, as this method has no way to return
  // the error; Fail has been told of it.
  Slot& slot = found != nullptr ? *found : object.Slots[key];
  const Hash previous = slot.Current;
  if (previous == value) {
    return;
  }

  journal_.Append(change::Slot{{address}, key, previous});
  // Notes the key as it leaves its committed value. Going from 5 to 7, back to 5 and on to 9 notes
  // it twice, which the users of DirtySlots allow for.
  if (previous == slot.Committed) {
    object.DirtySlots.push_back(key);
  }
  slot.Current = value;
  Raise(&evm::Hooks::OnStorageChange, address, key, previous, value);
}

// Replaces the whole storage but keeps code, nonce and balance. These are copied first, because
// Create puts a new object in the old one's place.
void StateDB::SetStorage(const Address& address, const Storage& storage) {
  const StateObject* old = Find(address);
  const std::optional<chain::StateAccount> kept =
      old != nullptr ? std::optional(old->Data) : std::nullopt;
  evm::Code code = GetCode(address);

  // Counting the old account as destroyed makes the commit delete its stored slots.
  if (old != nullptr && destroyed_.try_emplace(address, *old).second) {
    journal_.Append(change::DropStorage{{address}});
  }

  Create(address);
  for (const auto& [key, value] : storage) {
    SetState(address, key, value);
  }
  if (kept) {
    ChangeCode(address, kept->CodeHash, std::move(code));
    SetNonce(address, kept->Nonce);
    SetBalance(address, kept->Balance, evm::BalanceChangeUnspecified);
  }
}

Status StateDB::CheckTransactionConditional(const chain::TransactionConditional& conditional) {
  constexpr size_t kMaxCost = 1000;
  // Checked before any state is read; a cost of 1000 still passes.
  if (const size_t cost = conditional.Cost(); cost > kMaxCost) {
    return Errorf("conditional cost, {}, exceeded max: {}", cost, kMaxCost);
  }

  for (const auto& [address, known] : conditional.KnownAccounts) {
    if (known.StorageRoot) {
      const Hash stored = GetStorageRoot(address);
      // An account without storage may report a zero root, which has to match a condition that
      // names the empty trie's root.
      const Hash root = stored.IsZero() ? chain::EmptyRootHash : stored;
      if (root != *known.StorageRoot) {
        return Errorf("failed account storage root constraint. Got {}, Expected {}", root,
                      *known.StorageRoot);
      }
      // A given root settles the whole storage, so slots listed beside it are not looked at.
      continue;
    }

    for (const auto& [key, expected] : known.StorageSlots) {
      if (const Hash value = GetState(address, key); value != expected) {
        return Errorf("failed account storage slot key {} constraint. Got {}, Expected {}", key,
                      value, expected);
      }
    }
  }
  return {};
}

}  // namespace cv::state
