/*
 * Checks that a state with a snapshot tree or a prefetcher gives the same reads, roots and updates
 * as a plain one. RunBlock makes random changes from a seed and returns what it read, so two
 * states given the same seed can be compared. The other tests take away a storage trie, start a
 * prefetcher late, replay reads from a witness alone, or count a fetcher's work.
 */
#include <random>
#include <thread>

#include "evm/world/witness.h"
#include "state/fixture.h"
#include "state/snapshot/tree.h"
#include "state/state_update.h"
#include "state/subfetcher.h"
#include "state/witness_database.h"

// States with a snapshot tree or a prefetcher, which must change nothing but their speed.
namespace cv::state {
namespace {

constexpr uint64_t kAccounts = 200;

Address AddressOf(uint64_t index) { return BytesToAddress(Word(0x100 + index % kAccounts)); }

/// Gives all that it read.
std::vector<Hash> RunBlock(StateDB& state, uint64_t seed, int steps) {
  std::mt19937_64 random(seed);
  std::vector<Hash> seen;
  for (int step = 0; step < steps; ++step) {
    const Address address = AddressOf(random());
    const Hash key = Word(random() % 4);
    seen.push_back(state.GetState(address, key));
    seen.push_back(Word(state.GetNonce(address)));

    // Of 32 actions 20 write, 2 destroy, 1 sets storage, 1 takes the root and 8 finalise. About a
    // third of the written values are zero, which clears the slot.
    if (const uint64_t action = random() % 32; action < 20) {
      state.SetNonce(address, 1 + random() % 9);
      state.SetState(address, key, Word(random() % 3));
    } else if (action < 22) {
      state.SelfDestruct(address);
    } else if (action == 22) {
      state.SetStorage(address, {{key, key}});
    } else if (action == 23) {
      seen.push_back(state.IntermediateRoot(true));
    } else {
      state.Finalise(true);
    }
  }
  return seen;
}

using AcceleratedTest = StateTest;

TEST_F(AcceleratedTest, AgreesWithAPlainStateBesideGenerationAndReaders) {
  triedb::Database tries(storage::NewMemoryDatabase());
  snapshot::Tree tree({.CacheSize = 1}, storage::NewMemoryDatabase(), tries);
  Database database(tries, &tree);
  Hash root = chain::EmptyRootHash;
  tree.Rebuild(root);

  // Its answers are dropped: it only keeps reading the disk layer while the tree is rebuilt and
  // capped beside it. Declared after the tree, it is stopped and joined first.
  const std::jthread reader([&](const std::stop_token& stop) {
    for (uint64_t i = 0; !stop.stop_requested(); ++i, std::this_thread::yield()) {
      if (const auto disk = tree.Snapshot(tree.DiskRoot())) {
        (void)disk->Account(Keccak256(AddressOf(i)));
      }
    }
  });

  for (uint64_t block = 0; block < 200; ++block) {
    SCOPED_TRACE(block);
    const int steps = block == 0 ? 2000 : 20;
    StateDB state = Must(StateDB::New(root, database));
    state.StartPrefetcher("test", block % 2 == 0 ? std::make_shared<evm::Witness>() : nullptr);
    ASSERT_EQ(RunBlock(state, block, steps), RunBlock(state_, block, steps));

    const StateUpdate update = Must(state.CommitAndFlush(block, true));
    const StateUpdate expected = Must(state_.CommitAndFlush(block, true));
    ASSERT_EQ(root = update.Root, expected.Root);
    ASSERT_TRUE(update.Origins->Storages == expected.Origins->Storages);
    state_ = Open(root);

    // Blocks 0, 10, 20, 30 and 40 start a rebuild, and generation is awaited only at 9, 19 and so
    // on, so the blocks between may run while it is still going.
    if (block < 50 && block % 10 == 0) {
      tree.Rebuild(root);
    } else if (block < 50) {
      ASSERT_OK(tree.Cap(root, static_cast<int64_t>(block % 3)));
    }
    if (block % 10 == 9) {
      ASSERT_OK(tree.AwaitGeneration());
      ASSERT_OK(tree.Verify(root));
    }
  }
  // No Cap is called above for the last 150 blocks, so it is the commits that keep the layers at
  // 129.
  EXPECT_EQ(tree.Snapshots(root, -1, true).size(), 129);
}

TEST_F(AcceleratedTest, ReadsAndDeletesStorageWithoutItsTrie) {
  const Hash root = StoreAlice();
  snapshot::Tree tree({}, disk_, tries_);
  tree.Rebuild(root);
  // The snapshot has to be complete before the storage trie loses its root, as it is made from the
  // tries.
  ASSERT_OK(tree.AwaitGeneration());
  Lose(state_.GetStorageRoot(kAlice));

  Database database(tries_, &tree);
  StateDB state = Must(StateDB::New(root, database));
  EXPECT_EQ(state.GetState(kAlice, Word(1)), Word(11));
  state.SelfDestruct(kAlice);
  EXPECT_THAT(state.Commit(1, true), Gives(chain::EmptyRootHash));
}

TEST_F(AcceleratedTest, ALatePrefetcherLosesNoChanges) {
  RunBlock(state_, 1, 500);
  StateDB late = Open(NextBlock());
  for (uint64_t round = 2; round < 6; ++round) {
    RunBlock(state_, round, 200);
    RunBlock(late, round, 200);
    ASSERT_EQ(late.IntermediateRoot(true), state_.IntermediateRoot(true));
    // The changes so far are hashed but not committed, so a trie loaded anew lacks them; the next
    // root shows whether one got lost.
    late.StartPrefetcher("test");
  }
}

TEST_F(AcceleratedTest, AWitnessCoversWhatWasOnlyRead) {
  RunBlock(state_, 1, 200);
  const Hash root = NextBlock();
  const auto witness = std::make_shared<evm::Witness>();
  const auto read_all = [](StateDB& state) {
    for (uint64_t i = 0; i < kAccounts; i += 5) {
      state.GetState(AddressOf(i), Word(1));
    }
    state.IntermediateRoot(true);
    return state.Error();
  };
  state_.StartPrefetcher("test", witness);
  ASSERT_OK(read_all(state_));

  // This database holds nothing but what the witness collected, so a node it lacks would show as
  // an error of the second run.
  triedb::Database tries(MakeHashDB(*witness));
  Database database(tries);
  StateDB again = Must(StateDB::New(root, database));
  EXPECT_OK(read_all(again));
}

TEST_F(AcceleratedTest, AFetcherCountsDuplicatesAndWaste) {
  const Hash root = StoreAlice();
  const Bytes alice = CopyBytes(kAlice);
  Subfetcher fetcher([&] { return Must(database_.OpenTrie(root)); }, {});
  Must(fetcher.Schedule({alice, alice}, true));
  // Alice has been scheduled before and Bob has not; only Alice is then reported as used, so
  // fetching Bob was wasted.
  Must(fetcher.Schedule({alice, CopyBytes(kBob)}, false));
  fetcher.Used({&alice, 1});
  EXPECT_THAT(fetcher.GetUsage(), testing::FieldsAre(1, 1, 1, 0, 1, 1));
}

}  // namespace
}  // namespace cv::state
