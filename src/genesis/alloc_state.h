#pragma once

#include "chain/alloc.h"

namespace cv::state {
class Database;
}

// The state that an allocation describes. Empty accounts are part of it, and a balance beyond 256
// bits is an error.
namespace cv::genesis {

/// The root of the state, of which nothing is kept.
Result<Hash> HashAlloc(const chain::GenesisAlloc& alloc);

/// The same in `database`, whose trie database takes in the state but writes nothing to its disk.
/// This is how a verkle state is hashed, in verkle tries over a path-keyed backend.
Result<Hash> HashAlloc(const chain::GenesisAlloc& alloc, state::Database& database);

/// Writes the state through the tries of `database` to their disk, and gives its root.
Result<Hash> FlushAlloc(const chain::GenesisAlloc& alloc, state::Database& database);

/// Fails where `HashAlloc` would, without hashing: on a balance beyond 256 bits.
Status CheckAlloc(const chain::GenesisAlloc& alloc);

}  // namespace cv::genesis
