#pragma once

#include "chain/alloc.h"
#include "chain/block.h"
#include "chain/config.h"

namespace cv::storage {
class KeyValueWriter;
}

namespace cv::triedb {
class Database;
}

namespace cv::state {
class Database;
class VerkleTries;
}  // namespace cv::state

namespace cv::genesis {

/// An allocation whose addresses are written without "0x".
struct UnprefixedAlloc : chain::GenesisAlloc {
  UnprefixedAlloc() = default;
  UnprefixedAlloc(chain::GenesisAlloc accounts) : GenesisAlloc(std::move(accounts)) {}

  void MarshalJSON(json::Writer& writer) const;
};

/// A chain's first document: its configuration, the header of its first block, and its accounts.
struct Genesis {
  std::optional<chain::ChainConfig> Config;
  uint64_t Nonce = 0;
  uint64_t Timestamp = 0;
  Bytes ExtraData;
  uint64_t GasLimit = 0;
  std::optional<BigInt> Difficulty;
  Hash Mixhash;
  Address Coinbase;
  UnprefixedAlloc Alloc;
  uint64_t Number = 0;
  uint64_t GasUsed = 0;
  Hash ParentHash;
  std::optional<BigInt> BaseFee;
  std::optional<uint64_t> ExcessBlobGas;
  std::optional<uint64_t> BlobGasUsed;
  std::optional<Hash> StateHash;  ///< The state root of a genesis that doesn't list its accounts.

  bool IsVerkle() const { return Config && Config->IsVerkle(Number, Timestamp); }

  /// The genesis block. Fails for a balance beyond 256 bits, and for accounts beside a `StateHash`.
  /// A verkle genesis hashes its accounts in `verkle_state`, a state database over verkle tries,
  /// and fails without it.
  Result<chain::Block> ToBlock(state::Database* verkle_state = nullptr) const;

  /// Stores the state in `tries`, and the block in `db` as the head of a new chain. Verkle tries
  /// open with `verkle`.
  Result<chain::Block> Commit(storage::KeyValueWriter& db, triedb::Database& tries,
                              const state::VerkleTries* verkle = nullptr) const;

  /// The same, but a failure ends the process.
  chain::Block MustCommit(storage::KeyValueWriter& db, triedb::Database& tries,
                          const state::VerkleTries* verkle = nullptr) const {
    return Must(Commit(db, tries, verkle));
  }

  void MarshalJSON(json::Writer& writer) const;

  /// Needs "gasLimit", "difficulty" and "alloc". Quantities may be decimal.
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const Genesis&) const = default;
};

}  // namespace cv::genesis
