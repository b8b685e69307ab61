/*
 * Compares first reads of account balances through the trie alone with reads through a snapshot.
 * Both benchmarks are one function and so share its static World, which is built once, outside the
 * timed loop. The world's two databases use the same tries, and a member pointer picks the one to
 * read through.
 */
#include "state/database.h"
#include "state/snapshot/tree.h"
#include "state/state_db.h"
#include "support/figures.h"

namespace cv::state {
namespace {

constexpr uint64_t kAccounts = 100'000;
constexpr uint64_t kLayers = 128;
constexpr uint64_t kAccountsPerBlock = 200;

// Wraps around, so that any index names an existing account: 100,001 gives the account of 1.
Address AddressOf(uint64_t index) { return BytesToAddress(U256ToHash(index % kAccounts)); }

/// A generated snapshot of all accounts, under a diff layer for each further block.
struct World {
  World() {
    AddBlock(0, kAccounts);
    Snapshots.Rebuild(Root);
    // Awaited before further blocks are added, so that generation is not still running under them
    // or during the timing.
    Must(Snapshots.AwaitGeneration());
    for (uint64_t block = 0; block < kLayers; ++block) {
      // Blocks change successive ranges: 128 * 200 = 25,600 accounts, about a quarter of all,
      // change again after the snapshot was generated.
      AddBlock(block * kAccountsPerBlock, kAccountsPerBlock);
    }
  }

  void AddBlock(uint64_t first, uint64_t count) {
    StateDB state = Must(StateDB::New(Root, WithSnapshots));
    for (uint64_t i = first; i < first + count; ++i) {
      state.AddBalance(AddressOf(i), 1, evm::BalanceChangeUnspecified);
    }
    Root = Must(state.Commit(0, true));
  }

  // Has to be declared first, since the members below are constructed from it and must be
  // destroyed before it.
  triedb::Database Tries{storage::NewMemoryDatabase()};
  snapshot::Tree Snapshots{{.CacheSize = 16}, Tries.Disk(), Tries};
  Database WithSnapshots{Tries, &Snapshots};
  Database Plain{Tries};
  Hash Root = chain::EmptyRootHash;
};

/// A block's worth of first reads, spread over all accounts, with the snapshot's cache cold.
void FirstReads(benchmark::State& timer, Database World::* backend) {
  // Shares no factor with 100,000, so the walk visits each account once before it repeats any.
  constexpr uint64_t kStride = 7919;
  static World world;
  uint64_t next = 0;
  for (auto _ : timer) {
    world.Snapshots.Release();
    // A new StateDB for each iteration, so that no account is still held from the reads before.
    StateDB state = Must(StateDB::New(world.Root, world.*backend));
    for (uint64_t i = 0; i < kAccountsPerBlock; ++i) {
      benchmark::DoNotOptimize(state.GetBalance(AddressOf(next += kStride)));
    }
  }
}
BENCHMARK_CAPTURE(FirstReads, trie, &World::Plain)->Iterations(500);
BENCHMARK_CAPTURE(FirstReads, snapshot, &World::WithSnapshots)->Iterations(500);

const bench::Figure kFigure{
    "state: speed of a first read, snapshot / trie", bench::Bound::kAtLeast, 2,
    [] { return bench::Seconds("FirstReads/trie") / bench::Seconds("FirstReads/snapshot"); }};

}  // namespace
}  // namespace cv::state
