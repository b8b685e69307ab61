#include <set>

#include "deployer/l1_access.h"
#include "deployer/l1_node.h"
#include "deployer/pipeline/bundle_check.h"
#include "deployer/pipeline/stages.h"
#include "deployer/standard.h"
#include "deployer/state/deploy_config.h"
#include "net/txmgr/nonces.h"
#include "script/addresses.h"

namespace cv::deployer::pipeline {
namespace {

/// Every stage finds a chain's settings by its id, so a second block with the same id would be
/// ignored.
Status CheckChainsDiffer(const Intent& intent) {
  std::set<Hash> seen;
  for (const ChainIntent& chain : intent.Chains) {
    if (!seen.insert(chain.ID).second) {
      return Errorf("L2 chain ID {} is in the intent twice", chain.ID.Big());
    }
  }
  return {};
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

template <class T>
Status CheckUnchanged(std::string_view name, const T& was, const T& is) {
  return was == is ? Status() : Errorf("{} is immutable: was {}, is {}", name, was, is);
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

Status InitCommonChecks(const Env& env, const Intent& intent, State& state) {
  if (state.Version != kStateVersion) {
    return Errorf("unsupported state version: {}", state.Version);
  }
  CV_TRY(CheckStrategy(intent, state));
  CV_TRY(CheckChainsDiffer(intent));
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
    return Errorf("l1 chain ID mismatch: got {}, expected {}", chain_id, expected_chain_id);
  }
  CV_TRY(CheckCancun(context, client));

  const Bytes code =
      CV_TRY(client.CodeAt(ForRequest(context), script::DeterministicDeployerAddress, eth::kLatest),
             "failed to get deployer code");
  if (code.empty()) {
    return Errorf("deterministic deployer is not deployed on this chain - please deploy it first");
  }
  return {};
}

struct RecordedContract {
  std::string Name;  ///< As the state file calls it.
  cv::Address Address;
};

/// The recorded contracts that the remaining stages call or build on. Those of a published release
/// come from the release, not from an earlier run, and only its manager is called. A release's
/// implementations are recorded as the zero address, which no stage calls.
std::vector<RecordedContract> ContractsToCheck(const Intent& intent, const State& state) {
  std::vector<RecordedContract> contracts;
  if (state.TessaranDeployment && !intent.UsesL1Release()) {
    ForEachField<TessaranDeployment>([&](const auto& field) {
      if (const Address& address = field.Of(*state.TessaranDeployment); !address.IsZero()) {
        contracts.push_back({std::string(field.JSONKey), address});
      }
    });
  }
  if (state.ImplementationsDeployment) {
    contracts.push_back({"cvcmProxyAddress", state.ImplementationsDeployment->CvcmProxyAddress});
  }
  for (const ChainState& chain : state.Chains) {
    contracts.push_back({fmt::format("systemConfigProxyAddress of chain {}", chain.ID.Big()),
                         chain.SystemConfigProxyAddress});
  }
  return contracts;
}

/// Refuses a work directory whose contracts this node lacks, as a fresh node with the same chain
/// id, one that a directory of the other strategy never reached, or one that reorganised them away.
Status CheckRecordedContracts(const Context& context, eth::Client& client, const Intent& intent,
                              const State& state) {
  for (const auto& [name, address] : ContractsToCheck(intent, state)) {
    const Bytes code = CV_TRY(client.CodeAt(ForRequest(context), address, eth::kLatest),
                              "failed to get code of {}", name);
    if (code.empty()) {
      return Errorf(
          "{} {} has no code on L1: the work directory was deployed on another node, or a "
          "reorganisation took the contract out (see \"When L1 reorganises\" in the README)",
          name, address.Hex());
    }
  }
  return {};
}

/// The recorded transactions that the node still holds unmined. Those that it mined are forgotten;
/// so are those that it doesn't know, unless `keep_unknown_from` is given and they are at that
/// nonce or later: a node behind a balancer may answer from a replica that hasn't seen them yet,
/// while one below it is settled for good. A failed look-up proves nothing, and fails.
Result<std::vector<WaitingTransaction>> StillWaiting(const Context& context, eth::Client& client,
                                                     std::vector<WaitingTransaction>& recorded,
                                                     std::optional<uint64_t> keep_unknown_from) {
  std::vector<WaitingTransaction> waiting;
  std::vector<WaitingTransaction> kept;
  for (const WaitingTransaction& tx : recorded) {
    const Result<eth::FoundTransaction> found =
        client.TransactionByHash(ForRequest(context), tx.Hash);
    if (found.Is(eth::NotFound)) {
      if (keep_unknown_from && tx.Nonce >= *keep_unknown_from) {
        kept.push_back(tx);
      }
      continue;
    }
    CV_TRY(found, "failed to look up the transaction that an earlier run left at nonce {}",
           tx.Nonce);
    if (found->IsPending) {
      waiting.push_back(tx);
      kept.push_back(tx);
    }
  }
  recorded = kept;
  return waiting;
}

std::string NoncesOf(const std::set<uint64_t>& nonces) {
  return txmgr::NamedNonces(std::vector(nonces.begin(), nonces.end()));
}

/// Refuses to sign anything while transactions that an earlier run left in the node's pool wait
/// where one of this run would take their nonce, and the rest would then run in a state that they
/// were not made for: those of a run that failed while they waited, and those that a run signed
/// before it was stopped, which wait behind a nonce that none of ours holds. Those signed ones that
/// the node can mine as they are a rerun signs again as they were, and the node takes them for
/// known.
Status CheckNoneWaiting(const Context& context, eth::Client& client, const Address& deployer,
                        State& state) {
  if (state.WaitingTransactions.empty() && state.SignedTransactions.empty()) {
    return {};
  }
  const uint64_t latest = CV_TRY(client.NonceAt(ForRequest(context), deployer, eth::kLatest),
                                 "failed to get the nonce of {}", deployer);
  const std::vector<WaitingTransaction> failed =
      CV_TRY(StillWaiting(context, client, state.WaitingTransactions, std::nullopt));
  const std::vector<WaitingTransaction> stopped =
      CV_TRY(StillWaiting(context, client, state.SignedTransactions, latest));
  if (failed.empty() && stopped.empty()) {
    return {};
  }

  std::set<uint64_t> nonces;
  std::set<Hash> seen;
  std::vector<std::string> hashes;
  for (const auto* list : {&failed, &stopped}) {
    for (const WaitingTransaction& tx : *list) {
      nonces.insert(tx.Nonce);
      if (seen.insert(tx.Hash).second) {
        hashes.push_back(tx.Hash.Hex());
      }
    }
  }
  std::set<uint64_t> missing;
  for (uint64_t nonce = latest; nonce < *nonces.rbegin(); ++nonce) {
    if (!nonces.contains(nonce)) {
      missing.insert(nonce);
    }
  }
  const bool stopped_behind_gap = std::ranges::any_of(stopped, [&](const WaitingTransaction& tx) {
    return !missing.empty() && tx.Nonce > *missing.begin();
  });
  if (failed.empty() && !stopped_behind_gap) {
    return {};
  }

  const std::string_view replace =
      "replace each with a transaction of a higher fee at its nonce (cast send --nonce N)";
  std::string why;
  if (missing.empty()) {
    why = fmt::format("they are not mined yet. Wait until they are, or {}", replace);
  } else {
    std::set<uint64_t> behind;
    std::ranges::copy_if(nonces, std::inserter(behind, behind.end()),
                         [&](uint64_t nonce) { return nonce > *missing.begin(); });
    // Whether the node's pool holds another sender's transaction at a missing nonce, a node's
    // pending count doesn't tell: some count those that wait behind a gap too.
    const std::string cause = fmt::format(
        "the node holds none of ours at {}: a reorganisation may have taken them out, or another "
        "sender of the same key may have taken their place. If the node holds no transaction "
        "there, send the missing transactions again, so that those behind them run as they were "
        "signed to; otherwise, send others at the missing nonces where it holds none, and {}",
        NoncesOf(missing), replace);
    why = fmt::format("those at {} wait behind a gap: {}", NoncesOf(behind), cause);
  }
  return Errorf(
      "transactions that an earlier run sent from {} wait unmined in the node's pool at {} ({}), "
      "and a transaction of this run would take one of their nonces, so nothing was sent: {}; "
      "then run apply again",
      deployer, NoncesOf(nonces), fmt::format("{}", fmt::join(hashes, ", ")), why);
}

}  // namespace

Status InitGenesisStrategy(const Env& env, const Intent& intent, State& state) {
  env.Logger.With("stage", "init", "strategy", "genesis").Info("initializing pipeline");
  CV_TRY(InitCommonChecks(env, intent, state));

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
  env.Logger.With("stage", "init", "strategy", "live").Info("initializing pipeline");
  CV_TRY(InitCommonChecks(env, intent, state));

  if (intent.UsesL1Release()) {
    CV_TRY(RecordPublishedContracts(env, intent.L1ChainID, state));
  }
  CV_TRY(CheckStagesBuildOnEachOther(state));
  CV_TRY(CheckBundles(env, intent, state));
  CV_TRY(CheckNode(env.Context, *env.L1Client, intent.L1ChainID));
  CV_TRY(CheckNoneWaiting(env.Context, *env.L1Client, env.Deployer, state));

  if (const std::optional<Intent>& applied = state.AppliedIntent) {
    CV_TRY(CheckUnchanged("L1ChainID", applied->L1ChainID, intent.L1ChainID));
    CV_TRY(CheckUnchanged("fundDevAccounts", applied->FundDevAccounts, intent.FundDevAccounts));
  }
  return CheckRecordedContracts(env.Context, *env.L1Client, intent, state);
}

}  // namespace cv::deployer::pipeline
