#pragma once

#include <span>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "base/address.h"
#include "base/hash.h"
#include "storage/key_value.h"

// Contract code, preimages and the books of the path-keyed trie database. Readers give nothing
// for a record that is absent or unreadable; a failed write ends the process.
namespace cv::storage {

/// The keys that were hashed, by their hashes.
using Preimages = absl::flat_hash_map<Hash, Bytes>;

Bytes ReadPreimage(const KeyValueReader& db, const Hash& hash);
void WritePreimages(KeyValueWriter& db, const Preimages& preimages);

/// The slot keys that have been written for an account into a verkle tree, which holds all
/// accounts' storage together. In no particular order.
std::vector<Hash> ReadVerkleSlotKeys(const KeyValueStore& db, const Address& address);
/// All or none of the keys.
void WriteVerkleSlotKeys(KeyValueStore& db, const Address& address, std::span<const Hash> keys);

/// Falls back on the bare hash, where an older layout kept code.
Bytes ReadCode(const KeyValueReader& db, const Hash& hash);
Bytes ReadCodeWithPrefix(const KeyValueReader& db, const Hash& hash);
void WriteCode(KeyValueWriter& db, const Hash& hash, ByteView code);

std::optional<uint64_t> ReadStateID(const KeyValueReader& db, const Hash& root);
void WriteStateID(KeyValueWriter& db, const Hash& root, uint64_t id);
void DeleteStateID(KeyValueWriter& db, const Hash& root);

/// Zero if there is none.
uint64_t ReadPersistentStateID(const KeyValueReader& db);
void WritePersistentStateID(KeyValueWriter& db, uint64_t id);

Bytes ReadTrieJournal(const KeyValueReader& db);
void WriteTrieJournal(KeyValueWriter& db, ByteView journal);
void DeleteTrieJournal(KeyValueWriter& db);

enum class StateSync : uint8_t { kUnknown, kRunning, kFinished };

StateSync ReadSnapSyncStatusFlag(const KeyValueReader& db);
void WriteSnapSyncStatusFlag(KeyValueWriter& db, StateSync flag);

}  // namespace cv::storage
