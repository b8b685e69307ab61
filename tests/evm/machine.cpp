/*
 * Builds the chain rules, trie storage and empty state that a test machine runs on, each chosen by
 * the fork.
 */
#include "machine.h"

#include "chain/hashes.h"
#include "trie/triedb/pathdb/database.h"

namespace cv::evm {
namespace {

// Forks add up: each condition also holds for later forks, so Cancun gets the settings of
// Byzantium and London too.
chain::ChainConfig ChainAt(Fork fork) {
  chain::ChainConfig c = {.ChainID = 1};
  if (fork >= Fork::kByzantium) {
    c.HomesteadBlock = c.EIP150Block = c.EIP155Block = c.EIP158Block = c.ByzantiumBlock = 0;
  }
  if (fork >= Fork::kLondon) {
    c.ConstantinopleBlock = c.PetersburgBlock = c.IstanbulBlock = c.BerlinBlock = c.LondonBlock = 0;
  }
  if (fork >= Fork::kCancun) {
    c.ShanghaiTime = c.CancunTime = 0;
  }
  if (fork >= Fork::kVerkle) {
    c.VerkleTime = 0;
  }
  return c;
}

triedb::Database TriesAt(Fork fork) {
  if (fork >= Fork::kVerkle) {
    return pathdb::NewTrieDatabase(storage::NewMemoryDatabase(), {}, {.IsVerkle = true});
  }
  return triedb::Database(storage::NewMemoryDatabase());
}

}  // namespace

// Members are initialised in the order of their declaration, so the state can already use
// `database_`, which is built from `tries_`.
Machine::Machine(Fork fork, Config config)
    : chain_(ChainAt(fork)),
      tries_(TriesAt(fork)),
      State(Must(state::StateDB::New(chain::EmptyRootHash, database_))),
      Evm({.Random = fork >= Fork::kCancun ? std::optional(Hash()) : std::nullopt}, {}, State,
          chain_, std::move(config)) {}

// The added code stores the top word and returns it, for 15 gas that the limit must include.
U256 Machine::Evaluate(const std::string& text, uint64_t gas) {
  const CallResult result = Run(text + " 0 MSTORE 32 0 RETURN", gas);
  EXPECT_OK(result.Status) << text;
  return U256::FromBytes(result.Output);
}

}  // namespace cv::evm
