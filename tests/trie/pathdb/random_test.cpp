/*
 * Runs the path database and the hash database through the same random blocks and compares both
 * with a plain in-memory model. `Mutated` makes the next model state, `Apply` turns the difference
 * into trie updates for one database, and `ExpectHolds` reads a whole state back. The fixture
 * keeps the line of states in `states_`, whose last element is the current one; `Advance` extends
 * it and `RollBack` shortens it. The first test mixes blocks with journals, commits, reopenings
 * and rollbacks, while the second reads one state from other threads as blocks are added.
 */
#include <random>
#include <set>
#include <thread>

#include "../fixture.h"
#include "chain/state_account.h"
#include "support/temp_dir.h"
#include "trie/triedb/pathdb/database.h"

namespace cv::pathdb {
namespace {

using trie::Entries;
using trie::Trie;

/// Accounts by address; each has a nonce and slots by their hashes.
struct Account {
  uint64_t Nonce = 0;
  Entries Slots;

  chain::StateAccount Stored() const {
    return {.Nonce = Nonce, .Root = trie::TrieOf(Slots).Hash()};
  }

  bool operator==(const Account&) const = default;
};

using World = std::map<Address, Account>;

struct State {
  Hash Root = chain::EmptyRootHash;
  pathdb::World World;
};

// With only 24 addresses and 12 slots, later blocks often hit what earlier ones wrote. The result
// can equal the input, for instance when the erased addresses were absent to begin with.
World Mutated(World world, std::mt19937& random) {
  for (int i = 0; i < 3; ++i) {
    const auto address = BytesTo<Address>(Bytes(1, random() % 24));
    if (random() % 5 == 0) {
      world.erase(address);
      continue;
    }

    Account& account = world[address];
    account.Nonce = random();
    for (size_t writes = random() % 5; writes > 0; --writes) {
      const Bytes slot = CopyBytes(Keccak256(Bytes(1, random() % 12)));
      if (random() % 3 == 0) {
        account.Slots.erase(slot);
      } else {
        // A value has 1 to 33 bytes and so is not empty, which matters because `Apply` passes an
        // empty value to delete a slot.
        account.Slots[slot] = Bytes(1 + random() % 33, 1 + random() % 200);
      }
    }
  }
  return world;
}

template <class Map>
typename Map::mapped_type ValueOr(const Map& map, const typename Map::key_type& key) {
  // A missing key reads as a default value, so `Changed` can't tell an absent key from one that
  // holds the default.
  return map.contains(key) ? map.at(key) : typename Map::mapped_type();
}

/// The keys under which two maps differ.
template <class Map>
std::set<typename Map::key_type> Changed(const Map& a, const Map& b) {
  std::set<typename Map::key_type> keys;
  // Both maps are walked because a key may be in just one of them; the set drops those met twice.
  for (const Map* map : {&a, &b}) {
    for (const auto& [key, value] : *map) {
      if (ValueOr(a, key) != ValueOr(b, key)) {
        keys.insert(key);
      }
    }
  }
  return keys;
}

/// Takes the tries of `db` from one state to the next, and gives the new root.
Hash Apply(triedb::Database& db, const State& from, const World& to, uint64_t block) {
  trie::MergedNodeSet nodes;
  const auto commit = [&](Trie& trie) {
    const trie::CommitResult result = trie.Commit(/*collect_leaf=*/true);
    if (result.Nodes) {
      Must(nodes.Merge(*result.Nodes));
    }
    return result.Root;
  };

  auto states = std::make_shared<trie::StateSet>();
  // Tries are opened at the old roots and nothing reaches the database before the single `Update`
  // at the end, so accounts and storage move on together.
  Trie accounts = Must(Trie::Open(trie::TrieID(from.Root), db));
  for (const Address& address : Changed(from.World, to)) {
    const Account before = ValueOr(from.World, address);
    // For a deleted account this is a default `Account` without slots. Each old slot then counts
    // as changed and is removed, and the old values go into the history.
    const Account after = ValueOr(to, address);
    const Hash key = Keccak256(address);

    Trie storage = Must(Trie::Open(trie::StorageTrieID(from.Root, key, before.Stored().Root), db));
    for (const Bytes& slot : Changed(before.Slots, after.Slots)) {
      Must(storage.Update(slot, ValueOr(after.Slots, slot)));
      // The state set takes the value from before the block, with empty bytes for a slot that did
      // not exist. Rolling back depends on this direction.
      states->Storages[address][BytesToHash(slot)] = ValueOr(before.Slots, slot);
    }

    // The storage trie has to be committed first, since its root is part of the account that goes
    // into the account trie.
    const chain::StateAccount stored{.Nonce = after.Nonce, .Root = commit(storage)};
    Must(accounts.Update(key, to.contains(address) ? chain::AccountRLP(stored) : Bytes()));
    states->Accounts[address] =
        from.World.contains(address) ? chain::SlimAccountRLP(before.Stored()) : Bytes();
  }

  const Hash root = commit(accounts);
  Must(db.Update(root, from.Root, block, nodes, states));
  return root;
}

void ExpectHolds(const triedb::Database& db, const State& state) {
  Entries expected;
  for (const auto& [address, account] : state.World) {
    const Hash key = Keccak256(address);
    const chain::StateAccount stored = account.Stored();
    expected[CopyBytes(key)] = chain::AccountRLP(stored);
    // Opening by the model's storage root already fails if the database has other contents under
    // it. Surplus or missing accounts show up in the comparison of the whole account trie below.
    Trie storage = Must(Trie::Open(trie::StorageTrieID(state.Root, key, stored.Root), db));
    EXPECT_EQ(trie::EntriesOf(storage), account.Slots);
  }
  Trie accounts = Must(Trie::Open(trie::TrieID(state.Root), db));
  EXPECT_EQ(trie::EntriesOf(accounts), expected);
}

class PathAgainstHash : public testing::TestWithParam<Config> {
 protected:
  void Advance() {
    const World world = Mutated(states_.back().World, random_);
    // An unchanged world is skipped, as it would add a state with the same root as its parent. The
    // block number is the size of `states_` before the push, so the state at index n comes from
    // block n.
    if (world != states_.back().World) {
      const Hash root = Apply(*by_path_, states_.back(), world, states_.size());
      ASSERT_EQ(Apply(by_hash_, states_.back(), world, states_.size()), root);
      states_.push_back({root, world});
    }
  }

