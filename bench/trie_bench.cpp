/*
 * Times filling and hashing of tries with random keys, and measures their memory. The yardstick is
 * bare Keccak-256 over the nodes of such a trie, which shows how much work a trie adds to the
 * hashing it cannot avoid. RandomKeys seeds its generator with the count, so benchmarks of one
 * size use the same keys. Those that set a limit with LimitParallelism call it again with 0 at
 * their end, because the benchmarks share one process and run interleaved.
 */
#include <limits>
#include <random>

#include <malloc.h>

#include "base/keccak.h"
#include "base/tasks.h"
#include "support/figures.h"
#include "trie/stack_trie.h"
#include "trie/trie.h"

namespace cv::trie {
namespace {

constexpr size_t kKeys = 100'000;
constexpr size_t kManyKeys = 1'000'000;

/// Each key is its own value.
std::vector<Hash> RandomKeys(size_t count) {
  std::mt19937_64 random(count);
  std::vector<Hash> keys(count);
  for (Hash& key : keys) {
    // Without std::ref, generate would work on a copy of the generator, and all keys would get the
    // same bytes.
    std::ranges::generate(key, std::ref(random));
  }
  return keys;
}

// For the stack trie, which needs its keys in ascending order.
std::vector<Hash> SortedKeys(size_t count) {
  std::vector<Hash> keys = RandomKeys(count);
  std::ranges::sort(keys);
  return keys;
}

template <class AnyTrie>
AnyTrie Filled(AnyTrie trie, const std::vector<Hash>& keys) {
  for (const Hash& key : keys) {
    Must(trie.Update(key, key));
  }
  return trie;
}

void KeccakAlone(benchmark::State& state) {
  std::vector<Bytes> nodes;
  // The blob is only a view, so a copy is kept for use after the callback returns.
  const auto keep = [&](ByteView, const Hash&, ByteView blob) { nodes.push_back(CopyBytes(blob)); };
  // Hash completes the trie, so that the nodes still open after the last key reach the callback
  // too.
  Filled(StackTrie(keep), SortedKeys(kKeys)).Hash();

  for (auto _ : state) {
    for (const Bytes& node : nodes) {
      benchmark::DoNotOptimize(Keccak256(node));
    }
  }
}
BENCHMARK(KeccakAlone);

void Stack(benchmark::State& state) {
  const std::vector<Hash> keys = SortedKeys(kKeys);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Filled(StackTrie(), keys).Hash());
  }
}
BENCHMARK(Stack);

void InsertAndHash(benchmark::State& state) {
  // The heap keeps its pages, so that the best run of each size is one without page faults. Else a
  // small trie would now and then find used pages and a large one never, and the ratio be luck.
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());

  const std::vector<Hash> keys = RandomKeys(state.range());
  // One thread, as the Keccak benchmark that this is divided by uses just one as well.
  LimitParallelism(1);
  for (auto _ : state) {
    // Read again while the trie is alive; the difference leaves out the keys and whatever else was
    // on the heap before.
    const size_t heap_before = mallinfo2().uordblks;
    Trie trie = Filled(Trie(), keys);
    benchmark::DoNotOptimize(trie.Hash());

    state.PauseTiming();
    state.counters["bytes"] = static_cast<double>(mallinfo2().uordblks - heap_before);
    // Frees the nodes while the clock is stopped, so that tearing down the trie is not timed.
    trie.Reset();
    state.ResumeTiming();
  }
  LimitParallelism(0);
}
BENCHMARK(InsertAndHash)->Arg(kKeys)->Arg(kManyKeys);

void HashOnThreads(benchmark::State& state) {
  const std::vector<Hash> keys = RandomKeys(kKeys);
  LimitParallelism(state.range());
  Trie trie;
  for (auto _ : state) {
    state.PauseTiming();
    // A trie that was hashed already would have little left to do, so each iteration gets a new
    // one. Filling it and freeing the old one stay outside the timing.
    trie = Filled(Trie(), keys);
    state.ResumeTiming();
    benchmark::DoNotOptimize(trie.Hash());
  }
  LimitParallelism(0);
}
BENCHMARK(HashOnThreads)->Arg(1)->Arg(8)->Iterations(3);

using bench::Bound;
using bench::Seconds;

// The time per key divides by 10 because the larger trie has ten times the keys: 500 ms against 40
// ms gives 12.5 / 10 = 1.25.
const bench::Figure kFigures[] = {
    {"trie: insert and hash / Keccak alone", Bound::kAtMost, 2.5,
     [] { return Seconds("InsertAndHash/100000") / Seconds("KeccakAlone"); }},
    {"stack trie / Keccak alone", Bound::kAtMost, 1.5,
     [] { return Seconds("Stack") / Seconds("KeccakAlone"); }},
    {"trie: hashing speed, 8 threads / 1", Bound::kAtLeast, 3,
     [] { return Seconds("HashOnThreads/1") / Seconds("HashOnThreads/8"); }},
    {"trie: time a key, 1,000,000 / 100,000 keys", Bound::kAtMost, 2,
     [] { return Seconds("InsertAndHash/1000000") / Seconds("InsertAndHash/100000") / 10; }},
    {"trie: bytes a key", Bound::kAtMost, 400,
     [] { return bench::Counter("InsertAndHash/1000000", "bytes") / kManyKeys; }},
};

}  // namespace
}  // namespace cv::trie
