/*
 * Runs the script that deploys the implementations in the L1 script host, with input drawn from
 * the intent and from the Tessaran deployment that the state must already hold, and records the
 * resulting addresses in the state.
 */
#include "deployer/pipeline/l1_state.h"
#include "deployer/pipeline/stages.h"
#include "deployer/scripts/deploy_implementations.h"
#include "deployer/standard.h"

namespace cv::deployer::pipeline {
namespace {

Result<scripts::DeployImplementationsInput> MakeInput(const Intent& intent, const State& state) {
  const auto* tessaran = CV_TRY(Require(state.TessaranDeployment, "tessaranDeployment"));
  scripts::DeployImplementationsInput input = {
      .Salt = state.Create2Salt,
      .TessaranConfigProxy = tessaran->TessaranConfigProxyAddress,
      .ProtocolVersionsProxy = tessaran->ProtocolVersionsProxyAddress,
      .CvcmProxyOwner = tessaran->ProxyAdminAddress,
  };

  // Both must hold: a release tag with the genesis strategy leaves the release and its versions
  // TOML unset in the input.
  if (intent.UsesL1Release() && intent.DeploymentStrategy.IsLive()) {
    input.Release = intent.L1ContractsLocator->Tag;
    input.StandardVersionsToml =
        CV_TRY(StandardL1VersionsDataFor(intent.L1ChainID), "error getting standard versions TOML");
  }
  return input;
}

}  // namespace

Status DeployImplementations(const Env& env, const Intent& intent, State& state) {
  const log::Logger logger = env.Logger.With("stage", "deploy-implementations");
  // A recorded deployment ends the stage before the intent is looked at, so a changed intent does
  // not deploy again here.
  if (state.ImplementationsDeployment) {
    logger.Info("implementations deployment not needed");
    return {};
  }
  logger.Info("deploying implementations");

  // Built first, so that a missing Tessaran deployment fails before any L1 state is imported.
  const scripts::DeployImplementationsInput input = CV_TRY(MakeInput(intent, state));
  CV_TRY(ImportL1State(env, state));
  // Assigned only once the script succeeded; after an error the field stays empty, and a later
  // call with this state runs the stage again.
  state.ImplementationsDeployment = DeploymentOf<ImplementationsDeployment>(CV_TRY(
      scripts::DeployImplementations(env.L1ScriptHost, input), "error deploying implementations"));
  return {};
}

}  // namespace cv::deployer::pipeline
