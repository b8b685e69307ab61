#pragma once

#include "chain/alloc.h"

namespace cv::genesis {

/// What a development account is given, in wei.
inline constexpr U256 kDevBalance = U256(1) << 249;

/// The first 23 accounts of the build's development phrase. No variable changes them, so an L1
/// developer genesis is the same on every run.
Result<std::vector<Address>> DevAccounts();

/// Whether `alloc` has one of the first 30 accounts of the build's development phrase. No variable
/// changes them either, so a stored allocation is judged the same on every run.
Result<bool> HasAnyDevAccounts(const chain::GenesisAlloc& alloc);

}  // namespace cv::genesis
