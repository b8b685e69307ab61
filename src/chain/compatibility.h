#pragma once

#include "chain/config.h"

namespace cv::chain {

/// Why a configuration cannot take over an existing chain, and how far that would have to be
/// rewound. Either the block fields are filled or the time fields.
struct ConfigCompatError {
  std::string What;
  ForkBlock StoredBlock;
  ForkBlock NewBlock;
  ForkTime StoredTime;
  ForkTime NewTime;
  uint64_t RewindToBlock = 0;
  uint64_t RewindToTime = 0;

  std::string String() const;
};

/// The mismatch that needs the deepest rewind, if `updated` would change the rules of a chain whose
/// head has that height and time. Upgrades from before the genesis time don't count.
std::optional<ConfigCompatError> CheckCompatible(const ChainConfig& stored,
                                                 const ChainConfig& updated, uint64_t height,
                                                 uint64_t time,
                                                 std::optional<uint64_t> genesis_time = {});

}  // namespace cv::chain
