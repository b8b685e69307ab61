#pragma once

#include "chain/alloc.h"

namespace cv::triedb {
class Database;
}

// The state that an allocation describes. Empty accounts are part of it, and a balance beyond 256
// bits is an error.
namespace cv::genesis {

/// The root of the state, of which nothing is kept.
Result<Hash> HashAlloc(const chain::GenesisAlloc& alloc, bool is_verkle);

/// Writes the state through `tries` to their disk, and gives its root.
Result<Hash> FlushAlloc(const chain::GenesisAlloc& alloc, triedb::Database& tries);

}  // namespace cv::genesis
