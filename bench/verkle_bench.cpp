/*
 * Compares building a verkle tree of 10,000 keys with changing a single value in it.
 */
#include "base/keccak.h"
#include "support/figures.h"
#include "trie/verkle/tree/tree.h"

namespace cv::trie::verkle {
namespace {

constexpr uint64_t kKeys = 10'000;

Hash KeyNumber(uint64_t number) { return Keccak256(U256ToHash(number)); }

Tree Committed() {
  Tree tree;
  for (uint64_t number = 0; number < kKeys; ++number) {
    Must(tree.Insert(KeyNumber(number), KeyNumber(number), {}));
  }
  // Takes the changes of the build, so that the first TakeChanges in ChangeOne has just one insert
  // to deal with.
  tree.TakeChanges();
  return tree;
}

void Build(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Committed());
  }
}
BENCHMARK(Build)->Iterations(1);

void ChangeOne(benchmark::State& state) {
  // Tree and counter are both static, so they stay in step when the benchmark is run again.
  static Tree tree = Committed();
  static uint64_t changes = 0;
  for (auto _ : state) {
    ++changes;
    // The key stays within the 10,000 present, so a value is replaced. The value's number starts
    // at 10,001 and keeps growing, so it differs from the one stored.
    Must(tree.Insert(KeyNumber(changes % kKeys), KeyNumber(kKeys + changes), {}));
    benchmark::DoNotOptimize(tree.TakeChanges());
  }
}
BENCHMARK(ChangeOne)->Iterations(200);

const bench::Figure kFigure("verkle: build 10,000 keys / change one", bench::Bound::kAtLeast, 50,
                            [] { return bench::Seconds("Build") / bench::Seconds("ChangeOne"); });

}  // namespace
}  // namespace cv::trie::verkle
