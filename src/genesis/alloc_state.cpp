/*
 * Computes the state root of a genesis allocation in two ways. Without a database, accounts are
 * hashed in parallel into leaves, which are sorted and fed to a stack trie that yields the root.
 * With a database, the accounts are written through a state database and committed, and flushing
 * then also commits the trie database. Both ways convert balances with the same function, so both
 * fail on the same oversized balance.
 */
#include "genesis/alloc_state.h"

#include <algorithm>

#include "base/keccak.h"
#include "base/tasks.h"
#include "chain/state_account.h"
#include "codec/rlp/raw.h"
#include "state/database.h"
#include "state/state_db.h"
#include "trie/stack_trie.h"

namespace cv::genesis {
namespace {

constexpr size_t kAccountsPerTask = 128;

/// An entry of a state trie or a storage trie.
struct Leaf {
  Hash Key;
  Bytes Value;
};

Result<U256> BalanceOf(const Address& address, const chain::Account& account) {
  // An account without a balance counts as zero; only a balance that is present can overflow.
  const std::optional<U256> balance = account.Balance ? account.Balance->ToU256() : U256();
  if (!balance) {
    return Errorf("overflow: balance of {} does not fit 256 bits", address);
  }
  return *balance;
}

Result<Hash> RootOf(std::vector<Leaf>& leaves) {
  // A stack trie takes its keys in ascending order, and the leaves arrive in the order of the
  // unhashed keys. This reorders the caller's vector.
  std::ranges::sort(leaves, {}, &Leaf::Key);

  trie::StackTrie trie;
  for (const Leaf& leaf : leaves) {
    CV_TRY(trie.Update(leaf.Key, leaf.Value));
  }
  return trie.Hash();
}

Result<Hash> StorageRoot(const chain::Storage& storage) {
  std::vector<Leaf> leaves;
  for (const auto& [slot, value] : storage) {
    // A zero slot is the same as an absent one, so a leaf for it would change the root.
    if (!value.IsZero()) {
      leaves.push_back({.Key = Keccak256(slot)});
      // Leading zeroes are dropped before encoding: a slot holding 5 becomes the single byte 0x05.
      rlp::AppendBytes(leaves.back().Value, TrimLeftZeroes(value));
    }
  }
  return RootOf(leaves);
}

/// Fills `leaves` from as many accounts, from `next` on. Most of an L2 genesis is one run of equal
/// proxies, so code and storage are hashed only where they differ from the account before.
Status HashAccounts(chain::GenesisAlloc::const_iterator next, std::span<Leaf> leaves) {
  const chain::Account* previous = nullptr;
  chain::StateAccount state;
  for (Leaf& leaf : leaves) {
    const auto& [address, account] = *next++;

    state.Nonce = account.Nonce;
    state.Balance = CV_TRY(BalanceOf(address, account));
    // `state` outlives the iteration, so an equal account reuses the hash computed for an earlier
    // one. The first account of each share has no predecessor and is always hashed.
    if (!previous || account.Code != previous->Code) {
      state.CodeHash = Keccak256(account.Code);
    }
    if (!previous || account.Storage != previous->Storage) {
      state.Root = CV_TRY(StorageRoot(account.Storage));
    }

    leaf = {Keccak256(address), chain::AccountRLP(state)};
    previous = &account;
  }
  return {};
}

/// Goes straight to the root, which saves building, encoding and storing nodes that nobody reads.
Result<Hash> MerkleRoot(const chain::GenesisAlloc& alloc) {
  std::vector<Leaf> leaves(alloc.size());

  TaskGroup tasks;
  auto first = alloc.begin();
  // Each task fills its own share, so the tasks need no lock: 300 accounts give shares of 128, 128
  // and 44. The iterator and the span are captured by value because both move on here.
  for (std::span rest(leaves); !rest.empty();) {
    const std::span share = rest.first(std::min(kAccountsPerTask, rest.size()));
    tasks.Run([first, share] { return HashAccounts(first, share); });
    std::advance(first, share.size());
    rest = rest.subspan(share.size());
  }
  // The leaves are complete only after this, and sorting them earlier would race with the tasks.
  CV_TRY(tasks.Wait());

  return RootOf(leaves);
}

Result<Hash> CommitState(const chain::GenesisAlloc& alloc, state::Database& database) {
  state::StateDB state = CV_TRY(state::StateDB::New(chain::EmptyRootHash, database));

  for (const auto& [address, account] : alloc) {
    state.AddBalance(address, CV_TRY(BalanceOf(address, account)),
                     evm::BalanceChangeReason::BalanceIncreaseGenesisBalance);
    state.SetCode(address, account.Code);
    state.SetNonce(address, account.Nonce);
    for (const auto& [slot, value] : account.Storage) {
      state.SetState(address, slot, value);
    }
  }
  // Keeping empty objects makes accounts without nonce, balance and code count towards the root,
  // as they do in `MerkleRoot`.
  return state.Commit(/*block=*/0, /*delete_empty_objects=*/false);
}

}  // namespace

Result<Hash> HashAlloc(const chain::GenesisAlloc& alloc) { return MerkleRoot(alloc); }

Status CheckAlloc(const chain::GenesisAlloc& alloc) {
  for (const auto& [address, account] : alloc) {
    CV_TRY(BalanceOf(address, account));
  }
  return {};
}

Result<Hash> HashAlloc(const chain::GenesisAlloc& alloc, state::Database& database) {
  return CommitState(alloc, database);
}

Result<Hash> FlushAlloc(const chain::GenesisAlloc& alloc, state::Database& database) {
  const Hash root = CV_TRY(CommitState(alloc, database));
  // An empty state has no root node to write.
  if (root != chain::EmptyRootHash) {
    CV_TRY(database.TrieDB().Commit(root, /*report=*/true));
  }
  return root;
}

}  // namespace cv::genesis
