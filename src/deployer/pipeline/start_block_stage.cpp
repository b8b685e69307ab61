#include "deployer/l1_node.h"
#include "deployer/pipeline/stages.h"
#include "genesis/l1_genesis.h"

namespace cv::deployer::pipeline {
namespace {

Result<chain::Header> L1DeveloperHeader(const chain::ForgeAllocs& dump, const Clock& clock) {
  const auto now = std::chrono::floor<std::chrono::seconds>(clock.Wall());

  genesis::DeployConfig config;
  config.L1BlockTime = 12;
  config.L1GenesisBlockTimestamp = now.time_since_epoch().count();
  config.L1ChainID = 900;
  config.FundDevAccounts = true;

  const genesis::Genesis l1_genesis = CV_TRY(BuildL1DeveloperGenesis(config, dump, {}, clock));
  return CV_TRY(l1_genesis.ToBlock()).Header();
}

}  // namespace

Status SetStartBlockGenesisStrategy(const Env& env, const Intent&, State& state,
                                    const Hash& chain_id) {
  const log::Logger logger = env.Logger.With("stage", "set-start-block", "strategy", "genesis");
  logger.Info("setting start block", "id", chain_id.Hex());

  ChainState* chain = CV_TRY(state.Chain(chain_id), "failed to get chain state");
  const GzipData* dump = CV_TRY(Require(state.L1StateDump, "stateDump"));
  chain->StartBlock = CV_TRY(L1DeveloperHeader(dump->Data(), env.Context.GetClock()),
                             "failed to build L1 developer genesis");
  return {};
}

Status SetStartBlockLiveStrategy(const Env& env, const Intent&, State& state,
                                 const Hash& chain_id) {
  const log::Logger logger = env.Logger.With("stage", "set-start-block", "strategy", "live");
  logger.Info("setting start block", "id", chain_id.Hex());

  ChainState* chain = CV_TRY(state.Chain(chain_id), "failed to get chain state");
  chain->StartBlock =
      CV_TRY(VerifiedLatestHeader(env.Context, *env.L1Client), "failed to get start block");
  return {};
}

}  // namespace cv::deployer::pipeline
