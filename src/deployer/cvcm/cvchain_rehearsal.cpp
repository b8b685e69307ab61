#include "deployer/cvcm/cvchain_rehearsal.h"

#include "deployer/cvcm/deployed_event.h"
#include "deployer/cvcm/manager_call.h"
#include "deployer/cvcm/manager_trial.h"
#include "deployer/cvcm/recorded_deploy.h"
#include "deployer/l1_evm.h"
#include "deployer/l1_reader.h"
#include "deployer/scripts/bundle_contracts.h"
#include "net/eth/client.h"
#include "script/forge/artifacts_fs.h"
#include "state/state_db.h"

namespace cv::deployer::cvcm {
namespace {

/// Why a call reverted, in words where its data has them.
std::string RevertReason(const script::Host& host, const evm::CallResult& result) {
  if (const Result<std::string> reason = host.Bundle()->Unpack(result.Output)) {
    return fmt::format("{}: {}", result.Status.error(), *reason);
  }
  return std::string(result.Status.error().String());
}

/// The call in the host, which holds the manager.
Result<scripts::DeployCVChainOutput> DeployInHost(script::Host& host, const abi::ABI& manager,
                                                  const Caller& caller, ByteView call,
                                                  const scripts::DeployCVChainInput& input,
                                                  uint64_t& gas_used) {
  const size_t earlier_logs = host.State().Logs().size();
  const evm::CallResult result =
      host.Call(caller.Deployer, input.CvcmProxy, call, script::kHostGas, U256());
  if (!result.Status) {
    return Errorf("the contracts manager's deploy of chain {} fails: {}", input.L2ChainId,
                  RevertReason(host, result));
  }
  gas_used = script::kHostGas - result.GasLeft;

  const std::vector<chain::Log>& logs = host.State().Logs();
  for (size_t i = earlier_logs; i < logs.size(); ++i) {
    if (manager.Events.contains("Deployed") &&
        CV_TRY(
            IsDeployedEvent(manager, logs[i], input.CvcmProxy, input.L2ChainId, caller.Deployer))) {
      return CV_TRY(OutputOf(logs[i], manager)).Output;
    }
  }
  return Errorf("the contracts manager's deploy of chain {} tells of it in no Deployed event",
                input.L2ChainId);
}

/// What a node estimates that the manager's `deploy` needs, which used `used` in the host: more, as
/// each call passes on at most 63/64 of what is left, so that a call two levels down that used its
/// share needs some 64/63 of it twice over.
uint64_t EstimatedNeed(uint64_t used) {
  constexpr uint64_t kKept = 64;
  constexpr uint64_t kPassed = 63;
  return used * kKept / kPassed * kKept / kPassed;
}

}  // namespace

Result<scripts::DeployCVChainOutput> RehearseCVChainRaw(const Context& context, eth::Client& l1,
                                                        script::Host& host,
                                                        KeyedBroadcaster& broadcaster,
                                                        const Caller& caller,
                                                        const script::StatDirFs& artifacts,
                                                        const scripts::DeployCVChainInput& input) {
  // Where the manager is on L1 already, the run will try the call there first, and send nothing
  // if L1 has the chain, or would refuse it.
  ManagerCall prepared =
      CV_TRY(PrepareManagerCall(context, l1, artifacts, input, caller.MinedUpTo));
  const script::Artifact& manager = prepared.Manager;
  Bytes& call = prepared.Data;
  const PinnedBlock& block = prepared.Block;
  const bool on_l1 = prepared.OnL1;
  const eth::CallMsg trial = {.From = caller.Deployer, .To = input.CvcmProxy, .Data = call};
  if (const std::optional<DeployedChain> recorded = CV_TRY(EarlierDeployment(
          context, l1, manager.ABI, trial, caller.Recorded, input, broadcaster.SendsFirst()))) {
    return recorded->Output;
  }
  std::optional<Bytes> returned;
  if (on_l1) {
    const Result<Bytes> tried = TryWithAmpleGas(context, l1, trial, block);
    if (!tried && !IsExecutionRevert(tried.error())) {
      return Errorf("failed to try the contracts manager's deploy: {}", tried.error());
    }
    if (!tried) {
      const std::optional<DeployedChain> earlier =
          CV_TRY(AfterRevert(context, l1, manager.ABI, trial, tried.error(), input));
      if (earlier) {
        return earlier->Output;
      }
      // L1 may lack what the run sends before the stage, as the rest of the stage that deploys
      // the manager, or what the record publishes again after a reorganisation: the run of the
      // stages before in the host tells, and the stage tries the call on L1 again before it sends.
      if (!broadcaster.SendsFirst() || host.State().GetCodeSize(input.CvcmProxy) == 0) {
        return WouldFail(tried.error(), *host.Bundle());
      }
    } else {
      returned = *tried;
    }
  }

  uint64_t gas_used = 0;
  scripts::DeployCVChainOutput output;
  if (host.State().GetCodeSize(input.CvcmProxy) > 0) {
    output = CV_TRY(DeployInHost(host, manager.ABI, caller, call, input, gas_used));
    // The run's limit rests on the node's estimate.
    gas_used = EstimatedNeed(gas_used);
  } else if (returned) {
    gas_used = CV_TRY(MeasuredNeed(context, l1, caller.Deployer, input.CvcmProxy, call, block));
    // A manager that returns what it made gives the addresses, which matter only to the
    // documents. One that returns nothing leaves them unknown, and its own address stands in for
    // them, which the documents' rules take as they would the chain's own.
    if (Result<scripts::DeployCVChainOutput> made = DecodeOutput(*returned)) {
      output = *std::move(made);
    } else {
      ForEachField<scripts::DeployCVChainOutput>(
          [&](const auto& field) { field.Of(output) = input.CvcmProxy; });
    }
  } else {
    return Errorf(
        "the contracts manager at {} holds no code, neither in {}, the node's latest, "
        "nor after the stages before",
        input.CvcmProxy, block);
  }

  broadcaster.Hook({
      .From = caller.Deployer,
      .To = input.CvcmProxy,
      .Input = std::move(call),
      .Value = U256(),
      .GasUsed = gas_used,
      .Type = script::BroadcastType::kCall,
      .Nonce = caller.Nonce,
  });
  return output;
}

}  // namespace cv::deployer::cvcm
