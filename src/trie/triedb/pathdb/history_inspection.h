#pragma once

#include "base/address.h"
#include "base/clock.h"
#include "base/hash.h"
#include "storage/ancient.h"

// Queries over the stored histories. None of them looks at the newest one.
namespace cv::pathdb {

/// Both ends are included.
struct Range {
  uint64_t First = 0;
  uint64_t Last = 0;

  bool operator==(const Range&) const = default;
};

/// The changes of one value.
struct HistoryStats {
  uint64_t Start = 0;  ///< The block of the first history that was inspected.
  uint64_t End = 0;    ///< The block of the last one.
  std::vector<uint64_t> Blocks;
  std::vector<Bytes> Origins;  ///< The value before each of the `Blocks`.
};

// The `ids` are narrowed to those that are held, with zero for no bound. At least two must be left.
Result<HistoryStats> AccountHistory(const storage::AncientReader& histories, Range ids,
                                    const Address& address, const Clock& clock = Clock::System());
Result<HistoryStats> StorageHistory(const storage::AncientReader& histories, Range ids,
                                    const Address& address, const Hash& slot,
                                    const Clock& clock = Clock::System());

/// The blocks of the first and the last history that can be inspected.
Result<Range> HistoryRange(const storage::AncientReader& histories);

}  // namespace cv::pathdb
