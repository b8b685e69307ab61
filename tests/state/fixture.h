#pragma once

#include "base/keccak.h"
#include "chain/config.h"
#include "state/database.h"
#include "state/state_db.h"
#include "support/matchers.h"

namespace cv::state {

inline constexpr Address kAlice = HexToAddress("0xa11ce");
inline constexpr Address kBob = HexToAddress("0xb0b");
inline constexpr Address kCarol = HexToAddress("0xca201");
inline constexpr evm::BalanceChangeReason kAnyReason = evm::BalanceChangeUnspecified;

inline Hash Word(uint64_t value) { return U256ToHash(value); }
inline std::string_view Text(const evm::Code& code) { return AsText(code); }

/// An empty state over a backend in memory.
class StateTest : public testing::Test {
 protected:
  StateDB Open(const Hash& root) { return Must(StateDB::New(root, database_)); }

  /// Commits the block, and opens the next one.
  Hash NextBlock() {
    const Hash root = Must(state_.Commit(0, true));
    state_ = Open(root);
    return root;
  }

  /// Commits Alice as a contract with balance 100, nonce 1, the code "old" and 11 in slot 1.
  Hash StoreAlice() {
    state_.SetBalance(kAlice, 100, kAnyReason);
    state_.SetNonce(kAlice, 1);
    state_.SetCode(kAlice, AsBytes("old"));
    state_.SetState(kAlice, Word(1), Word(11));
    return NextBlock();
  }

  /// Moves the committed state to the disk, and deletes the entry whose key ends in `hash`.
  void Lose(const Hash& hash) {
    Must(tries_.Commit(state_.OriginalRoot(), false));
    for (const auto entry = disk_->NewIterator({}, {}); entry->Next();) {
      if (AsText(entry->Key()).ends_with(AsText(hash))) {
        Must(disk_->Delete(entry->Key()));
        return;
      }
    }
    FAIL() << "nothing is stored under " << hash.String();
  }

  /// Loses the node of the account trie that holds the account.
  void LoseAccount(const Address& address) {
    trie::NodeIterator node = Must(state_.GetTrie().NodeIterator({}));
    while (!node.Leaf() || BytesToHash(node.LeafKey()) != Keccak256(address)) {
      ASSERT_TRUE(node.Next());
    }
    Lose(node.Parent());
  }

  std::shared_ptr<storage::Database> disk_ = storage::NewMemoryDatabase();
  triedb::Database tries_{disk_, {.Preimages = true}};
  Database database_{tries_};
  StateDB state_ = Open(chain::EmptyRootHash);
};

}  // namespace cv::state
