#include "deployer/l1_access.h"
#include "deployer/l1_node.h"
#include "deployer/l1_reader.h"
#include "deployer/pipeline/bundle_check.h"
#include "deployer/pipeline/created_contracts.h"
#include "deployer/pipeline/deployed_roles.h"
#include "deployer/pipeline/stages.h"
#include "deployer/standard.h"
#include "deployer/state/deploy_config.h"
#include "script/addresses.h"

namespace cv::deployer::pipeline {
namespace {

template <class T>
Status CheckUnchanged(std::string_view name, const T& was, const T& is) {
  return was == is ? Status() : Errorf("{} is immutable: was {}, is {}", name, was, is);
}

/// Fails now where the genesis stage of a chain would fail later, once its L1 contracts are paid
/// for. A chain whose genesis is made is left alone: no stage reads its config again.
Status CheckDeployConfigs(const Intent& intent, const State& state) {
  for (const ChainIntent& chain : intent.Chains) {
    const Result<const ChainState*> recorded = state.Chain(chain.ID);
    if (!recorded || !(*recorded)->Allocs) {
      CV_TRY(IntendedDeployConfig(intent, chain), "invalid deploy config for chain {}",
             chain.ID.Big());
    }
  }
  return {};
}

bool RecordsAnyStage(const State& state) {
  return state.TessaranDeployment || state.ImplementationsDeployment || !state.Chains.empty();
}

/// The strategy of the recorded stages, absent if there are none. A state of an earlier version
/// says so only where its run finished; otherwise the genesis strategy's deployer tells, which is
/// in the dump of every stage that the genesis strategy deployed, and never of a live one.
std::optional<DeploymentStrategy> RecordedStrategy(const State& state) {
  if (!RecordsAnyStage(state)) {
    return std::nullopt;
  }
  if (state.DeploymentStrategy) {
    return state.DeploymentStrategy;
  }
  if (state.AppliedIntent) {
    return state.AppliedIntent->DeploymentStrategy;
  }
  if (!state.L1StateDump) {
    return std::nullopt;
  }
  const chain::GenesisAlloc& accounts = state.L1StateDump->Data().Accounts;
  const auto deployer = accounts.find(GenesisL1Access().Deployer);
  const bool genesis = deployer != accounts.end() && deployer->second.Nonce > 0;
  return DeploymentStrategy{genesis ? "genesis" : "live"};
}

/// The other strategy would rewrite what this one recorded: a live start block with one of the
/// in-process L1, or genesis contracts with addresses that no node holds. What counts is what a
/// strategy does, not how it is spelled. Records the strategy for the stages to come.
Status CheckStrategy(const Intent& intent, State& state) {
  const DeploymentStrategy& strategy = intent.DeploymentStrategy;
  if (const std::optional<DeploymentStrategy> recorded = RecordedStrategy(state)) {
    if (recorded->IsLive() != strategy.IsLive()) {
      return Errorf("deploymentStrategy is immutable: was {}, is {}", recorded->Text,
                    strategy.Text);
    }
  }
  CV_TRY(strategy.Check(), "invalid deploymentStrategy {}", Quote(strategy.Text));
  state.DeploymentStrategy = strategy;
  return {};
}

/// A stage builds on what the stages before it recorded. Without that, as in a state edited by
/// hand, it would deploy anew what others already use.
Status CheckStagesBuildOnEachOther(const State& state) {
  if (state.ImplementationsDeployment && !state.TessaranDeployment) {
    return Errorf(
        "the state records implementationsDeployment without tessaranDeployment, which it "
        "builds on");
  }
  for (const ChainState& chain : state.Chains) {
    if (!state.ImplementationsDeployment) {
      return Errorf(
          "the state records chain {} without implementationsDeployment, which it builds on",
          chain.ID.Big());
    }
  }
  return {};
}

/// A chain that the state records stays on L1, and its documents are made from its table in the
/// intent: a run without the table would drop what it was applied with.
Status CheckNoChainDropped(const Intent& intent, const State& state) {
  for (const ChainState& chain : state.Chains) {
    if (!intent.Chain(chain.ID)) {
      return Errorf(
          "chain {} is deployed, as the state records, but the intent has no [[chains]] table for "
          "it: put its table back, which its documents are made from",
          chain.ID.Big());
    }
  }
  return {};
}

Status InitCommonChecks(const Env& env, const Intent& intent, State& state) {
  if (state.Version != kStateVersion) {
    return Errorf("unsupported state version: {}", state.Version);
  }
  std::vector<Hash> ids;
  std::ranges::transform(intent.Chains, std::back_inserter(ids), &ChainIntent::ID);
  CV_TRY(CheckChainsDiffer(ids));
  CV_TRY(CheckNoChainDropped(intent, state));
  CV_TRY(CheckDeployConfigs(intent, state));
  if (state.Create2Salt.IsZero()) {
    CV_TRY(env.Random(state.Create2Salt), "failed to generate CREATE2 salt");
  }
  return {};
}

Status RecordPublishedContracts(const Env& env, uint64_t chain_id, State& state) {
  const TessaranProxies tessaran =
      CV_TRY(TessaranProxiesFor(chain_id, env.Logger), "error getting tessaran config");
  const Address admin =
      CV_TRY(ManagerOwnerAddrFor(chain_id), "error getting tessaran proxy admin address");
  state.TessaranDeployment = {
      .ProxyAdminAddress = admin,
      .TessaranConfigProxyAddress = tessaran.TessaranConfig,
      .ProtocolVersionsProxyAddress = tessaran.ProtocolVersions,
  };

  // What earlier runs looked up behind this manager still holds.
  const Address manager =
      CV_TRY(ManagerImplementationAddrFor(chain_id), "error getting CVCM proxy address");
  std::optional<ImplementationsDeployment>& implementations = state.ImplementationsDeployment;
  if (!implementations || implementations->CvcmProxyAddress != manager) {
    implementations = {.CvcmProxyAddress = manager};
  }
  return {};
}

Status CheckNode(const Context& context, eth::Client& client, uint64_t expected_chain_id) {
  const BigInt chain_id = CV_TRY(client.ChainID(ForRequest(context)), "failed to get L1 chain ID");
  if (chain_id != expected_chain_id) {
    return Errorf(
        "l1 chain ID mismatch: got {}, expected {}: the node's chain is not the intent's "
        "l1ChainID, which init --l1-chain-id set",
        chain_id, expected_chain_id);
  }
  return CheckCancun(context, client);
}

Status CheckDeterministicDeployer(const Context& context, eth::Client& client) {
  const ExpectedCode deployer = ReadExpectedCode(
      context, client, std::array{script::DeterministicDeployerAddress}, std::nullopt);
  if (!deployer.Unread.empty()) {
    return deployer.Unread.front().second.Wrap("failed to get deployer code");
  }
  if (!deployer.Lacking.empty()) {
    return Errorf("deterministic deployer is not deployed on this chain - please deploy it first");
  }
  return {};
}

/// Refuses a node of another network than the one that the work directory's transactions went to,
/// which shares its chain id, as a development node started afresh: they would all be published
/// there again. Records the network for a directory that doesn't name it yet.
Status CheckNetwork(const Context& context, eth::Client& client, State& state) {
  const Hash genesis = CV_TRY(GenesisHash(context, client));
  if (state.L1GenesisHash && *state.L1GenesisHash != genesis) {
    return Errorf(
        "the work directory was deployed on the L1 whose first block is {}, but this node's is "
        "{}: it is another network with the same chain id, so nothing was sent",
        *state.L1GenesisHash, genesis);
  }
  state.L1GenesisHash = genesis;
  return {};
}

/// Whether the state holds the result of the stage of that name, whose transactions must then all
/// be on L1.
bool IsRecorded(const State& state, std::string_view stage) {
  if (stage == "deploy-tessaran") {
    return state.TessaranDeployment.has_value();
  }
  if (stage == "deploy-implementations") {
    return state.ImplementationsDeployment.has_value();
  }
  return std::ranges::any_of(state.Chains, [&](const ChainState& chain) {
    return stage == ChainStageName("deploy-cvchain", chain.ID);
  });
}

/// All chains of the genesis strategy start from one development L1, whose first block holds the
/// contracts of all. A chain added once the others have a start block would change that block and
/// with it the documents that they were given, or else leave them on an L1 that lacks it.
Status CheckNoChainAdded(const Intent& intent, const State& state) {
  const auto started = std::ranges::find_if(
      state.Chains, [](const ChainState& chain) { return chain.StartBlock.has_value(); });
  if (started == state.Chains.end()) {
    return {};
  }
  for (const ChainIntent& chain : intent.Chains) {
    if (!state.Chain(chain.ID)) {
      return Errorf(
          "chain {} can't be added to a work directory of the genesis strategy whose chains have "
          "their documents: they start from one L1, whose first block a chain added would change, "
          "and with it the documents of chain {}; deploy all the chains together in a new work "
          "directory",
          chain.ID.Big(), started->ID.Big());
    }
  }
  return {};
}

/// Has the node and the record agree, and the plan checked. A plan is of L1 as the record was
/// reconciled with it: one that is refused once the node's head has moved on since may be of a
/// chain that no longer is, as where a transaction that waited in the pool was mined meanwhile.
/// The record is then reconciled with L1 as it is now, and planned again, once.
Status ReconcileAndPlan(const Env& env, const StageRecorded& recorded, const State& state) {
  const Result<uint64_t> reconciled = HeadNumber(env.Context, *env.L1Client);
  CV_TRY(env.Live->Reconcile(env.Context, recorded, state.Create2Salt));
  if (!env.CheckPlan) {
    return {};
  }
  Status planned = env.CheckPlan(state);
  if (planned) {
    return planned;
  }
  const Result<uint64_t> now = HeadNumber(env.Context, *env.L1Client);
  if (!reconciled || !now || *now <= *reconciled) {
    return planned;
  }
  env.Logger.Info("the node's chain moved on while the run planned; reconciling and planning again",
                  "reconciledAt", *reconciled, "now", *now, "refusal", planned.error().String());
  CV_TRY(env.Live->Reconcile(env.Context, recorded, state.Create2Salt));
  return env.CheckPlan(state);
}

}  // namespace

Status InitGenesisStrategy(const Env& env, const Intent& intent, State& state) {
  // Before a line names the strategy: a text that is none must not be logged as the genesis one.
  CV_TRY(CheckStrategy(intent, state));
  env.Logger.With("stage", "init", "strategy", "genesis").Info("initializing pipeline");
  CV_TRY(InitCommonChecks(env, intent, state));
  CV_TRY(CheckDeployedRolesUnchanged(env, intent, state, env.Record, /*lookup=*/{}));
  CV_TRY(CheckNoChainAdded(intent, state));

  if (!intent.TessaranRoles) {
    return Errorf("tessaran roles must be set for genesis strategy");
  }
  CV_TRY(CheckStagesBuildOnEachOther(state));
  CV_TRY(CheckBundles(env, intent, state));
  if (state.TessaranDeployment) {
    // The recorded contracts exist nowhere but in the dump.
    CV_TRY(Require(state.L1StateDump, "stateDump"));
  }
  return {};
}

Status InitLiveStrategy(const Env& env, const Intent& intent, State& state) {
  CV_TRY(CheckStrategy(intent, state));
  env.Logger.With("stage", "init", "strategy", "live").Info("initializing pipeline");
  CV_TRY(InitCommonChecks(env, intent, state));

  if (intent.UsesL1Release()) {
    CV_TRY(RecordPublishedContracts(env, intent.L1ChainID, state));
  }
  CV_TRY(CheckStagesBuildOnEachOther(state));
  CV_TRY(CheckBundles(env, intent, state));
  CV_TRY(CheckNode(env.Context, *env.L1Client, intent.L1ChainID));
  // A node started afresh lacks everything: say first that it is another network.
  CV_TRY(CheckNetwork(env.Context, *env.L1Client, state));
  CV_TRY(CheckDeterministicDeployer(env.Context, *env.L1Client));
  if (const std::optional<Intent>& applied = state.AppliedIntent) {
    CV_TRY(CheckUnchanged("L1ChainID", applied->L1ChainID, intent.L1ChainID));
    CV_TRY(CheckUnchanged("fundDevAccounts", applied->FundDevAccounts, intent.FundDevAccounts));
  }
  CV_TRY(CheckDeployedRolesUnchanged(env, intent, state, env.Record, NodeCopies(env)));

  // What the recorded stages sent must be on L1 before anything builds on it. The plan comes
  // first, and counts what is still to be paid of it.
  const auto recorded = [&](std::string_view stage) { return IsRecorded(state, stage); };
  CV_TRY(ReconcileAndPlan(env, recorded, state));
  if (CV_TRY(env.Live->Settle(env.Context))) {
    // The node mined a version that was to be replaced, in the place of its transfer of nothing:
    // the stages go on from what L1 holds now, by a plan of that.
    CV_TRY(ReconcileAndPlan(env, recorded, state));
    CV_TRY(env.Live->Settle(env.Context));
  }
  return CheckRecordedContracts(env.Context, *env.L1Client, intent, state);
}

}  // namespace cv::deployer::pipeline
