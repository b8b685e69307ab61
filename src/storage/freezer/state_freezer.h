#pragma once

#include "base/file.h"
#include "storage/freezer/table_config.h"
#include "storage/history_records.h"

// The ancient stores that a database's ancient directory can hold.
namespace cv::storage {

inline constexpr std::string_view ChainFreezerName = "chain";
inline constexpr std::string_view MerkleStateFreezerName = "state";
inline constexpr std::string_view VerkleStateFreezerName = "state_verkle";

inline constexpr TableConfig ChainFreezerTables[] = {
    {.Name = "headers"},  {.Name = "hashes", .NoCompression = true}, {.Name = "bodies"},
    {.Name = "receipts"}, {.Name = "diffs", .NoCompression = true},
};

inline constexpr TableConfig StateFreezerTables[] = {
    {.Name = StateHistoryMetaTable, .NoCompression = true},
    {.Name = StateHistoryAccountIndexTable},
    {.Name = StateHistoryStorageIndexTable},
    {.Name = StateHistoryAccountDataTable},
    {.Name = StateHistoryStorageDataTable},
};

/// The store of state histories below `ancient_dir`, or in memory if that is empty.
Result<std::unique_ptr<ResettableAncientStore>> NewStateFreezer(const Path& ancient_dir,
                                                                bool verkle, bool read_only);

}  // namespace cv::storage
