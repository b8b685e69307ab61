#pragma once

#include <absl/container/node_hash_map.h>

#include "base/duration.h"
#include "chain/access_list.h"
#include "chain/log.h"
#include "evm/world/access_events.h"
#include "evm/world/state_db.h"
#include "state/access_list.h"
#include "state/journal.h"
#include "state/state_object.h"
#include "state/transient_storage.h"

namespace cv::chain {
struct Rules;
struct TransactionConditional;
}  // namespace cv::chain

namespace cv::state {

class Database;
class Reader;
class TriePrefetcher;
struct AccountDelete;
struct StateUpdate;

/// What a `StateDB` has done. A commit reports the counts and clears them. Times are taken only
/// while metrics are switched on.
struct Statistics {
  struct Counts {
    int64_t AccountLoaded = 0;
    int64_t AccountUpdated = 0;
    int64_t AccountDeleted = 0;
    int64_t StorageLoaded = 0;
    int64_t StorageUpdated = 0;
    int64_t StorageDeleted = 0;
  } Count;

  Duration AccountReads{};
  Duration AccountHashes{};
  Duration AccountUpdates{};
  Duration AccountCommits{};
  Duration StorageReads{};
  Duration StorageUpdates{};
  Duration StorageCommits{};
  Duration SnapshotCommits{};
  Duration TrieDBCommits{};
};

/// The world state that the EVM runs against, and the one implementation of its state interface:
/// the accounts at one committed root, with the changes of one block on top, and a journal that can
/// undo those of the current transaction.
///
/// An absent account reads as zero, and writing to it creates it. A failed read from the backend
/// also reads as zero, but is remembered: see `Error`. For one thread at a time.
class StateDB final : public evm::StateDB {
 public:
  /// The backend must outlive the state.
  static Result<StateDB> New(const Hash& root, state::Database& database);

  StateDB(StateDB&&) noexcept = default;
  StateDB& operator=(StateDB&&) noexcept = default;

  /// An independent state with the same content and revisions, but no hooks, statistics or
  /// prefetcher.
  StateDB Copy() const;

  state::Database& Database() const { return *database_; }
  Trie& GetTrie() const { return *trie_; }
  Result<std::shared_ptr<Trie>> OpenStorageTrie(const Address& address);
  const Hash& OriginalRoot() const { return original_root_; }
  const Statistics& Stats() const { return stats_; }

  /// The first failure of the backend. A state that has one cannot be committed.
  const Status& Error() const { return error_; }

  /// The hooks, if any, must outlive the state.
  void SetLogger(const evm::Hooks* hooks) { hooks_ = hooks; }

  /// Loads the trie nodes that the next root will need in the background, until that root is
  /// computed. `name` goes into the names of the meters. A witness, if one is given, gets the nodes
  /// of all that is read or written meanwhile.
  void StartPrefetcher(std::string_view name, std::shared_ptr<evm::Witness> witness = nullptr);
  void StopPrefetcher();

  /// The witness being recorded, or null.
  evm::Witness* Witness() const override { return witness_.get(); }

  /// Null unless the state is in a verkle tree.
  evm::AccessEvents* AccessEvents() { return access_events_ ? &*access_events_ : nullptr; }
  chain::verkle::PointCache& PointCache() const override;

  /// Keeps root computation and commit on the calling thread.
  void MakeSinglethreaded() { singlethreaded_ = true; }

  // Accounts. One that has self-destructed exists until its transaction ends.

  bool Exist(const Address& address) override { return Find(address) != nullptr; }
  bool Empty(const Address& address) override;
  bool HasSelfDestructed(const Address& address) override;
  U256 GetBalance(const Address& address) override;
  uint64_t GetNonce(const Address& address) override;
  evm::Code GetCode(const Address& address) override;
  size_t GetCodeSize(const Address& address) override;

  /// Zero for an absent account, unlike the hash of no code.
  Hash GetCodeHash(const Address& address) override;

  /// As last computed; zero for an absent account.
  Hash GetStorageRoot(const Address& address) override;

