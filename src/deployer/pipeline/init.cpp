#include "deployer/pipeline/stages.h"

namespace cv::deployer::pipeline {
namespace {

Status InitCommonChecks(const Env& env, State& state) {
  if (state.Version != kStateVersion) {
    return Errorf("unsupported state version: {}", state.Version);
  }
  if (state.Create2Salt.IsZero()) {
    CV_TRY(env.Random(state.Create2Salt), "failed to generate CREATE2 salt");
  }
  return {};
}

}  // namespace

Status InitGenesisStrategy(const Env& env, const Intent& intent, State& state) {
  env.Logger.With("stage", "init", "strategy", "genesis").Info("initializing pipeline");
  CV_TRY(InitCommonChecks(env, state));

  if (!intent.TessaranRoles) {
    return Errorf("tessaran roles must be set for genesis strategy");
  }
  if (state.TessaranDeployment) {
    // The recorded contracts exist nowhere but in the dump.
    CV_TRY(Require(state.L1StateDump, "stateDump"));
  }
  return {};
}

}  // namespace cv::deployer::pipeline
