/*
 * Runs the same random operations on a StateDB and on a plain model and checks that they agree.
 * Each transaction runs nested frames of changes, some of them reverted on both sides, then
 * compares a few accounts, ends on both sides, and in about half the cases compares the state root
 * too. The choices are drawn from one generator with a fixed seed, so a failure repeats, and
 * adding or dropping a single draw changes the run after it.
 */
#include <random>
#include <set>

#include "codec/rlp/encode.h"
#include "state/fixture.h"

namespace cv::state {
namespace {

constexpr uint64_t kAccounts = 24;  // Enough for roots and commits to run in parallel.
constexpr uint64_t kKeys = 4;

// Index 0 gives 0x100, which keeps the accounts clear of low addresses such as 0x03, whose touch
// outlasts a revert.
Address AddressOf(uint64_t index) { return BytesToAddress(Word(0x100 + index)); }

/// The plainest possible state: a snapshot is a copy, and the root is computed from scratch.
struct Model {
  struct Account {
    uint64_t Nonce = 0;
    U256 Balance;
    Bytes Code;
    std::map<Hash, Hash> Slots;
    std::map<Hash, Hash> Committed;
    bool SelfDestructed = false;
  };

  std::map<Address, Account> Accounts;
  std::map<std::pair<Address, Hash>, Hash> Transient;
  std::set<Address> WarmAddresses;
  std::set<std::pair<Address, Hash>> WarmSlots;
  uint64_t Refund = 0;

  // An empty account goes whatever its slots hold: with nonce 0, balance 0 and no code, a slot of
  // value 2 does not save it. No check for a touch is needed, because no empty account outlives an
  // earlier call, so one found here was changed in this transaction. The last assignment also
  // resets the transient slots, the warm sets and the refund.
  void EndTransaction() {
    std::erase_if(Accounts, [](const auto& entry) {
      const Account& account = entry.second;
      return account.SelfDestructed ||
             (account.Nonce == 0 && account.Balance.IsZero() && account.Code.empty());
    });
    for (auto& [address, account] : Accounts) {
      account.Committed = account.Slots;
    }
    *this = {.Accounts = std::move(Accounts)};
  }

  Hash Root() const {
    triedb::Database tries(storage::NewMemoryDatabase());
    const auto new_trie = [&] {
      return Must(trie::Trie::Open(trie::StateTrieID(chain::EmptyRootHash), tries));
    };

    trie::Trie accounts = new_trie();
    for (const auto& [address, account] : Accounts) {
      trie::Trie slots = new_trie();
      for (const auto& [key, value] : account.Slots) {
        // A zero slot counts as absent, and storing it would change the root. Other values lose
        // their leading zeros, so Word(2) is stored as the single byte 0x02.
        if (!value.IsZero()) {
          Must(slots.Update(Keccak256(key), Must(rlp::EncodeToBytes(value.ToU256()))));
        }
      }
      Must(accounts.Update(Keccak256(address),
                           chain::AccountRLP({account.Nonce, account.Balance, slots.Hash(),
                                              Keccak256(account.Code)})));
    }
    return accounts.Hash();
  }
};

/// Does the same to the state and to its model.
class RandomStateTest : public StateTest {
 protected:
  uint64_t Below(uint64_t limit) { return random_() % limit; }

