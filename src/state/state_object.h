#pragma once

#include <absl/container/flat_hash_map.h>

#include "base/address.h"
#include "chain/state_account.h"
#include "evm/world/code.h"

namespace cv::state {

struct AccountUpdate;
class Trie;

using Storage = absl::flat_hash_map<Hash, Hash>;

/// A storage slot's value at each stage on its way to the database. Keeping the stages together
/// lets one lookup answer all that SSTORE asks.
struct Slot {
  Hash Current;
  Hash Committed;  ///< At the start of the transaction.
  Hash InTrie;     ///< At the last root computation.
  Hash Origin;     ///< At the last commit.
};

struct SlotCounts {
  int64_t Updated = 0;
  int64_t Deleted = 0;
};

/// What a `StateDB` holds of one account during a block.
struct StateObject {
  /// Absent for an account that did not exist at the last commit.
  std::optional<chain::StateAccount> Origin;
  chain::StateAccount Data;

  evm::Code Code;                         ///< Empty until it is loaded or set.
  absl::flat_hash_map<Hash, Slot> Slots;  ///< All that were read or written.
  std::vector<Hash> DirtySlots;           ///< Written by this transaction; may repeat.
  std::shared_ptr<Trie> StorageTrie;      ///< Null until it is needed.

  bool DirtyCode = false;  ///< Set since the last commit.
  bool SelfDestructed = false;
  bool NewContract = false;  ///< Created by this transaction (EIP-6780).

  bool HasCode() const { return Data.CodeHash != chain::EmptyCodeHash; }

  /// As EIP-161 defines it.
  bool Empty() const { return Data.Nonce == 0 && Data.Balance.IsZero() && !HasCode(); }

  /// Ends a transaction that the account survives.
  void Finalise();

  /// Whether finalised writes are waiting for `UpdateRoot`.
  bool HasUnwrittenSlots() const;

  /// Writes them into `StorageTrie`, which must be open, and takes its root.
  Result<SlotCounts> UpdateRoot(const Address& address);

  /// The keys of the slots that `UpdateRoot` is to set to a value other than zero.
  std::vector<Hash> UnwrittenNonZeroSlots() const;

  /// Makes the present account the origin, and gives what changed. The root must be up to date.
  AccountUpdate Commit(const Address& address);
};

}  // namespace cv::state
