#pragma once

#include "genesis/config/deploy_config.h"
#include "script/host.h"

namespace cv::deployer::scripts {

/// Where the L2 genesis script finds its deploy config.
inline constexpr Address kDeployConfigAddr =
    HexToAddress("0x9568d36E291c2C4c34fa5593fcE73715abEf6F9c");

/// The L1 contracts whose counterparts are predeploys.
struct L1Deployments {
  Address L1CrossDomainMessengerProxy;
  Address L1StandardBridgeProxy;
  Address L1ERC721BridgeProxy;

  bool operator==(const L1Deployments&) const = default;
};

struct L2GenesisInput {
  scripts::L1Deployments L1Deployments;
  genesis::L2InitializationConfig L2Config;

  bool operator==(const L2GenesisInput&) const = default;
};

/// Runs the script that lays out a chain's first accounts. Its result is the host's state.
Status L2Genesis(script::Host& host, const L2GenesisInput& input);

}  // namespace cv::deployer::scripts
