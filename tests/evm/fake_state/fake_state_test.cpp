/*
 * Runs the EVM over FakeState, an implementation of StateDB on plain maps, to show that it reaches
 * the world state through that interface alone. What a revert must restore sits in one World
 * value: Snapshot copies it, and RevertToSnapshot puts a copy back. `Committed` and
 * `BalanceChanges` lie outside it and survive a revert. The test calls Prepare before the call,
 * since that fills the warm addresses and the committed storage; afterwards it compares slots,
 * balances and the recorded changes.
 */
#include <map>
#include <set>

#include "base/keccak.h"
#include "chain/hashes.h"
#include "evm/assembler.h"
#include "evm/evm.h"
#include "support/matchers.h"

// The EVM over a world state of its own: plain maps in place of the state database.
namespace cv::evm {
namespace {

struct Account {
  U256 Balance;
  uint64_t Nonce = 0;
  Bytes Code;
  std::map<Hash, Hash> Storage;
};

/// Keeps whole copies for its revisions, and writes down each change of a balance.
class FakeState final : public StateDB {
 public:
  // Whatever the EVM changes and may have to undo belongs in here; a field kept elsewhere in the
  // class would not be reverted.
  struct World {
    std::map<Address, Account> Accounts;
    std::map<std::pair<Address, Hash>, Hash> Transient;
    std::set<Address> WarmAddresses;
    std::set<std::pair<Address, Hash>> WarmSlots;
    uint64_t Refund = 0;
  };

  World Now;
  std::map<Address, std::map<Hash, Hash>> Committed;  ///< At `Prepare`.
  // In the order of the calls, including changes by 0 and those that a revert undid later.
  std::vector<std::string> BalanceChanges;

  // True where the address was cold until now, as `insert` tells.
  bool AddAddressToAccessList(const Address& address) override {
    return Now.WarmAddresses.insert(address).second;
  }
  void AddBalance(const Address& address, const U256& amount, BalanceChangeReason reason) override {
    BalanceChanges.push_back(fmt::format("{} +{} {}", address, amount, ReasonName(reason)));
    // `operator[]` creates a missing account, even for an amount of 0.
    Now.Accounts[address].Balance += amount;
  }
  void AddLog(chain::Log) override {}
  void AddPreimage(const Hash&, ByteView) override {}
  void AddRefund(uint64_t gas) override { Now.Refund += gas; }
  // Warms the address along with the slot, but the result speaks of the slot alone.
  bool AddSlotToAccessList(const Address& address, const Hash& key) override {
    Now.WarmAddresses.insert(address);
    return Now.WarmSlots.insert({address, key}).second;
  }
  bool AddressInAccessList(const Address& address) const override {
    return Now.WarmAddresses.contains(address);
  }
  // Replaces an account that exists already, with its balance, code and storage.
  void CreateAccount(const Address& address) override { Now.Accounts[address] = {}; }
  void CreateContract(const Address&) override {}
  // Storage doesn't count: an account with nothing but slots is empty, as is one that is missing.
  bool Empty(const Address& address) override {
    const Account* account = Find(address);
    return !account || (account->Nonce == 0 && account->Balance.IsZero() && account->Code.empty());
  }
  bool Exist(const Address& address) override { return Find(address) != nullptr; }
  // Looks the account up through Find, as the other getters do, so that asking about an address
  // doesn't bring an account into being and change what Exist says.
  U256 GetBalance(const Address& address) override {
    return Find(address) ? Find(address)->Balance : 0;
  }
  Code GetCode(const Address& address) override {
    return Find(address) ? Code(Find(address)->Code) : Code();
  }
  // A missing account gives the zero hash, while one without code gives the hash of no bytes;
  // EXTCODEHASH tells the two apart.
  Hash GetCodeHash(const Address& address) override {
    return Find(address) ? Keccak256(Find(address)->Code) : Hash();
  }
  size_t GetCodeSize(const Address& address) override { return GetCode(address).size(); }
  // Stays at the values of the last Prepare whatever SetState does since, which lets the gas rules
  // compare a slot's original and current value. What wasn't stored then reads as zero.
  Hash GetCommittedState(const Address& address, const Hash& key) override {
    return Committed[address][key];
  }
  uint64_t GetNonce(const Address& address) override {
    return Find(address) ? Find(address)->Nonce : 0;
  }
  uint64_t GetRefund() const override { return Now.Refund; }
  Hash GetState(const Address& address, const Hash& key) override {
    return Find(address) ? Find(address)->Storage[key] : Hash();
  }
  Hash GetStorageRoot(const Address&) override { return {}; }
  Hash GetTransientState(const Address& address, const Hash& key) const override {
    const auto found = Now.Transient.find({address, key});
    return found != Now.Transient.end() ? found->second : Hash();
  }
  bool HasSelfDestructed(const Address&) override { return false; }
  // There is no cache to return a reference to, so a call ends the program; the chain of this test
  // doesn't turn the verkle rules on.
  chain::verkle::PointCache& PointCache() const override { Panic("no verkle rules here"); }
  Status Prepare(const chain::Rules&, const Address& sender, const Address&,
                 const std::optional<Address>& destination, std::span<const Address> precompiles,
                 std::span<const chain::AccessTuple>) override {
    // Assigns and doesn't add, so addresses warmed before this point turn cold again.
    Now.WarmAddresses = {precompiles.begin(), precompiles.end()};
    Now.WarmAddresses.insert(sender);
    if (destination) {
      Now.WarmAddresses.insert(*destination);
    }
    Now.WarmSlots.clear();
    Now.Transient.clear();
    // Copies the storage of the accounts that exist now. One created later has no entry, and its
    // slots count as zero originally.
    for (const auto& [address, account] : Now.Accounts) {
      Committed[address] = account.Storage;
    }
    return {};
  }
  Status RevertToSnapshot(Revision revision) override {
    // The copy has to be taken before the resize destroys it. Going back to revision 1 of 0 to 3
    // restores copy 1 and leaves only 0, so the later IDs can't be used any more. `at` throws for
    // an ID that isn't held.
    Now = revisions_.at(revision.ID);
    revisions_.resize(revision.ID);
    return {};
  }
  void SelfDestruct(const Address&) override {}
  void Selfdestruct6780(const Address&) override {}
  void SetCode(const Address& address, ByteView code) override {
    Now.Accounts[address].Code = CopyBytes(code);
  }
  void SetNonce(const Address& address, uint64_t nonce) override {
    Now.Accounts[address].Nonce = nonce;
  }
  void SetState(const Address& address, const Hash& key, const Hash& value) override {
    Now.Accounts[address].Storage[key] = value;
  }
  void SetTransientState(const Address& address, const Hash& key, const Hash& value) override {
    Now.Transient[{address, key}] = value;
  }
  // The two flags are independent: an address may be warm while this slot of it is cold.
  AccessListFlags SlotInAccessList(const Address& address, const Hash& key) const override {
    return {AddressInAccessList(address), Now.WarmSlots.contains({address, key})};
  }
  Revision Snapshot() override {
    revisions_.push_back(Now);
    // The ID is the index of the copy just added, so the first is 0. Copies stay after a call that
    // succeeds, which keeps the earlier IDs valid.
    return {.ID = static_cast<int64_t>(revisions_.size() - 1)};
  }
  void SubBalance(const Address& address, const U256& amount, BalanceChangeReason reason) override {
    BalanceChanges.push_back(fmt::format("{} -{} {}", address, amount, ReasonName(reason)));
    Now.Accounts[address].Balance -= amount;
  }
  Status SubRefund(uint64_t gas) override {
    // The counter is unsigned and would wrap around; on failure it is left as it was.
    if (gas > Now.Refund) {
      return Error("refund below zero");
    }
    Now.Refund -= gas;
    return {};
  }
  evm::Witness* Witness() const override { return nullptr; }

