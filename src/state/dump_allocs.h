#pragma once

#include "chain/forge_allocs.h"
#include "state/dump.h"

// A dump as a set of accounts.
namespace cv::state {

/// All accounts of a committed state whose address is known.
Result<chain::ForgeAllocs> DumpAllocs(const StateDB& state);

}  // namespace cv::state
