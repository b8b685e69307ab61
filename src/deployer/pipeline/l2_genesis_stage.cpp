/*
 * Fills in a chain's L2 genesis allocations by running the genesis script in a script host made
 * for that one run and dumping its accounts. The script's input is built from the intent and the
 * chain's recorded L1 addresses, so the chain must be in the state already. Where the environment
 * carries a store of made allocations, an equal input takes its result from there and the script
 * is not run again.
 */
#include "deployer/pipeline/stages.h"
#include "deployer/script_host.h"
#include "deployer/scripts/l2_genesis.h"
#include "deployer/state/deploy_config.h"

namespace cv::deployer::pipeline {
namespace {

scripts::L1Deployments L1DeploymentsOf(const ChainState& chain) {
  return {
      .L1CrossDomainMessengerProxy = chain.L1CrossDomainMessengerProxyAddress,
      .L1StandardBridgeProxy = chain.L1StandardBridgeProxyAddress,
      .L1ERC721BridgeProxy = chain.L1ERC721BridgeProxyAddress,
  };
}

Result<chain::ForgeAllocs> MakeAllocs(const Env& env, const scripts::L2GenesisInput& input) {
  DiscardBroadcaster discard;
  const std::unique_ptr<script::Host> host = CV_TRY(
      DefaultScriptHost(env.Context, discard, env.Logger, env.Artifacts.L2, 0, env.Deployer, "L2"),
      "failed to create L2 script host");

  CV_TRY(scripts::L2Genesis(*host, input), "failed to call L2Genesis script");
  // Has to stand between the script and the dump, or what the run did to the deployer's account
  // would be dumped with the chain's.
  host->Wipe(env.Deployer);
  return host->StateDump().map_error(Wrap("failed to dump state"));
}

}  // namespace

// The pointer leads into the vector, so a later Add may invalidate it; copy the data before adding
// more.
const GzipData* MadeAllocs::Find(const scripts::L2GenesisInput& input) const {
  const auto made =
      std::ranges::find(made_, input, &std::pair<scripts::L2GenesisInput, GzipData>::first);
  return made == made_.end() ? nullptr : &made->second;
}

void MadeAllocs::Add(scripts::L2GenesisInput input, GzipData allocs) {
  made_.emplace_back(std::move(input), std::move(allocs));
}

Status GenerateL2Genesis(const Env& env, const Intent& intent, State& state, const Hash& chain_id) {
  const log::Logger logger = env.Logger.With("stage", "generate-l2-genesis");
  const ChainIntent* chain_intent = CV_TRY(intent.Chain(chain_id), "failed to get chain intent");
  ChainState* chain = CV_TRY(state.Chain(chain_id), "failed to get chain state");
  if (chain->Allocs) {
    logger.Info("L2 genesis generation not needed");
    return {};
  }
  logger.Info("generating L2 genesis", "id", chain_id.Hex());

  const genesis::DeployConfig config =
      CV_TRY(CombineDeployConfig(intent, *chain_intent, state, *chain),
             "failed to combine L2 init config");
  scripts::L2GenesisInput input = {L1DeploymentsOf(*chain), config};
  // Null both without a store and for an input not yet in it; either way the script runs.
  if (const GzipData* made = env.Allocs ? env.Allocs->Find(input) : nullptr) {
    chain->Allocs = *made;
    return {};
  }
  chain->Allocs = GzipData(CV_TRY(MakeAllocs(env, input)));
  if (env.Allocs) {
    // The input is moved away here, so nothing after this may read it; the chain keeps its own
    // copy of the allocations.
    env.Allocs->Add(std::move(input), *chain->Allocs);
  }
  return {};
}

}  // namespace cv::deployer::pipeline
