#pragma once

#include "base/address.h"
#include "base/clock.h"
#include "base/hash.h"
#include "storage/ancient.h"
#include "trie/triedb/histories.h"

// Queries over the stored histories. None of them looks at the newest one.
namespace cv::pathdb {

using triedb::HistoryStats;
using triedb::Range;

// The `ids` are narrowed to those that are held, with zero for no bound. At least two must be left.
Result<HistoryStats> AccountHistory(const storage::AncientReader& histories, Range ids,
                                    const Address& address, const Clock& clock = Clock::System());
Result<HistoryStats> StorageHistory(const storage::AncientReader& histories, Range ids,
                                    const Address& address, const Hash& slot,
                                    const Clock& clock = Clock::System());

/// The blocks of the first and the last history that can be inspected.
Result<Range> HistoryRange(const storage::AncientReader& histories);

}  // namespace cv::pathdb
