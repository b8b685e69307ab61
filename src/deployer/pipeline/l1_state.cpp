#include "deployer/pipeline/l1_state.h"

#include "deployer/scripts/script_records.h"

namespace cv::deployer::pipeline {
namespace {

uint64_t RecordedDeployments(const State& state) {
  return (state.TessaranDeployment ? 1 : 0) + (state.ImplementationsDeployment ? 1 : 0) +
         state.Chains.size();
}

}  // namespace

Status RestoreL1State(const Env& env, const Intent& intent, const State& state) {
  if (!state.L1StateDump) {
    return {};
  }
  script::Host& host = env.L1ScriptHost;

  const uint64_t starting_nonce = host.GetNonce(env.Deployer);
  CV_TRY(host.ImportState(state.L1StateDump->Data()), "failed to import stateDump");
  if (intent.DeploymentStrategy.IsLive()) {
    host.SetNonce(env.Deployer, starting_nonce);
  }

  // A dump leaves this account out. Were its nonce to start over, new scripts would get the
  // addresses of earlier ones, and collide with the contracts that those created.
  host.SetNonce(script::ScriptDeployer, scripts::kAddressesPerRun * RecordedDeployments(state));
  return {};
}

Status ImportL1State(const Env& env, const State& state) {
  const GzipData* dump = CV_TRY(Require(state.L1StateDump, "stateDump"));
  // The deployer's nonce is where the stage's transactions start, which the run has set already.
  script::Host& host = env.L1ScriptHost;
  const uint64_t nonce = host.GetNonce(env.Deployer);
  CV_TRY(host.ImportState(dump->Data()), "failed to import stateDump");
  host.SetNonce(env.Deployer, nonce);
  return {};
}

Status DumpL1State(const Env& env, State& state) {
  chain::ForgeAllocs dump = CV_TRY(env.L1ScriptHost.StateDump(), "failed to dump state");

  // Most stages leave L1 alone, and comparing is far quicker than compressing.
  if (!state.L1StateDump || state.L1StateDump->Data() != dump) {
    state.L1StateDump = GzipData(std::move(dump));
  }
  return {};
}

}  // namespace cv::deployer::pipeline
