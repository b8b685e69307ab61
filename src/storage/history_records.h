#pragma once

#include "storage/ancient.h"

// The state histories of the path-keyed trie database. The one that led to the state with id `n`
// is item `n - 1` of five ancient tables. Readers give nothing for an item that is unreadable.
namespace cv::storage {

inline constexpr std::string_view StateHistoryMetaTable = "history.meta";
inline constexpr std::string_view StateHistoryAccountIndexTable = "account.index";
inline constexpr std::string_view StateHistoryStorageIndexTable = "storage.index";
inline constexpr std::string_view StateHistoryAccountDataTable = "account.data";
inline constexpr std::string_view StateHistoryStorageDataTable = "storage.data";

Bytes ReadStateHistoryMeta(const AncientReaderOp& db, uint64_t id);
Bytes ReadStateAccountIndex(const AncientReaderOp& db, uint64_t id);
Bytes ReadStateStorageIndex(const AncientReaderOp& db, uint64_t id);
Bytes ReadStateAccountHistory(const AncientReaderOp& db, uint64_t id);
Bytes ReadStateStorageHistory(const AncientReaderOp& db, uint64_t id);

/// Fewer than `count` where the table ends.
Result<std::vector<Bytes>> ReadStateHistoryMetaList(const AncientReaderOp& db, uint64_t first_id,
                                                    uint64_t count);

/// Appends to all five tables, or to none.
Status WriteStateHistory(AncientWriter& db, uint64_t id, ByteView meta, ByteView account_index,
                         ByteView storage_index, ByteView account_data, ByteView storage_data);

}  // namespace cv::storage
