#pragma once

#include "chain/config.h"

namespace cv::statetest {

struct Fork {
  chain::ChainConfig Config;
  bool Merged = false;
};

/// Chain 1 with every fork up to the named one active from its first block.
Result<Fork> ForkNamed(std::string_view name);

}  // namespace cv::statetest
