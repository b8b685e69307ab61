#pragma once

#include <optional>
#include <span>

#include "chain/access_list.h"
#include "chain/log.h"
#include "evm/world/code.h"
#include "evm/world/hooks.h"

namespace cv::chain {
struct Rules;
}  // namespace cv::chain

namespace cv::chain::verkle {
class PointCache;
}  // namespace cv::chain::verkle

namespace cv::evm {

struct Witness;

/// A point that a state can be reverted to.
struct Revision {
  int64_t ID = 0;      ///< Counts from zero in each transaction.
  uint64_t Epoch = 0;  ///< Tells apart the equal ids of other transactions and other states.
};

/// An answer for each half of an (address, slot) pair of an access list (EIP-2929).
struct AccessListFlags {
  bool Address = false;
  bool Slot = false;

  bool operator==(const AccessListFlags&) const = default;
};

/// The world state as the EVM sees it: all that it reads and writes goes through this. The state
/// database of the `state` library implements it; a test may give another.
///
/// Every operation but `Prepare` applies to the current transaction. An absent account reads as
/// zero, and writing to it creates it. For the one thread that runs the EVM; hooks that an
/// operation raises run before it returns, and must not call back into it.
class StateDB : public StateView {
 public:
  /// These tell whether the address, or the slot, was cold. Additions are journalled.
  virtual bool AddAddressToAccessList(const Address& address) = 0;

  /// Balances wrap around. Adding zero touches an empty account.
  virtual void AddBalance(const Address& address, const U256& amount,
                          BalanceChangeReason reason) = 0;

  /// Stamps the log with the current transaction and its own index.
  virtual void AddLog(chain::Log log) = 0;

  /// The first preimage of a hash stays.
  virtual void AddPreimage(const Hash& hash, ByteView preimage) = 0;

  virtual void AddRefund(uint64_t gas) = 0;
  virtual bool AddSlotToAccessList(const Address& address, const Hash& key) = 0;
  virtual bool AddressInAccessList(const Address& address) const = 0;

  /// Puts a fresh account at the address; nothing of a live one is carried over.
  virtual void CreateAccount(const Address& address) = 0;

  /// Marks an existing account as a contract that this transaction created (EIP-6780).
  virtual void CreateContract(const Address& address) = 0;

  /// Absent, or without nonce, balance and code (EIP-161).
  virtual bool Empty(const Address& address) = 0;

  /// One that has self-destructed exists until its transaction ends.
  bool Exist(const Address& address) override = 0;

  U256 GetBalance(const Address& address) override = 0;
  Code GetCode(const Address& address) override = 0;

  /// Zero for an absent account, unlike the hash of no code.
  virtual Hash GetCodeHash(const Address& address) = 0;

  virtual size_t GetCodeSize(const Address& address) = 0;

  /// The slot as the transaction found it.
  virtual Hash GetCommittedState(const Address& address, const Hash& key) = 0;

  uint64_t GetNonce(const Address& address) override = 0;
  uint64_t GetRefund() const override = 0;
  Hash GetState(const Address& address, const Hash& key) override = 0;

  /// As last computed; zero for an absent account.
  virtual Hash GetStorageRoot(const Address& address) = 0;

  /// Zero where the transaction has set nothing (EIP-1153).
  virtual Hash GetTransientState(const Address& address, const Hash& key) const = 0;

  virtual bool HasSelfDestructed(const Address& address) = 0;

  /// Of the state's backend; only verkle rules use it.
  virtual chain::verkle::PointCache& PointCache() const = 0;

  /// Starts a transaction: empties the transient storage and, under EIP-2929, warms a fresh access
  /// list. Earlier revisions become invalid.
  virtual Status Prepare(const chain::Rules& rules, const Address& sender, const Address& coinbase,
                         const std::optional<Address>& destination,
                         std::span<const Address> precompiles,
                         std::span<const chain::AccessTuple> list) = 0;

  /// Fails, and changes nothing, for a revision that this state cannot go back to.
  virtual Status RevertToSnapshot(Revision revision) = 0;

  /// Zeroes the balance and marks the account; an absent one is left alone.
  virtual void SelfDestruct(const Address& address) = 0;

  /// Affects only a contract that this transaction created.
  virtual void Selfdestruct6780(const Address& address) = 0;

  virtual void SetCode(const Address& address, ByteView code) = 0;
  virtual void SetNonce(const Address& address, uint64_t nonce) = 0;

  /// A write of the current value records nothing.
  virtual void SetState(const Address& address, const Hash& key, const Hash& value) = 0;
  virtual void SetTransientState(const Address& address, const Hash& key, const Hash& value) = 0;

  /// Where the address is absent, so is the slot.
  virtual AccessListFlags SlotInAccessList(const Address& address, const Hash& key) const = 0;

  virtual Revision Snapshot() = 0;

  /// The caller checks that the balance suffices.
  virtual void SubBalance(const Address& address, const U256& amount,
                          BalanceChangeReason reason) = 0;

  /// Refuses to go below zero.
  virtual Status SubRefund(uint64_t gas) = 0;

  /// The witness being recorded, or null.
  virtual evm::Witness* Witness() const = 0;

 protected:
  ~StateDB() = default;
};

}  // namespace cv::evm
