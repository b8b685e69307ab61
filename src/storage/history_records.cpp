/*
 * Translates state ids into item numbers and moves histories between callers and the five tables.
 * Reads of a single item turn a failure into empty bytes, while the list read passes the error on.
 * A write makes its five appends inside one `ModifyAncients` call.
 */
#include "storage/history_records.h"

namespace cv::storage {
namespace {

// An id of 0 wraps round to the largest 64-bit number, which lies past the end of a table. Callers
// can't tell a failed read from an empty item.
Bytes ReadItem(const AncientReaderOp& db, std::string_view table, uint64_t id) {
  return db.Ancient(table, id - 1).value_or(Bytes());
}

}  // namespace

Bytes ReadStateHistoryMeta(const AncientReaderOp& db, uint64_t id) {
  return ReadItem(db, StateHistoryMetaTable, id);
}

Bytes ReadStateAccountIndex(const AncientReaderOp& db, uint64_t id) {
  return ReadItem(db, StateHistoryAccountIndexTable, id);
}

Bytes ReadStateStorageIndex(const AncientReaderOp& db, uint64_t id) {
  return ReadItem(db, StateHistoryStorageIndexTable, id);
}

Bytes ReadStateAccountHistory(const AncientReaderOp& db, uint64_t id) {
  return ReadItem(db, StateHistoryAccountDataTable, id);
}

Bytes ReadStateStorageHistory(const AncientReaderOp& db, uint64_t id) {
  return ReadItem(db, StateHistoryStorageDataTable, id);
}

Result<std::vector<Bytes>> ReadStateHistoryMetaList(const AncientReaderOp& db, uint64_t first_id,
                                                    uint64_t count) {
  return db.AncientRange(StateHistoryMetaTable, first_id - 1, count, /*max_bytes=*/0);
}

Status WriteStateHistory(AncientWriter& db, uint64_t id, ByteView meta, ByteView account_index,
                         ByteView storage_index, ByteView account_data, ByteView storage_data) {
  CV_TRY(db.ModifyAncients([&](AncientWriteOp& batch) -> Status {
    // Each append must carry the next number of its table, so ids are written without gaps: after
    // id 7, which is item 6, comes id 8 as item 7. The first failure ends the callback with its
    // error.
    CV_TRY(batch.AppendRaw(StateHistoryMetaTable, id - 1, meta));
    CV_TRY(batch.AppendRaw(StateHistoryAccountIndexTable, id - 1, account_index));
    CV_TRY(batch.AppendRaw(StateHistoryStorageIndexTable, id - 1, storage_index));
    CV_TRY(batch.AppendRaw(StateHistoryAccountDataTable, id - 1, account_data));
    return batch.AppendRaw(StateHistoryStorageDataTable, id - 1, storage_data);
  }));
  return {};
}

}  // namespace cv::storage
