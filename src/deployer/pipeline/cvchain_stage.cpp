#include "base/settings.h"
#include "deployer/cvcm/cvchain_raw.h"
#include "deployer/cvcm/cvchain_rehearsal.h"
#include "deployer/l1_reader.h"
#include "deployer/pipeline/created_contracts.h"
#include "deployer/pipeline/deployed_roles.h"
#include "deployer/pipeline/l1_state.h"
#include "deployer/pipeline/release_lookups.h"
#include "deployer/pipeline/stages.h"
#include "deployer/scripts/deploy_cvchain.h"
#include "deployer/state/deploy_config.h"
#include "net/eth/client.h"

namespace cv::deployer::pipeline {
namespace {

Result<scripts::DeployCVChainInput> MakeInput(const Intent& intent, const State& state,
                                              const Hash& chain_id) {
  const ChainIntent& chain = *CV_TRY(intent.Chain(chain_id), "failed to get chain intent");
  const auto* implementations =
      CV_TRY(Require(state.ImplementationsDeployment, "implementationsDeployment"));
  // The chain's system config on L1 keeps the gas limit that its L2 genesis block starts with,
  // and fee scalars of its own.
  const SystemConfigSettings settings = CV_TRY(
      IntendedSystemConfig(intent, chain), "invalid deploy config for chain {}", chain_id.Big());

  scripts::DeployCVChainInput input = {
      .BasefeeScalar = settings.BaseFeeScalar,
      .BlobBaseFeeScalar = settings.BlobBaseFeeScalar,
      .L2ChainId = chain_id.Big(),
      .CvcmProxy = implementations->CvcmProxyAddress,
      .SaltMixer = state.Create2Salt.Hex(),
      .GasLimit = settings.GasLimit,
      .DisputeGameType = 1,
      .DisputeAbsolutePrestate = HexToHash(settings::kAbsolutePrestate),
      .DisputeMaxGameDepth = 73,
      .DisputeSplitDepth = 30,
      .DisputeClockExtension = 10'800,
      .DisputeMaxClockDuration = 302'400,
  };
  SetKeptRoles(chain.Roles, input);
  return input;
}

ChainDeployment ChainDeploymentOf(const scripts::DeployCVChainOutput& output) {
  return DeploymentOf<ChainDeployment, Renamed<&ChainDeployment::ProxyAdminAddress,
                                               &scripts::DeployCVChainOutput::CvChainProxyAdmin>>(
      output);
}

/// What the account did for the work directory as far as L1 shows it, by the account's own table:
/// a call of the manager's that an earlier run made for the chain may be among it, recorded, or
/// mined past all that an older copy of the state records, with the receipts that the node gave.
struct EarlierRecord {
  std::vector<chain::Transaction> Versions;
  std::vector<chain::Receipt> Receipts;
  std::optional<uint64_t> UnreadFrom;

