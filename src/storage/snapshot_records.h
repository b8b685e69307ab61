#pragma once

#include "base/hash.h"
#include "storage/key_value.h"

// The flat snapshot of the state, whose accounts and slots go by their hashes. Readers give nothing
// for a record that is absent or unreadable; a failed write ends the process.
namespace cv::storage {

Bytes ReadAccountSnapshot(const KeyValueReader& db, const Hash& account);
void WriteAccountSnapshot(KeyValueWriter& db, const Hash& account, ByteView entry);
void DeleteAccountSnapshot(KeyValueWriter& db, const Hash& account);

Bytes ReadStorageSnapshot(const KeyValueReader& db, const Hash& account, const Hash& slot);
void WriteStorageSnapshot(KeyValueWriter& db, const Hash& account, const Hash& slot,
                          ByteView entry);
void DeleteStorageSnapshot(KeyValueWriter& db, const Hash& account, const Hash& slot);

// All accounts, all slots, and the slots of one account, under their whole keys. `start` leaves out
// what the keys have in common.
std::unique_ptr<Iterator> IterateAccountSnapshots(const KeyValueStore& db, ByteView start);
std::unique_ptr<Iterator> IterateAllStorageSnapshots(const KeyValueStore& db, ByteView start);
std::unique_ptr<Iterator> IterateStorageSnapshots(const KeyValueStore& db, const Hash& account,
                                                  ByteView start = {});

void WriteSnapshotDisabled(KeyValueWriter& db);
void DeleteSnapshotDisabled(KeyValueWriter& db);

void WriteSnapshotRoot(KeyValueWriter& db, const Hash& root);
void DeleteSnapshotRoot(KeyValueWriter& db);

void WriteSnapshotJournal(KeyValueWriter& db, ByteView journal);
void DeleteSnapshotJournal(KeyValueWriter& db);

void WriteSnapshotGenerator(KeyValueWriter& db, ByteView generator);
void DeleteSnapshotGenerator(KeyValueWriter& db);

void DeleteSnapshotRecoveryNumber(KeyValueWriter& db);

}  // namespace cv::storage
