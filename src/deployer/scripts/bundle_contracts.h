#pragma once

#include <string_view>
#include <utility>

/// The contracts of a bundle that the stages load, each by its source file and its name.
namespace cv::deployer::scripts {

struct BundleContract {
  std::string_view File;
  std::string_view Contract;
};

inline constexpr BundleContract kDeployTessaranScript = {"DeployTessaran.s.sol", "DeployTessaran"};
inline constexpr BundleContract kDeployImplementationsScript = {"DeployImplementations.s.sol",
                                                                "DeployImplementations"};
inline constexpr BundleContract kDeployCVChainScript = {"DeployCVChain.s.sol", "DeployCVChain"};
inline constexpr BundleContract kL2GenesisScript = {"L2Genesis.s.sol", "L2Genesis"};

/// Called on L1 to deploy a chain, and named by the implementations script's label.
inline constexpr BundleContract kContractsManager = {"CVContractsManager.sol",
                                                     "CVContractsManager"};

struct LabelledContract {
  std::string_view Label;
  BundleContract Contract;
};

/// The contracts that the implementations script labels, so that the host knows their artifacts.
/// A variant of one is in a file named after its contract.
inline constexpr LabelledContract kImplementationLabels[] = {
    {"CVContractsManager", kContractsManager},
    {"SystemConfigImpl", {"SystemConfig.sol", "SystemConfig"}},
};

}  // namespace cv::deployer::scripts
