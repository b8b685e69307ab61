/*
 * Maps snapshot records to database keys: a prefix and one or two hashes for accounts and slots, a
 * fixed key for each of the other records. Reads go through `ReadOrEmpty`, so a failure and an
 * empty stored value look alike to the caller. Writes and deletions go through `OrExit`, so
 * returning from them means that the database accepted the change. Iteration also filters by key
 * length, because a prefix alone doesn't tell these records from others.
 */
#include "storage/snapshot_records.h"

#include "storage/iterators.h"
#include "storage/record_access.h"
#include "storage/schema.h"

namespace cv::storage {
namespace {

/// Skips the other records, such as hash-keyed trie nodes, that happen to begin with `prefix`.
std::unique_ptr<Iterator> Iterate(const KeyValueStore& db, ByteView prefix, ByteView start,
                                  size_t hashes) {
  // With 32-byte hashes, an account's key has 1 + 32 = 33 bytes. A hash-keyed trie node whose hash
  // begins with the byte of "a" has only 32 and is skipped.
  return std::make_unique<KeyLengthIterator>(db.NewIterator(prefix, start),
                                             prefix.size() + hashes * HashLength);
}

}  // namespace

Bytes ReadAccountSnapshot(const KeyValueReader& db, const Hash& account) {
  return ReadOrEmpty(db, MakeKey(SnapshotAccountPrefix, account));
}

void WriteAccountSnapshot(KeyValueWriter& db, const Hash& account, ByteView entry) {
  OrExit(db.Put(MakeKey(SnapshotAccountPrefix, account), entry),
         "Failed to store account snapshot");
}

void DeleteAccountSnapshot(KeyValueWriter& db, const Hash& account) {
  OrExit(db.Delete(MakeKey(SnapshotAccountPrefix, account)), "Failed to delete account snapshot");
}

Bytes ReadStorageSnapshot(const KeyValueReader& db, const Hash& account, const Hash& slot) {
  // The account comes before the slot, so the slots of one account lie next to each other in key
  // order. `IterateStorageSnapshots` relies on this layout.
  return ReadOrEmpty(db, MakeKey(SnapshotStoragePrefix, account, slot));
}

void WriteStorageSnapshot(KeyValueWriter& db, const Hash& account, const Hash& slot,
                          ByteView entry) {
  OrExit(db.Put(MakeKey(SnapshotStoragePrefix, account, slot), entry),
         "Failed to store storage snapshot");
}

void DeleteStorageSnapshot(KeyValueWriter& db, const Hash& account, const Hash& slot) {
  OrExit(db.Delete(MakeKey(SnapshotStoragePrefix, account, slot)),
         "Failed to delete storage snapshot");
}

std::unique_ptr<Iterator> IterateAccountSnapshots(const KeyValueStore& db, ByteView start) {
  return Iterate(db, AsBytes(SnapshotAccountPrefix), start, 1);
}

std::unique_ptr<Iterator> IterateAllStorageSnapshots(const KeyValueStore& db, ByteView start) {
  // `start` may run over both hashes here: an account hash followed by a slot hash resumes in the
  // middle of an account.
  return Iterate(db, AsBytes(SnapshotStoragePrefix), start, 2);
}

std::unique_ptr<Iterator> IterateStorageSnapshots(const KeyValueStore& db, const Hash& account,
                                                  ByteView start) {
  // The account is part of the prefix, so one hash remains to be counted: 33 + 32 = 65 bytes, the
  // same length as in `IterateAllStorageSnapshots`. The prefix is a temporary that is gone once
  // this function returns, so an iterator must not keep a view of it.
  return Iterate(db, MakeKey(SnapshotStoragePrefix, account), start, 1);
}

void WriteSnapshotDisabled(KeyValueWriter& db) {
  // The value is the same on each call, so the record tells something only by being there or not.
  OrExit(db.Put(AsBytes(SnapshotDisabledKey), AsBytes("42")),
         "Failed to store snapshot disabled flag");
}

void DeleteSnapshotDisabled(KeyValueWriter& db) {
  OrExit(db.Delete(AsBytes(SnapshotDisabledKey)), "Failed to remove snapshot disabled flag");
}

void WriteSnapshotRoot(KeyValueWriter& db, const Hash& root) {
  OrExit(db.Put(AsBytes(SnapshotRootKey), root), "Failed to store snapshot root");
}

void DeleteSnapshotRoot(KeyValueWriter& db) {
  OrExit(db.Delete(AsBytes(SnapshotRootKey)), "Failed to remove snapshot root");
}

void WriteSnapshotJournal(KeyValueWriter& db, ByteView journal) {
  // The key is fixed, so a new journal replaces the one before it.
  OrExit(db.Put(AsBytes(SnapshotJournalKey), journal), "Failed to store snapshot journal");
}

void DeleteSnapshotJournal(KeyValueWriter& db) {
  OrExit(db.Delete(AsBytes(SnapshotJournalKey)), "Failed to remove snapshot journal");
}

void WriteSnapshotGenerator(KeyValueWriter& db, ByteView generator) {
  OrExit(db.Put(AsBytes(SnapshotGeneratorKey), generator), "Failed to store snapshot generator");
}

void DeleteSnapshotGenerator(KeyValueWriter& db) {
  OrExit(db.Delete(AsBytes(SnapshotGeneratorKey)), "Failed to remove snapshot generator");
}

void DeleteSnapshotRecoveryNumber(KeyValueWriter& db) {
  OrExit(db.Delete(AsBytes(SnapshotRecoveryKey)), "Failed to remove snapshot recovery number");
}

}  // namespace cv::storage
