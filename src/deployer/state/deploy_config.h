#pragma once

#include "deployer/state/state.h"
#include "genesis/config/deploy_config.h"

namespace cv::deployer {

genesis::DeployConfig DefaultDeployConfig(const ChainIntent& chain);

/// The defaults, then the global overrides, then the chain's own, and last the values that must
/// agree with what is on L1, which no override can change.
Result<genesis::DeployConfig> CombineDeployConfig(const Intent& intent,
                                                  const ChainIntent& chain_intent,
                                                  const State& state,
                                                  const ChainState& chain_state);

}  // namespace cv::deployer
