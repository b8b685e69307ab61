/*
 * Checks under which keys and in what form records are stored, and what the readers make of values
 * that do not fit. The tests write through the record functions or put raw bytes into a memory
 * store, then read back through those functions or with Dump, which lists the whole store.
 */
#include "base/keccak.h"
#include "storage/memory_store.h"
#include "storage/schema.h"
#include "storage/snapshot_records.h"
#include "storage/state_records.h"
#include "storage/trie_records.h"
#include "support/matchers.h"

namespace cv::storage {
namespace {

using testing::IsEmpty;

const Hash kHash = MaxHash;
const std::string kHashText(32, '\xff');
const Bytes kValue = {1, 2, 3};

std::map<std::string, std::string> Dump(const KeyValueStore& db) {
  std::map<std::string, std::string> entries;
  for (const auto iterator = db.NewIterator({}, {}); iterator->Next();) {
    entries.emplace(AsText(iterator->Key()), Bytes2Hex(iterator->Value()));
  }
  return entries;
}

TEST(Records, LieUnderTheirKeys) {
  MemoryStore db;
  WriteCode(db, kHash, kValue);
  WritePreimages(db, {{kHash, kValue}});
  WriteStateID(db, kHash, 0x102);
  WriteSnapSyncStatusFlag(db, StateSync::kFinished);
  WriteSnapshotDisabled(db);
  WriteAccountSnapshot(db, kHash, kValue);
  WriteStorageSnapshot(db, kHash, kHash, kValue);
  // An empty owner puts the node under A and its path, any other under O, the owner and the path.
  // The hash scheme uses the node's hash alone as the key.
  WriteTrieNode(db, {}, AsBytes("\1"), kHash, kValue, PathScheme);
  WriteTrieNode(db, kHash, AsBytes("\2"), kHash, kValue, PathScheme);
  WriteTrieNode(db, kHash, AsBytes("\3"), kHash, kValue, HashScheme);

  const std::map<std::string, std::string> expected = {
      {"c" + kHashText, "010203"},
      {"secure-key-" + kHashText, "010203"},
      {"L" + kHashText, "0000000000000102"},
      {"SnapSyncStatus", "02"},
      {"SnapshotDisabled", "3432"},
      {"a" + kHashText, "010203"},
      {"o" + kHashText + kHashText, "010203"},
      {"A\1", "010203"},
      {"O" + kHashText + "\2", "010203"},
      {kHashText, "010203"},
  };
  EXPECT_EQ(Dump(db), expected);
}

TEST(Records, OfTheWrongLengthOrHashReadAsAbsent) {
  MemoryStore db;
  // Eight bytes is the right length for the persisted id, with 7 and 9 just beside it. The flag is
  // stored as a single byte, so none of these lengths gives a known status.
  for (const size_t length : {0, 7, 8, 9}) {
    for (const Bytes& key : {MakeKey(StateIDPrefix, kHash), MakeKey(SnapSyncStatusFlagKey),
                             MakeKey(PersistentStateIDKey)}) {
      ASSERT_OK(db.Put(key, Bytes(length, 1)));
    }
    // A state id is the number at the front of its value; the persisted one is the whole value.
    EXPECT_EQ(ReadStateID(db, kHash),
              length >= 8 ? std::optional<uint64_t>(0x0101010101010101) : std::nullopt);
    EXPECT_EQ(ReadPersistentStateID(db), length == 8 ? 0x0101010101010101 : 0);
    EXPECT_EQ(ReadSnapSyncStatusFlag(db), StateSync::kUnknown);
  }

  WriteAccountTrieNode(db, {}, kValue);
  EXPECT_EQ(ReadTrieNode(db, {}, {}, Keccak256(kValue), PathScheme), kValue);
  // The node is there, but its hash is not the one asked for.
  EXPECT_THAT(ReadTrieNode(db, {}, {}, kHash, PathScheme), IsEmpty());

  // This key has three bytes too many after the two hashes, so the iteration must skip it.
  ASSERT_OK(db.Put(MakeKey(SnapshotStoragePrefix, kHash, kHash, kValue), kValue));
  EXPECT_FALSE(IterateStorageSnapshots(db, kHash)->Next());
  WriteStorageSnapshot(db, kHash, kHash, kValue);
  EXPECT_TRUE(IterateStorageSnapshots(db, kHash)->Next());
}

TEST(Records, CodeFallsBackOnTheOlderLayout) {
  MemoryStore db;
  ASSERT_OK(db.Put(kHash, Bytes{9}));
  EXPECT_EQ(ReadCode(db, kHash), Bytes{9});
  WriteCode(db, kHash, kValue);
  EXPECT_EQ(ReadCode(db, kHash), kValue);
}

TEST(RecordsDeathTest, AFailedWriteEndsTheProcess) {
  MemoryStore db;
  ASSERT_OK(db.Close());
  // On a closed store a read comes back empty, as for a missing record, whereas a failed write
  // exits with code 1.
  EXPECT_THAT(ReadCode(db, kHash), IsEmpty());
  EXPECT_EXIT(WriteCode(db, kHash, kValue), testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace cv::storage
