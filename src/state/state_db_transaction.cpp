/*
 * Holds what lasts for one transaction: the access list, transient storage, refund counter and
 * journal. Prepare sets up the first two, the methods in between journal their changes so that a
 * revert can undo them, and Finalise turns the touched accounts into block-level mutations. Logs
 * and preimages outlast the transaction and gather over the block.
 */
#include "chain/config.h"
#include "state/state_db.h"

// What `StateDB` keeps for the current transaction, from `Prepare` to `Finalise`.
namespace cv::state {

Status StateDB::Prepare(const chain::Rules& rules, const Address& sender, const Address& coinbase,
                        const std::optional<Address>& destination,
                        std::span<const Address> precompiles,
                        std::span<const chain::AccessTuple> list) {
  if (rules.IsEIP2929 && rules.IsEIP4762) {
    return cv::Error("eip2929 and eip4762 are both activated");
  }

  // Older changes were made to the access list and the transient storage that end here.
  journal_.DropRevisions();
  transient_ = {};
  if (!rules.IsEIP2929) {
    return {};
  }

  // These entries are added without journalling, so no revert within the transaction can make them
  // cold again.
  warm_ = {};
  warm_.AddAddress(sender);
  if (destination) {
    warm_.AddAddress(*destination);
  }
  for (const Address& precompile : precompiles) {
    warm_.AddAddress(precompile);
  }
  for (const chain::AccessTuple& tuple : list) {
    warm_.AddAddress(tuple.Address);
    for (const Hash& key : tuple.StorageKeys) {
      warm_.AddSlot(tuple.Address, key);
    }
  }
  if (rules.IsShanghai) {
    warm_.AddAddress(coinbase);
  }
  return {};
}

void StateDB::SetTxContext(const Hash& hash, uint64_t index) {
  tx_hash_ = hash;
  // Has to be set before the transaction logs anything, as AddLog copies both values.
  tx_index_ = index;
}

void StateDB::SetTransientState(const Address& address, const Hash& key, const Hash& value) {
  if (const Hash previous = transient_.Get(address, key); previous != value) {
    journal_.Append(change::TransientSlot{address, key, previous});
    transient_.Set(address, key, value);
  }
}

bool StateDB::AddAddressToAccessList(const Address& address) {
  const bool added = warm_.AddAddress(address);
  if (added) {
    journal_.Append(change::WarmAddress{address});
  }
  return added;
}

bool StateDB::AddSlotToAccessList(const Address& address, const Hash& key) {
  const AccessList::Flags added = warm_.AddSlot(address, key);
  // The address is journalled before the slot, so that a revert, going newest first, removes the
  // slot while its address is still listed.
  if (added.Address) {
    journal_.Append(change::WarmAddress{address});
  }
  if (added.Slot) {
    journal_.Append(change::WarmSlot{address, key});
  }
  return added.Slot;
}

void StateDB::AddRefund(uint64_t gas) {
  journal_.Append(change::Refund{refund_});
  refund_ += gas;
}

Status StateDB::SubRefund(uint64_t gas) {
  // The counter is unsigned and would wrap around. With a refund of 5, taking 5 leaves 0, while
  // taking 6 fails and changes nothing.
  if (gas > refund_) {
    return Errorf("Refund counter below zero (gas: {} > refund: {})", gas, refund_);
  }
  journal_.Append(change::Refund{refund_});
  refund_ -= gas;
  return {};
}

void StateDB::AddLog(chain::Log log) {
  journal_.Append(change::AddLog());
  log.TxHash = tx_hash_;
  log.TxIndex = tx_index_;
  // Finalise doesn't clear logs_, so the index runs on across transactions; a reverted log's index
  // is used again.
  log.Index = logs_.size();
  Raise(&evm::Hooks::OnLog, log);
  logs_.push_back(std::move(log));
}

std::vector<chain::Log> StateDB::GetLogs(const Hash& tx_hash, uint64_t block_number,
                                         const Hash& block_hash) {
  std::vector<chain::Log> found;
  for (chain::Log& log : logs_) {
    if (log.TxHash == tx_hash) {
      // The block's number and hash are filled in on the stored log as well as on the copy
      // returned.
      log.BlockNumber = block_number;
      log.BlockHash = block_hash;
      found.push_back(log);
    }
  }
  return found;
}

void StateDB::AddPreimage(const Hash& hash, ByteView preimage) {
  // The first preimage for a hash stays. It isn't journalled, so it also survives a revert.
  preimages_.try_emplace(hash, preimage.begin(), preimage.end());
}

void StateDB::Finalise(bool delete_empty_objects) {
  if (prefetcher_) {
    // Must come before the loop, which empties DirtySlots and moves Current into Committed.
    PrefetchChanges();
  }

  for (const Address& address : journal_.Dirties()) {
    const auto live = objects_.find(address);
    if (live == objects_.end()) {
      continue;
    }

    StateObject& object = live->second;
    const bool deletion = object.SelfDestructed || (delete_empty_objects && object.Empty());
    // A new entry counts as not applied, so an account that an earlier IntermediateRoot wrote is
    // written again.
    mutations_[address] = {.Deletion = deletion};
    if (!deletion) {
      object.Finalise();
      continue;
    }

    // Taken now, since the next line may move the object away.
    const U256 burnt = object.Data.Balance;
    // If the account was already destroyed in this block, the first object stays: it is the one
    // whose Origin tells what the database holds.
    destroyed_.try_emplace(address, std::move(object));
    // Lets ClearDestroyedVerkleStorage go over the account again, for slots written since it was
    // last cleared.
    cleared_.erase(address);
    Remove(address);
    if (!burnt.IsZero()) {
      Raise(&evm::Hooks::OnBalanceChange, address, burnt, U256(),
            evm::BalanceDecreaseSelfdestructBurn);
    }
  }

  // From here on the transaction can't be reverted, so the replaced objects are no longer needed.
  journal_.Reset();
  replaced_.clear();
  refund_ = 0;
}

}  // namespace cv::state
