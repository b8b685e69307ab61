/*
 * Measures Keccak-256 hashing and JSON decoding against library counterparts, and registers the
 * ratios as figures. Both sides of a ratio work on like input: 16 KiB of one byte value for the
 * hashes, one shared generated text for the JSON readers. The replaced global allocation operator
 * counts calls for the whole program, and the Keccak benchmark reads that count around each hash.
 * Figures find their results by benchmark name, so a new name or argument has to be carried over
 * to them.
 */
#include <random>

#include <absl/container/btree_map.h>
#include <boost/json/parse.hpp>
#include <openssl/evp.h>

#include "base/address.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/keccak.h"
#include "support/figures.h"

namespace {
// Per thread, so that two readings around a call differ only by what the calling thread allocated.
thread_local size_t allocations = 0;
}

[[gnu::noinline]] void* operator new(size_t size) {
  ++allocations;
  return std::malloc(size);
}

[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, size_t) noexcept { std::free(memory); }

namespace cv::bench {
namespace {

void Keccak(benchmark::State& state) {
  const Bytes input(state.range(0), 0xA5);
  size_t allocated = 0;
  for (auto _ : state) {
    const size_t before = allocations;
    benchmark::DoNotOptimize(Keccak256(input));
    allocated += allocations - before;
  }
  // A total over the iterations of a run, not a mean, so a single allocation in one of them is
  // enough to miss the bound of 0.
  state.counters["allocations"] = static_cast<double>(allocated);
}
BENCHMARK(Keccak)->Arg(32)->Arg(16384);

void OpenSSLSHA3(benchmark::State& state) {
  const Bytes input(16384, 0xA5);
  Hash digest;
  for (auto _ : state) {
    EVP_Digest(input.data(), input.size(), digest.data(), nullptr, EVP_sha3_256(), nullptr);
  }
}
BENCHMARK(OpenSSLSHA3);

struct Account {
  U256 Balance;
  uint64_t Nonce = 0;
  Bytes Code;
  absl::btree_map<Hash, Hash> Storage;
};
CV_RECORD(Account, CV_CAMEL_FIELD(Balance), CV_CAMEL_FIELD(Nonce).As<HexForm>(),
          CV_CAMEL_FIELD(Code), CV_CAMEL_FIELD(Storage));

using Allocation = absl::btree_map<Address, Account>;

/// 20 MB: 6,700 accounts, each with 1 KiB of code and six slots.
const std::string& AllocationText() {
  static const std::string text = [] {
    // Default-seeded, so that each run of the program builds the same text.
    std::mt19937_64 random;
    const auto word = [&] { return U256ToHash({random(), random(), random(), random()}); };
    Allocation allocation;
    // Tests the size instead of counting passes, so that a repeated address could not leave the
    // map short.
    while (allocation.size() < 6700) {
      Account& account = allocation[BytesToAddress(word())] = {random(), 1};
      for (int i = 0; i < 32; ++i) {
        Append(account.Code, word());
      }
      while (account.Storage.size() < 6) {
        account.Storage[word()] = word();
      }
    }
    return Must(json::Marshal(allocation));
  }();
  return text;
}

void ReadAllocation(benchmark::State& state) {
  for (auto _ : state) {
    // The reader takes over the text that a file was read into; making it again is not its work.
    state.PauseTiming();
    std::string text = AllocationText();
    state.ResumeTiming();
    benchmark::DoNotOptimize(Must(json::Unmarshal<Allocation>(std::move(text))));
  }
}
BENCHMARK(ReadAllocation);

void BoostParse(benchmark::State& state) {
  // Fetched ahead of the loop, so that building the text on the first call is not timed.
  const std::string& text = AllocationText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(boost::json::parse(text));
  }
}
BENCHMARK(BoostParse);

// A speed is the other side's time over ours: 10 us for OpenSSL against 8 us here gives 1.25,
// which reaches a bound of at least 0.95.
const Figure kFigures[] = {
    {"Keccak-256 of 16 KiB: speed against OpenSSL's SHA3-256", Bound::kAtLeast, 0.95,
     [] { return Seconds("OpenSSLSHA3") / Seconds("Keccak/16384"); }},
    {"Keccak-256 of 32 bytes: allocations", Bound::kAtMost, 0,
     [] { return Counter("Keccak/32", "allocations"); }},
    {"20 MB of JSON into records: time against Boost.JSON's parse", Bound::kAtMost, 1.5,
     [] { return Seconds("ReadAllocation") / Seconds("BoostParse"); }},
};

}  // namespace
}  // namespace cv::bench