  void Change() {
    const Address address = AddressOf(Below(kAccounts));
    const Hash key = Word(Below(kKeys));
    const uint64_t number = Below(3);
    const Hash value = Word(number);

    const std::function<void()> changes[] = {
        [&] {
          // Adding 0 still creates the account in the model through operator[], and the state must
          // do likewise, since CompareAccount checks Exist.
          state_.AddBalance(address, number, kAnyReason);
          model_.Accounts[address].Balance += number;
        },
        [&] {
          state_.SetNonce(address, number);
          model_.Accounts[address].Nonce = number;
        },
        [&] { state_.SetCode(address, model_.Accounts[address].Code = Bytes(number, 0xfe)); },
        [&] { state_.SetState(address, key, model_.Accounts[address].Slots[key] = value); },
        [&] {
          for (uint64_t i = 0; i < kKeys; ++i) {
            state_.SetState(address, Word(i), model_.Accounts[address].Slots[Word(i)] = value);
          }
        },
        [&] {
          state_.SetStorage(address, {{key, value}});
          // Rebuilding the account drops its other slots, empties Committed and clears
          // SelfDestructed.
          Model::Account& account = model_.Accounts[address];
          account = {account.Nonce, account.Balance, account.Code, {{key, value}}};
        },
        [&] {
          state_.SelfDestruct(address);
          // Without this check operator[] would create the account, while destroying an absent one
          // must leave it absent.
          if (model_.Accounts.contains(address)) {
            model_.Accounts[address].Balance = 0;
            model_.Accounts[address].SelfDestructed = true;
          }
        },
        [&] { state_.SetTransientState(address, key, model_.Transient[{address, key}] = value); },
        [&] {
          EXPECT_EQ(state_.AddAddressToAccessList(address),
                    model_.WarmAddresses.insert(address).second);
        },
        [&] {
          model_.WarmAddresses.insert(address);
          EXPECT_EQ(state_.AddSlotToAccessList(address, key),
                    model_.WarmSlots.emplace(address, key).second);
        },
        [&] {
          state_.AddRefund(number);
          model_.Refund += number;
        },
    };
    changes[Below(std::size(changes))]();
  }

  void RunFrame(int depth) {
    for (int step = 0; step < 12; ++step) {
      if (depth == 0 || Below(6) != 0) {
        Change();
        continue;
      }

      const evm::Revision revision = state_.Snapshot();
      // The copy covers the refund, the warm sets and the transient slots, since a revert undoes
      // those as well. The generator is outside the model, so its draws go on after a revert.
      const Model before = model_;
      RunFrame(depth - 1);
      if (Below(2) == 0) {
        Must(state_.RevertToSnapshot(revision));
        model_ = before;
      }
    }
  }

  void CompareAccount(const Address& address) {
    ASSERT_EQ(state_.Exist(address), model_.Accounts.contains(address));
    // On an absent account operator[] would insert one and spoil later checks, hence the default.
    // Working on a copy lets the slot lookups below insert zeros without changing the model.
    Model::Account account = state_.Exist(address) ? model_.Accounts[address] : Model::Account();
    ASSERT_EQ(state_.GetNonce(address), account.Nonce);
    ASSERT_EQ(state_.GetBalance(address), account.Balance);
    ASSERT_EQ(state_.GetCodeSize(address), account.Code.size());
    ASSERT_EQ(CopyBytes(state_.GetCode(address)), account.Code);
    ASSERT_EQ(state_.HasSelfDestructed(address), account.SelfDestructed);
    ASSERT_EQ(state_.AddressInAccessList(address), model_.WarmAddresses.contains(address));

    const Hash key = Word(Below(kKeys));
    const std::pair place(address, key);
    ASSERT_EQ(state_.GetState(address, key), account.Slots[key]);
    ASSERT_EQ(state_.GetCommittedState(address, key), account.Committed[key]);
    ASSERT_EQ(state_.GetTransientState(address, key), model_.Transient[place]);
    ASSERT_EQ(state_.SlotInAccessList(address, key).Slot, model_.WarmSlots.contains(place));
  }

  std::mt19937_64 random_{1};
  Model model_;
};

TEST_F(RandomStateTest, AgreesWithAPlainModel) {
  for (int transaction = 0; transaction < 500; ++transaction) {
    SCOPED_TRACE(transaction);
    // Prepare warms kAlice in the state but not in the model. The probes don't notice, as they
    // only reach 0x100 to 0x117.
    ASSERT_OK(state_.Prepare({.IsEIP2929 = true}, kAlice, kAlice, {}, {}));
    RunFrame(3);

    // Reading loads things, so most stay unread.
    ASSERT_EQ(state_.GetRefund(), model_.Refund);
    for (int probe = 0; probe < 6; ++probe) {
      ASSERT_NO_FATAL_FAILURE(CompareAccount(AddressOf(Below(kAccounts))));
    }

    model_.EndTransaction();
    // Half the transactions on average are only finalised, so changes of several can pile up
    // before a root is computed.
    if (const uint64_t ending = Below(4); ending == 0) {
      ASSERT_EQ(NextBlock(), model_.Root());
    } else if (ending == 1) {
      ASSERT_EQ(state_.IntermediateRoot(true), model_.Root());
    } else {
      state_.Finalise(true);
    }
  }
}

}  // namespace
}  // namespace cv::state