  cvcm::AccountRecord View() const {
    return {.Versions = Versions, .Receipts = Receipts, .UnreadFrom = UnreadFrom};
  }
};

Result<EarlierRecord> EarlierVersions(const Env& env) {
  if (env.Live == nullptr) {
    return EarlierRecord();
  }
  const Account& account = env.Live->Owner();
  return EarlierRecord{
      .Versions = CV_TRY(account.Versions(), "failed to read the record"),
      .Receipts = account.MinedReceipts(),
      .UnreadFrom = account.UnreadFrom(),
  };
}

/// One line with all of a chain's addresses under their keys in the state, which stay in the log
/// should the state be lost.
void LogAddresses(const log::Logger& logger, const Hash& chain_id, const ChainDeployment& chain) {
  std::vector<log::Attr> attrs = {{"id", log::ValueOf(chain_id.Hex())}};
  ForEachField<ChainDeployment>([&](const auto& field) {
    attrs.push_back({std::string(field.JSONKey), log::ValueOf(field.Of(chain))});
  });
  logger.Write(log::LevelInfo, "cvchain deployed", std::move(attrs));
}

Status ConditionallySetImplementationAddresses(const Env& env, const Intent& intent, State& state,
                                               const ChainDeployment& chain,
                                               Singletons singletons) {
  if (!intent.UsesL1Release()) {
    return {};
  }
  CV_TRY(Require(state.ImplementationsDeployment, "implementationsDeployment"));

  const Status found =
      SetImplementationAddresses(env.Context, *env.L1Client, intent.L1ContractsLocator->Tag, chain,
                                 singletons, *state.ImplementationsDeployment);
  if (!found) {
    // The next run then needs only those that failed.
    CV_TRY(env.StateWriter(state), "failed to write state");
  }
  return found.map_error(Wrap("failed to set implementation addresses"));
}

/// Fails unless L1 holds what the stage's broadcast, or an earlier run's, put there: code at every
/// address of the chain that the manager made.
Status ExpectChainOnL1(const Env& env, const ChainDeployment& chain,
                       const cvcm::DeployedChain& deployed) {
  std::vector<CreatedContract> made;
  ForEachField<ChainDeployment>([&](const auto& field) {
    if (const Address& address = field.Of(chain); !address.IsZero()) {
      made.push_back({.Name = std::string(field.JSONKey), .Address = address});
    }
  });

  // The receipt of the stage's own call names the block. For a chain that an earlier run made, a
  // node that doesn't know the event's block, as one that lost it to a reorganisation, is read at
  // its head as it is.
  uint64_t made_in = 0;
  if (deployed.Sent.empty()) {
    const Result<uint64_t> number =
        NumberOfBlock(env.Checks.Context(), *env.L1Client, deployed.Block);
    if (!number) {
      env.Logger.Warn("failed to get the block of the chain's deployment", "hash", deployed.Block,
                      "err", number.error());
    }
    made_in = number.value_or(0);
  }
  return ExpectBroadcastOnL1(env,
                             {.Results = deployed.Sent, .MadeByCalls = made, .MadeIn = made_in});
}

}  // namespace

Status DeployCVChainGenesisStrategy(const Env& env, const Intent& intent, State& state,
                                    const Hash& chain_id) {
  const log::Logger logger = env.Logger.With("stage", "deploy-cvchain", "strategy", "genesis");
  if (state.Chain(chain_id)) {
    logger.Info("cvchain deployment not needed");
    return {};
  }

  const scripts::DeployCVChainInput input = CV_TRY(MakeInput(intent, state, chain_id));
  CV_TRY(ImportL1State(env, state));

  logger.Info("deploying CV chain using local allocs", "id", chain_id.Hex());
  const scripts::DeployCVChainOutput output =
      CV_TRY(scripts::DeployCVChain(env.L1ScriptHost, input), "error deploying CV chain");
  state.Chains.push_back({ChainDeploymentOf(output), chain_id});
  return {};
}

Status RehearseCVChainLiveStrategy(const Env& env, const Intent& intent, State& state,
                                   const Hash& chain_id) {
  if (state.Chain(chain_id)) {
    return {};
  }
  const scripts::DeployCVChainInput input = CV_TRY(MakeInput(intent, state, chain_id));
  const EarlierRecord recorded = CV_TRY(EarlierVersions(env));
  const cvcm::Caller caller = {
      .Deployer = env.Deployer,
      .Nonce = env.L1ScriptHost.GetNonce(env.Deployer),
      .Recorded = recorded.View(),
  };
  const scripts::DeployCVChainOutput output =
      CV_TRY(cvcm::RehearseCVChainRaw(env.Context, *env.L1Client, env.L1ScriptHost, *env.Live,
                                      caller, env.Artifacts.L1, input),
             "error deploying CV chain");
  state.Chains.push_back({ChainDeploymentOf(output), chain_id});
  return {};
}

Status DeployCVChainLiveStrategy(const Env& env, const Intent& intent, State& state,
                                 const Hash& chain_id) {
  const log::Logger logger = env.Logger.With("stage", "deploy-cvchain", "strategy", "live");
  if (const Result<ChainState*> chain = state.Chain(chain_id)) {
    logger.Info("cvchain deployment not needed");
    return ConditionallySetImplementationAddresses(env, intent, state, **chain,
                                                   Singletons::kIfMissing);
  }

  const scripts::DeployCVChainInput input = CV_TRY(MakeInput(intent, state, chain_id));
  logger.Info("deploying CV chain using existing CVCM", "id", chain_id.Hex(), "cvcmAddress",
              input.CvcmProxy.Hex());
  const EarlierRecord recorded = CV_TRY(EarlierVersions(env));
  // The call takes the nonce at which the stage begins, which the pipeline gave the host.
  const cvcm::Caller caller = {
      .Deployer = env.Deployer,
      .Nonce = env.L1ScriptHost.GetNonce(env.Deployer),
      .MinedUpTo = env.Live->MinedUpTo().Uint64(),
      .Recorded = recorded.View(),
  };
  const cvcm::DeployedChain deployed =
      CV_TRY(cvcm::DeployCVChainRaw(env.Context, env.Checks, *env.L1Client, env.Broadcaster, caller,
                                    env.Artifacts.L1, input),
             "error deploying CV chain");
  const ChainDeployment chain = ChainDeploymentOf(deployed.Output);
  // The call took the stage's nonce on L1, so the account's state that the stage leaves takes it
  // too, as a script's own transaction would have in the host.
  if (!deployed.Sent.empty()) {
    env.L1ScriptHost.SetNonce(env.Deployer, caller.Nonce + 1);
  }
  // A call that an earlier run made, which L1 shows past all that an older copy of the state
  // records, is the stage's from now on.
  if (deployed.TakenAt) {
    CV_TRY(env.Live->TakeUp(*deployed.TakenAt));
  }

  // The chain is paid for: no later failure may lose its addresses.
  LogAddresses(logger, chain_id, chain);
  state.Chains.push_back({chain, chain_id});
  CV_TRY(env.StateWriter(state), "failed to write state");
  CV_TRY(ExpectChainOnL1(env, chain, deployed));

  return ConditionallySetImplementationAddresses(env, intent, state, chain, Singletons::kAlways);
}

}  // namespace cv::deployer::pipeline
