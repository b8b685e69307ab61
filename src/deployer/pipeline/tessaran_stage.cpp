/*
 * Runs the tessaran script unless the state holds a deployment, and turns the script's output into
 * the one that the state keeps.
 */
#include "deployer/pipeline/stages.h"
#include "deployer/scripts/deploy_tessaran.h"

namespace cv::deployer::pipeline {

Status DeployTessaran(const Env& env, const Intent& intent, State& state) {
  const log::Logger logger = env.Logger.With("stage", "deploy-tessaran");
  if (state.TessaranDeployment) {
    logger.Info("tessaran deployment not needed");
    return {};
  }
  logger.Info("deploying tessaran");

  const TessaranRoles* roles = CV_TRY(Require(intent.TessaranRoles, "tessaranRoles"));
  // `Paused` isn't named, so it keeps its default of false; both versions get the same value.
  const scripts::DeployTessaranInput input = {
      .TessaranProxyAdminOwner = roles->ProxyAdminOwner,
      .ProtocolVersionsOwner = roles->ProtocolVersionsOwner,
      .Guardian = roles->Guardian,
      .RequiredProtocolVersion = chain::CVStackSupport(),
      .RecommendedProtocolVersion = chain::CVStackSupport(),
  };
  const scripts::DeployTessaranOutput output =
      CV_TRY(scripts::DeployTessaran(env.L1ScriptHost, input), "failed to deploy tessaran");

  // The state's `ProxyAdminAddress` is filled from the output's `TessaranProxyAdmin`, a pair
  // spelled out because the names differ.
  state.TessaranDeployment =
      DeploymentOf<TessaranDeployment, Renamed<&TessaranDeployment::ProxyAdminAddress,
                                               &scripts::DeployTessaranOutput::TessaranProxyAdmin>>(
          output);
  return {};
}

}  // namespace cv::deployer::pipeline