 private:
  // The pointer stays good while other accounts are added, as a map doesn't move its nodes, but
  // not past a revert, which assigns the whole map.
  Account* Find(const Address& address) {
    const auto found = Now.Accounts.find(address);
    return found != Now.Accounts.end() ? &found->second : nullptr;
  }

  std::vector<World> revisions_;
};

// Takes the state as non-const because GetState adds a zero entry for a slot that an existing
// account hasn't stored.
U256 SlotOf(FakeState& state, const Address& address, uint64_t key) {
  return state.GetState(address, U256ToHash(key)).ToU256();
}

TEST(EVM, RunsOverAStateOfItsOwn) {
  // Stores 42, sends 5 to `kOther`, and stores what it then sees of that balance plus the 42.
  const Bytes main =
      Assemble("42 1 SSTORE  0 0 0 0 5 0xcc GAS CALL POP  0xcc BALANCE 1 SLOAD ADD 2 SSTORE");
  const struct {
    std::string_view Callee;
    uint64_t Sent;  ///< As the callee stored it, and as it stays on its account.
  } cases[] = {
      {"CALLVALUE 0 SSTORE", 5},
      // The revert undoes the callee's store and the transfer, but not what the fake heard.
      {"CALLVALUE 0 SSTORE 0 0 REVERT", 0},
  };
  chain::ChainConfig chain = {.ChainID = 1};
  // Activates the forks up to London from block 0. Later ones are left unset, which the programs
  // allow for: the assembler writes 0 as PUSH1.
  chain.HomesteadBlock = chain.EIP150Block = chain.EIP155Block = chain.EIP158Block = 0;
  chain.ByzantiumBlock = chain.ConstantinopleBlock = chain.PetersburgBlock = 0;
  chain.IstanbulBlock = chain.BerlinBlock = chain.LondonBlock = 0;

  for (const auto& test : cases) {
    FakeState state;
    state.Now.Accounts[kMain] = {.Balance = 100, .Code = main};
    state.Now.Accounts[kOther] = {.Code = Assemble(test.Callee)};
    EVM evm({}, {}, state, chain);
    ASSERT_OK(state.Prepare(evm.Rules(), kSender, {}, kMain, {}, {}));

    // Succeeds in both cases: a callee's revert only makes CALL push 0, which the program pops.
    EXPECT_OK(evm.Call(kSender, kMain, {}, kPlentyOfGas, 0).Status) << test.Callee;
    EXPECT_EQ(SlotOf(state, kMain, 1), 42) << test.Callee;
    // 42 + 5 = 47 where the callee keeps the money, and 42 where the revert has put the old
    // balance back before BALANCE reads it.
    EXPECT_EQ(SlotOf(state, kMain, 2), 42 + test.Sent) << test.Callee;
    EXPECT_EQ(SlotOf(state, kOther, 0), test.Sent) << test.Callee;
    EXPECT_EQ(state.GetBalance(kMain), 100 - test.Sent) << test.Callee;
    EXPECT_EQ(state.GetBalance(kOther), test.Sent) << test.Callee;
    // The outer call moves 0 and is still recorded on both sides. The list is the same in both
    // cases, as the revert restores the world and adds no changes of its own.
    EXPECT_THAT(state.BalanceChanges,
                testing::ElementsAre(fmt::format("{} -0 BalanceChangeTransfer", kSender),
                                     fmt::format("{} +0 BalanceChangeTransfer", kMain),
                                     fmt::format("{} -5 BalanceChangeTransfer", kMain),
                                     fmt::format("{} +5 BalanceChangeTransfer", kOther)))
        << test.Callee;
  }
}

}  // namespace
}  // namespace cv::evm