  /// Balances wrap around. Adding zero touches an empty account.
  void AddBalance(const Address& address, const U256& amount,
                  evm::BalanceChangeReason reason) override;
  void SubBalance(const Address& address, const U256& amount,
                  evm::BalanceChangeReason reason) override;
  void SetBalance(const Address& address, const U256& amount, evm::BalanceChangeReason reason);
  void SetNonce(const Address& address, uint64_t nonce) override;
  void SetCode(const Address& address, ByteView code) override;

  /// Puts a fresh account at the address.
  void CreateAccount(const Address& address) override { Create(address); }

  /// Marks an existing account as a contract that this transaction created.
  void CreateContract(const Address& address) override;

  void SelfDestruct(const Address& address) override;

  /// Affects only a contract that this transaction created.
  void Selfdestruct6780(const Address& address) override;

  // Storage.

  /// The slot at all its stages. The reference lasts until the next call.
  const Slot& GetSlot(const Address& address, const Hash& key);
  Hash GetState(const Address& address, const Hash& key) override;
  Hash GetCommittedState(const Address& address, const Hash& key) override;
  void SetState(const Address& address, const Hash& key, const Hash& value) override;

  /// Replaces the account's whole storage.
  void SetStorage(const Address& address, const Storage& storage);

  /// Checks what a conditional transaction asks of accounts, but not its bounds on the block.
  Status CheckTransactionConditional(const chain::TransactionConditional& conditional);

  // The current transaction.

  /// Starts a transaction: empties the transient storage and, under EIP-2929, warms a fresh access
  /// list. Earlier revisions become invalid; the refund counter runs on until `Finalise`.
  Status Prepare(const chain::Rules& rules, const Address& sender, const Address& coinbase,
                 const std::optional<Address>& destination, std::span<const Address> precompiles,
                 std::span<const chain::AccessTuple> list = {}) override;

  /// What later logs are stamped with.
  void SetTxContext(const Hash& hash, uint64_t index);
  uint64_t TxIndex() const { return tx_index_; }

  Hash GetTransientState(const Address& address, const Hash& key) const override {
    return transient_.Get(address, key);
  }
  void SetTransientState(const Address& address, const Hash& key, const Hash& value) override;

  bool AddressInAccessList(const Address& address) const override {
    return warm_.ContainsAddress(address);
  }
  AccessList::Flags SlotInAccessList(const Address& address, const Hash& key) const override {
    return warm_.Contains(address, key);
  }

  /// These tell whether the address, or the slot, was cold, which saves asking first.
  bool AddAddressToAccessList(const Address& address) override;
  bool AddSlotToAccessList(const Address& address, const Hash& key) override;

  uint64_t GetRefund() const override { return refund_; }
  void AddRefund(uint64_t gas) override;

  /// Refuses to go below zero, which writing slots behind the gas rules can lead to.
  Status SubRefund(uint64_t gas) override;

  void AddLog(chain::Log log) override;
  const std::vector<chain::Log>& Logs() const { return logs_; }

  /// Stamps the logs of one transaction with their block, and gives them.
  std::vector<chain::Log> GetLogs(const Hash& tx_hash, uint64_t block_number,
                                  const Hash& block_hash);

  /// The first preimage of a hash stays.
  void AddPreimage(const Hash& hash, ByteView preimage) override;
  const absl::flat_hash_map<Hash, Bytes>& Preimages() const { return preimages_; }

  evm::Revision Snapshot() override { return journal_.Snapshot(); }

  /// Fails, and changes nothing, for a revision that was reverted already, that an unrelated state
  /// issued, or that is older than the last `Prepare` or `Finalise`.
  Status RevertToSnapshot(evm::Revision revision) override;

  // The end of a transaction and of a block.

  /// Ends the transaction, which can then no longer be reverted: removes the accounts that
  /// self-destructed and, if asked to, the empty ones that it touched.
  void Finalise(bool delete_empty_objects);

  /// Finalises, writes all changes into the tries, and gives the state root.
  Hash IntermediateRoot(bool delete_empty_objects);

