/*
 * Readies the state for the stages that follow, or stops the run with an error. Both entry points
 * check the state's version and fill in a missing salt; the genesis one then needs no more than
 * the intent and the state, while the live one also asks the L1 node. Results go straight into the
 * caller's state, so a late failure leaves in it what earlier steps set.
 */
#include "deployer/l1_node.h"
#include "deployer/pipeline/stages.h"
#include "deployer/standard.h"
#include "script/addresses.h"

namespace cv::deployer::pipeline {
namespace {

Status InitCommonChecks(const Env& env, State& state) {
  if (state.Version != kStateVersion) {
    return Errorf("unsupported state version: {}", state.Version);
  }
  // Drawn once and then kept: CREATE2 addresses are derived from the salt, so a new one would move
  // the contracts of a resumed run.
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
  // The assignment replaces the whole record, not just the address: with A recorded and B looked
  // up now, everything found behind A is dropped, while an unchanged A keeps it.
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

  const Bytes code =
      CV_TRY(client.CodeAt(ForRequest(context), script::DeterministicDeployerAddress, eth::kLatest),
             "failed to get deployer code");
  // An address without a contract has empty code, which is no failed call, so it needs this check.
  if (code.empty()) {
    return Errorf("deterministic deployer is not deployed on this chain - please deploy it first");
  }
  return {};
}

template <class T>
Status CheckUnchanged(std::string_view name, const T& was, const T& is) {
  return was == is ? Status() : Errorf("{} is immutable: was {}, is {}", name, was, is);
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

Status InitLiveStrategy(const Env& env, const Intent& intent, State& state) {
  env.Logger.With("stage", "init", "strategy", "live").Info("initializing pipeline");
  CV_TRY(InitCommonChecks(env, state));

  if (intent.UsesL1Release()) {
    CV_TRY(RecordPublishedContracts(env, intent.L1ChainID, state));
  }
  CV_TRY(CheckNode(env.Context, *env.L1Client, intent.L1ChainID));

  // Without an applied intent there is nothing to compare. With 5 applied and 7 in the intent, a
  // node of chain 7 passes the check above, yet the run stops here.
  if (const std::optional<Intent>& applied = state.AppliedIntent) {
    CV_TRY(CheckUnchanged("L1ChainID", applied->L1ChainID, intent.L1ChainID));
    CV_TRY(CheckUnchanged("fundDevAccounts", applied->FundDevAccounts, intent.FundDevAccounts));
  }
  return {};
}

}  // namespace cv::deployer::pipeline
