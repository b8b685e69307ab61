/*
 * Runs the L2 genesis script in a host that first gets its inputs: L1 proxy addresses as
 * environment variables and the deploy config at a fixed address.
 */
#include "deployer/scripts/l2_genesis.h"

#include "deployer/scripts/bundle_contracts.h"
#include "script/script.h"

namespace cv::deployer::scripts {
namespace {

struct L2GenesisScript {
  std::function<Status()> RunWithEnv;
};

CV_RECORD(L2GenesisScript, CV_FIELD(RunWithEnv));

}  // namespace

Status L2Genesis(script::Host& host, const L2GenesisInput& input) {
  const L1Deployments& l1 = input.L1Deployments;
  host.SetEnvVar("L2GENESIS_L1CrossDomainMessengerProxy", l1.L1CrossDomainMessengerProxy.Hex());
  host.SetEnvVar("L2GENESIS_L1StandardBridgeProxy", l1.L1StandardBridgeProxy.Hex());
  host.SetEnvVar("L2GENESIS_L1ERC721BridgeProxy", l1.L1ERC721BridgeProxy.Hex());

  genesis::DeployConfig config = {input.L2Config};
  // Keeps the config bound until this function returns. `config` is declared first so that it
  // outlives the binding.
  const script::Cleanup bound_config =
      CV_TRY(WithPrecompileAtAddress(host, kDeployConfigAddr, config, script::WithFieldsOnly),
             "failed to insert DeployConfig precompile");
  const auto deployed =
      CV_TRY(script::WithScript<L2GenesisScript>(host, std::string(kL2GenesisScript.File),
                                                 std::string(kL2GenesisScript.Contract)),
             "failed to load L2Genesis script");

  // The variables and the config have to be in place by now, since the script's method takes no
  // arguments.
  return deployed.RunWithEnv().map_error(Wrap("failed to run L2 genesis script"));
}

}  // namespace cv::deployer::scripts
