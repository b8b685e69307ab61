/*
 * Stores contract code, hash preimages, verkle slot keys and the numbers, journal and sync flag of
 * the trie database under the keys of the schema. Numbers are written by `EncodeNumber` as eight
 * big-endian bytes and come back through `ReadNumber`, which checks the length first. Most
 * functions touch a single record; the verkle slot keys of an account are spread over one record
 * each, written in a batch and gathered by iteration.
 */
#include "storage/state_records.h"

#include "base/metrics/registry.h"
#include "storage/iterators.h"
#include "storage/record_access.h"
#include "storage/schema.h"

namespace cv::storage {
namespace {

const auto preimage_counter = metrics::NewRegistered<metrics::Counter>("db/preimage/total");
const auto preimage_hit_counter = metrics::NewRegistered<metrics::Counter>("db/preimage/hits");

/// The number at the front of the value under `key`. With `exact`, nothing else may follow it.
std::optional<uint64_t> ReadNumber(const KeyValueReader& db, ByteView key, bool exact) {
  const Bytes value = ReadOrEmpty(db, key);
  // The load below takes eight bytes, so a shorter value must be turned away. A value of ten bytes
  // gives its first eight, or nothing with `exact`.
  if (value.size() < sizeof(uint64_t) || (exact && value.size() != sizeof(uint64_t))) {
    return std::nullopt;
  }
  return LoadBigEndian<uint64_t>(value.data());
}

}  // namespace

Bytes ReadPreimage(const KeyValueReader& db, const Hash& hash) {
  return ReadOrEmpty(db, MakeKey(PreimagePrefix, hash));
}

void WritePreimages(KeyValueWriter& db, const Preimages& preimages) {
  for (const auto& [hash, preimage] : preimages) {
    OrExit(db.Put(MakeKey(PreimagePrefix, hash), preimage), "Failed to store trie preimage");
  }
  // A failed write ends the process inside the loop, so this point is reached only with all
  // preimages written.
  preimage_counter->Inc(std::ssize(preimages));
  preimage_hit_counter->Inc(std::ssize(preimages));
}

std::vector<Hash> ReadVerkleSlotKeys(const KeyValueStore& db, const Address& address) {
  const Bytes prefix = MakeKey(VerkleSlotPrefix, address);
  // With a 20-byte address the prefix has 21 bytes and a whole key 53. The length filter ensures
  // that exactly one hash remains after the prefix is cut off below.
  KeyLengthIterator entry(db.NewIterator(prefix, {}), prefix.size() + HashLength);
  std::vector<Hash> keys;
  while (entry.Next()) {
    keys.push_back(BytesToHash(entry.Key().subspan(prefix.size())));
  }
  return keys;
}

void WriteVerkleSlotKeys(KeyValueStore& db, const Address& address, std::span<const Hash> keys) {
  const std::unique_ptr<Batch> batch = db.NewBatch();
  for (const Hash& key : keys) {
    // The slot key is part of the record's key and the value stays empty, so writing a known slot
    // key again changes nothing.
    OrExit(batch->Put(MakeKey(VerkleSlotPrefix, address, key), {}),
           "Failed to store verkle slot key");
  }
  // Nothing reaches the database before this call.
  OrExit(batch->Write(), "Failed to store verkle slot keys");
}

Bytes ReadCode(const KeyValueReader& db, const Hash& hash) {
  Bytes code = ReadCodeWithPrefix(db, hash);
  // An empty result counts as absent. The bare hash is also how `HashScheme` trie nodes are keyed,
  // so this fallback can return a node if given its hash; `ReadCodeWithPrefix` can't. The move
  // avoids a copy, which the conditional would otherwise make.
  return code.empty() ? ReadOrEmpty(db, hash) : std::move(code);
}

Bytes ReadCodeWithPrefix(const KeyValueReader& db, const Hash& hash) {
  return ReadOrEmpty(db, MakeKey(CodePrefix, hash));
}

void WriteCode(KeyValueWriter& db, const Hash& hash, ByteView code) {
  OrExit(db.Put(MakeKey(CodePrefix, hash), code), "Failed to store contract code");
}

std::optional<uint64_t> ReadStateID(const KeyValueReader& db, const Hash& root) {
  return ReadNumber(db, MakeKey(StateIDPrefix, root), /*exact=*/false);
}

void WriteStateID(KeyValueWriter& db, const Hash& root, uint64_t id) {
  OrExit(db.Put(MakeKey(StateIDPrefix, root), EncodeNumber(id)), "Failed to store state ID");
}

void DeleteStateID(KeyValueWriter& db, const Hash& root) {
  OrExit(db.Delete(MakeKey(StateIDPrefix, root)), "Failed to delete state ID");
}

uint64_t ReadPersistentStateID(const KeyValueReader& db) {
  // A caller can't tell a stored zero from a record that is absent or of the wrong length.
  return ReadNumber(db, AsBytes(PersistentStateIDKey), /*exact=*/true).value_or(0);
}

void WritePersistentStateID(KeyValueWriter& db, uint64_t id) {
  OrExit(db.Put(AsBytes(PersistentStateIDKey), EncodeNumber(id)),
         "Failed to store the persistent state ID");
}

Bytes ReadTrieJournal(const KeyValueReader& db) { return ReadOrEmpty(db, AsBytes(TrieJournalKey)); }

void WriteTrieJournal(KeyValueWriter& db, ByteView journal) {
  OrExit(db.Put(AsBytes(TrieJournalKey), journal), "Failed to store tries journal");
}

void DeleteTrieJournal(KeyValueWriter& db) {
  OrExit(db.Delete(AsBytes(TrieJournalKey)), "Failed to remove tries journal");
}

StateSync ReadSnapSyncStatusFlag(const KeyValueReader& db) {
  const Bytes value = ReadOrEmpty(db, AsBytes(SnapSyncStatusFlagKey));
  // The stored byte is the enumerator's number, 1 for `kRunning`, so reordering `StateSync` would
  // change the meaning of existing records.
  return value.size() == 1 ? StateSync{value[0]} : StateSync::kUnknown;
}

void WriteSnapSyncStatusFlag(KeyValueWriter& db, StateSync flag) {
  OrExit(db.Put(AsBytes(SnapSyncStatusFlagKey), std::array{static_cast<uint8_t>(flag)}),
         "Failed to store sync status flag");
}

}  // namespace cv::storage
