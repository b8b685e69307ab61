/*
 * Carries an account's slots through the later stages of a block. Finalise moves Current to
 * Committed after each transaction, UpdateRoot brings the storage trie up to Committed, and Commit
 * reports what differs from Origin. They have to run in that order, since each compares with what
 * the one before it left.
 */
#include "state/state_object.h"

#include "base/keccak.h"
#include "codec/rlp/raw.h"
#include "state/state_update.h"
#include "state/trie.h"

namespace cv::state {
namespace {

Bytes EncodeSlot(const Hash& value) {
  Bytes encoded;
  if (!value.IsZero()) {
    // The value 256 becomes the bytes 82 01 00, while zero gives no bytes at all, which stands for
    // an absent slot.
    rlp::AppendBytes(encoded, TrimLeftZeroes(value));
  }
  return encoded;
}

}  // namespace

void StateObject::Finalise() {
  for (const Hash& key : DirtySlots) {
    Slot& slot = Slots[key];
    slot.Committed = slot.Current;
  }
  DirtySlots.clear();
  NewContract = false;
}

bool StateObject::HasUnwrittenSlots() const {
  return std::ranges::any_of(
      Slots, [](const auto& entry) { return entry.second.Committed != entry.second.InTrie; });
}

std::vector<Hash> StateObject::UnwrittenNonZeroSlots() const {
  std::vector<Hash> keys;
  for (const auto& [key, slot] : Slots) {
    if (slot.Committed != slot.InTrie && !slot.Committed.IsZero()) {
      keys.push_back(key);
    }
  }
  return keys;
}

Result<SlotCounts> StateObject::UpdateRoot(const Address& address) {
  SlotCounts counts;
  std::vector<Hash> cleared;
  for (auto& [key, slot] : Slots) {
    // Updates InTrie and tests its old value in one step. With 5 in the trie and 7 committed, the
    // slot is written once, and a repeated call finds 7 in both and skips it.
    if (std::exchange(slot.InTrie, slot.Committed) == slot.Committed) {
      continue;
    }
    if (slot.Committed.IsZero()) {
      cleared.push_back(key);
    } else {
      CV_TRY(StorageTrie->UpdateStorage(address, key, slot.Committed));
      ++counts.Updated;
    }
  }

  // Deleting last spares loading a sibling to collapse a branch that an update would split again.
  for (const Hash& key : cleared) {
    CV_TRY(StorageTrie->DeleteStorage(address, key));
    ++counts.Deleted;
  }

  if (!StorageTrie->IsVerkle()) {
    Data.Root = StorageTrie->Hash();
  }
  return counts;
}

AccountUpdate StateObject::Commit(const Address& address) {
  AccountUpdate update{.Address = address,
                       .AddressHash = Keccak256(address),
                       .Data = chain::SlimAccountRLP(Data),
                       .Origin = Origin ? chain::SlimAccountRLP(*Origin) : Bytes()};
  // Clears the flag, so the same code isn't handed over by the next commit.
  if (std::exchange(DirtyCode, false)) {
    update.Code = {Data.CodeHash, Code};
  }

  for (auto& [key, slot] : Slots) {
    // Compares over the whole block: a slot that one transaction took from 5 to 7 and another back
    // to 5 is not reported.
    if (slot.Committed != slot.Origin) {
      const Hash hashed_key = Keccak256(key);
      update.Storages[hashed_key] = EncodeSlot(slot.Committed);
      update.StoragesOrigin[hashed_key] = EncodeSlot(std::exchange(slot.Origin, slot.Committed));
    }
  }

  // A verkle tree is committed once, as the account trie.
  if (!update.Storages.empty() && !StorageTrie->IsVerkle()) {
    update.Nodes = StorageTrie->Commit(false).Nodes;
  }
  // Set last, because the update above needs the old Origin.
  Origin = Data;
  return update;
}

}  // namespace cv::state
