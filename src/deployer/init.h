#pragma once

#include "deployer/state/intent.h"

namespace cv::deployer {

struct InitConfig {
  deployer::DeploymentStrategy DeploymentStrategy;
  uint64_t L1ChainID = 0;
  Path Outdir;
  std::vector<Hash> L2ChainIDs;

  Status Check() const;
};

/// Writes an intent whose roles belong to the development keys, and an empty state. Files that are
/// already there are replaced, unless another command holds the directory's lock.
Status Init(const InitConfig& config, const Environment& environment = SystemEnvironment);

}  // namespace cv::deployer
