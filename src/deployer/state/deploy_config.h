#pragma once

#include "deployer/state/state.h"
#include "genesis/config/deploy_config.h"

namespace cv::deployer {

genesis::DeployConfig DefaultDeployConfig(const ChainIntent& chain);

/// The defaults, then the global overrides, then the chain's own, and last the values that the
/// intent fixes elsewhere, which no override can change. Fails where the intent can't make a
/// deploy config, which needs nothing from L1 to tell.
Result<genesis::DeployConfig> IntendedDeployConfig(const Intent& intent,
                                                   const ChainIntent& chain_intent);

/// What a chain's system config on L1 is initialised with, besides its roles, and keeps. Its fee
/// scalars are the chain-deployment input's own, which no override changes: the deploy config's
/// scalars are those of the documents and the L2 genesis alone.
struct SystemConfigSettings {
  uint64_t GasLimit = 0;
  uint32_t BaseFeeScalar = 1368;
  uint32_t BlobBaseFeeScalar =
      801'949;  // The deploy config's is 810'949; deployed chains have both.

  bool operator==(const SystemConfigSettings&) const = default;
};

/// The settings that the intent gives a chain's system config: the gas limit of its L2 genesis
/// block, and the L1 contracts' own fee scalars.
Result<SystemConfigSettings> IntendedSystemConfig(const Intent& intent,
                                                  const ChainIntent& chain_intent);

/// The intended config with the L1 contracts that the state records, which no override can change.
Result<genesis::DeployConfig> CombineDeployConfig(const Intent& intent,
                                                  const ChainIntent& chain_intent,
                                                  const State& state,
                                                  const ChainState& chain_state);

}  // namespace cv::deployer
