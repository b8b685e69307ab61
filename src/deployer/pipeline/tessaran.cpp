/*
 * Deploys the tessaran contracts through `cvcm` on the L1 script host and keeps their addresses in
 * the state, unless the state already has them.
 */
#include "deployer/cvcm/tessaran.h"

#include "deployer/pipeline/stages.h"

namespace cv::deployer::pipeline {

Status DeployTessaran(const Env& env, const Intent& intent, State& state) {
  const log::Logger logger = env.Logger.With("stage", "deploy-tessaran");
  if (state.TessaranDeployment) {
    logger.Info("tessaran deployment not needed");
    return {};
  }
  logger.Info("deploying tessaran");

  // Roles are required only past the check above, so an intent without them still passes once the
  // deployment is recorded.
  const TessaranRoles* roles = CV_TRY(Require(intent.TessaranRoles, "tessaranRoles"));
  const cvcm::DeployTessaranInput input = {
      .TessaranProxyAdminOwner = roles->ProxyAdminOwner,
      .ProtocolVersionsOwner = roles->ProtocolVersionsOwner,
      .Guardian = roles->Guardian,
      .RequiredProtocolVersion = chain::CVStackSupport(),
      .RecommendedProtocolVersion = chain::CVStackSupport(),
  };
  const cvcm::DeployTessaranOutput output =
      CV_TRY(cvcm::DeployTessaran(env.L1ScriptHost, input), "failed to deploy tessaran");

  // Set only after the script succeeds, so a failure leaves this empty and the next call deploys
  // again.
  state.TessaranDeployment =
      DeploymentOf<TessaranDeployment, Renamed<&TessaranDeployment::ProxyAdminAddress,
                                               &cvcm::DeployTessaranOutput::TessaranProxyAdmin>>(
          output);
  return {};
}

}  // namespace cv::deployer::pipeline