  /// Hands the block's changes to the backend. The state cannot be written afterwards: open a new
  /// one at the root that this gives.
  Result<Hash> Commit(uint64_t block, bool delete_empty_objects);

  /// The same, but gives the whole change set.
  Result<StateUpdate> CommitAndFlush(uint64_t block, bool delete_empty_objects);

 private:
  struct Undo;

  /// What the block does to an account.
  struct Mutation {
    bool Deletion = false;
    bool Applied = false;  ///< The account trie holds it already.
  };

  StateDB(state::Database& database, const Hash& root)
      : database_(&database), original_root_(root) {}
  StateDB(const StateDB&) = default;

  StateObject* Find(const Address& address) {
    return recent_ != nullptr && recent_->first == address ? &recent_->second : Load(address);
  }
  StateObject* Load(const Address& address);
  StateObject& FindOrCreate(const Address& address);
  StateObject& Create(const Address& address);
  void Remove(const Address& address);

  /// Null if the backend fails to read it.
  Slot* FindSlot(const Address& address, StateObject& object, const Hash& key);
  void ChangeBalance(const Address& address, StateObject& object, const U256& balance,
                     evm::BalanceChangeReason reason);
  void ChangeCode(const Address& address, const Hash& hash, evm::Code code);
  void Fail(cv::Error error);

  void Raise(auto evm::Hooks::* hook, const auto&... arguments) const {
    if (hooks_ != nullptr && hooks_->*hook) {
      (hooks_->*hook)(arguments...);
    }
  }

  // These need a prefetcher.
  void PrefetchReadAccount(const Address& address);
  void PrefetchReadSlot(const Address& address, const StateObject& object, const Hash& key);
  void PrefetchChanges();
  void AdoptStorageTrie(const Address& address, StateObject& object);
  void AdoptAccountTrie();

  void ClearDestroyedVerkleStorage();
  void UpdateStorageRoots();
  void WitnessTries();
  void WitnessTrie(const Trie& trie);
  void UpdateAccountTrie();
  Result<StateUpdate> CommitTries(bool delete_empty_objects);
  Status HandleDestruction(StateUpdate& update);
  Status DeleteStorage(const Hash& root, AccountDelete& deletion);
  Status CommitObjects(StateUpdate& update);

  /// Calls `task` with every index below `count`, in parallel if that is allowed and worthwhile.
  void RunTasks(size_t count, const std::function<void(size_t)>& task) const;

  state::Database* database_;
  Hash original_root_;
  std::shared_ptr<Trie> trie_;
  bool trie_changed_ = false;  ///< Since it was opened.
  std::shared_ptr<Reader> reader_;
  std::shared_ptr<TriePrefetcher> prefetcher_;
  Status error_;

  absl::node_hash_map<Address, StateObject> objects_;
  /// Instructions mostly ask for the account they asked for last, and then this saves the lookup.
  std::pair<const Address, StateObject>* recent_ = nullptr;
  /// The first object that the block destroyed at each address.
  absl::flat_hash_map<Address, StateObject> destroyed_;
  /// Those of them whose slots a verkle tree no longer holds, since they were last destroyed.
  absl::flat_hash_set<Address> cleared_;
  absl::flat_hash_map<Address, Mutation> mutations_;
  evm::Code last_code_;  ///< That `SetCode` was given.
  Hash last_code_hash_ = chain::EmptyCodeHash;

  Journal journal_;
  std::vector<StateObject> replaced_;  ///< By creations in the journal, oldest first.
  AccessList warm_;
  std::optional<evm::AccessEvents> access_events_;
  TransientStorage transient_;
  uint64_t refund_ = 0;
  Hash tx_hash_;
  uint64_t tx_index_ = 0;
  std::vector<chain::Log> logs_;
  absl::flat_hash_map<Hash, Bytes> preimages_;

  const evm::Hooks* hooks_ = nullptr;
  std::shared_ptr<evm::Witness> witness_;
  Statistics stats_;
  bool singlethreaded_ = false;
};

}  // namespace cv::state