  void Reopen() {
    // The new `Database` is built as an argument, before `emplace` destroys the old one, so the
    // old one must be closed by then.
    ASSERT_OK(by_path_->Close());
    by_path_.emplace(disk_, std::make_unique<Database>(disk_, GetParam()));
  }

  /// Goes back to one of the last few states below the disk layer.
  void RollBack() {
    // Counts only recoverable states. If states 0 to 10 exist, 8 and below are recoverable and
    // `skip` is 1, then 9 doesn't count and 10 is popped; 8 counts and 9 is popped, which leaves 8
    // as the last. The hash database needs no such step, because `Apply` opens its tries by the
    // older root.
    for (int skip = 1 + random_() % 6; skip > 0; states_.pop_back()) {
      ASSERT_GT(states_.size(), 1);
      skip -= Must(by_path_->Recoverable(states_.end()[-2].Root)) ? 1 : 0;
    }
    ASSERT_OK(by_path_->Recover(states_.back().Root));
  }

  // The fixed seed makes a failing run repeatable.
  std::mt19937 random_{20241221};
  test::TempDir dir_;
  // Must be declared before `by_path_`, which is built from it. Holding it here lets the stored
  // data outlive a closed database.
  std::shared_ptr<storage::Database> disk_ =
      storage::NewDatabase(std::make_shared<storage::MemoryStore>(), dir_.Name());
  std::optional<triedb::Database> by_path_{std::in_place, disk_,
                                           std::make_unique<Database>(disk_, GetParam())};
  triedb::Database by_hash_{storage::NewMemoryDatabase()};
  // One default state, the empty world under the empty root, so `back()` is valid from the start.
  std::vector<State> states_{1};
};

INSTANTIATE_TEST_SUITE_P(
    Configs, PathAgainstHash,
    testing::Values(Config{.StateHistory = 0},
                    Config{.StateHistory = 30, .CleanCacheSize = 2000, .DirtyCacheSize = 6000}));

TEST_P(PathAgainstHash, BothGiveTheSameRootsAndValues) {
  // Journal and reopen, commit, reopen, roll back; a dot is a run of blocks.
  for (const char step : std::string_view("........j.rj.......r.c.jcor.crr.j")) {
    SCOPED_TRACE(fmt::format("step {} at state {}", step, states_.size() - 1));
    if (step == '.') {
      for (int i = 0; i < 20; ++i) {
        Advance();
      }
    } else if (step == 'j') {
      ASSERT_OK(by_path_->Journal(states_.back().Root));
      Reopen();
    } else if (step == 'c') {
      ASSERT_OK(by_path_->Commit(states_.back().Root, false));
    } else if (step == 'o') {
      // Reopening without a journal loses nothing here, because the only such step comes right
      // after a commit.
      Reopen();
    } else {
      RollBack();
    }

    ExpectHolds(*by_path_, states_.back());
    ExpectHolds(by_hash_, states_.back());
    // An older state may no longer be readable, as when a commit has gone past it. It is checked
    // only if there is a reader for its root.
    if (const State& older = states_[random_() % states_.size()]; by_path_->Reader(older.Root)) {
      ExpectHolds(*by_path_, older);
    }
  }
}

TEST_P(PathAgainstHash, ReadersOfALiveStateAreUndisturbedByTheWriter) {
  for (int i = 0; i < 140; ++i) {
    Advance();
  }

  // A copy, since `Advance` grows `states_` and may move its elements while the readers run.
  const State watched = states_.back();
  std::vector<std::jthread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        ExpectHolds(*by_path_, watched);
        EXPECT_GT(by_path_->Size().Diffs, StorageSize(0));
        // A live state is not one to recover, so this also shows that the watched state stays
        // above the disk layer throughout.
        EXPECT_THAT(by_path_->Recoverable(watched.Root), Gives(false));
      }
    });
  }
  // Only this thread touches `random_` and `states_`. When the test ends, the threads are stopped
  // and joined before `watched` is destroyed.
  for (int i = 0; i < 100; ++i) {
    Advance();
  }
}

}  // namespace
}  // namespace cv::pathdb
