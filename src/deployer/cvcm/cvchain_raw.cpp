#include "deployer/cvcm/cvchain_raw.h"

#include "deployer/cvcm/manager_call.h"
#include "deployer/cvcm/manager_trial.h"
#include "deployer/cvcm/recorded_deploy.h"
#include "deployer/l1_evm.h"
#include "deployer/l1_reader.h"
#include "deployer/scripts/bundle_contracts.h"
#include "net/eth/client.h"
#include "script/forge/artifacts_fs.h"

namespace cv::deployer::cvcm {
namespace {

/// Stands in for the script host's measurement, since the manager is not in the host.
constexpr uint64_t kDeployGas = 19'000'000;

}  // namespace

Result<DeployedChain> DeployCVChainRaw(const Context& context, const StageChecks& checks,
                                       eth::Client& l1, Broadcaster& broadcaster,
                                       const Caller& caller, const script::StatDirFs& artifacts,
                                       const scripts::DeployCVChainInput& input) {
  const Address& deployer = caller.Deployer;
  // Without the manager there, the transaction would do nothing, or run out of gas once the
  // manager is back.
  ManagerCall prepared = CV_TRY(PrepareManagerCall(context, l1, artifacts, input, caller.MinedUpTo),
                                "nothing was sent");
  const script::Artifact& manager = prepared.Manager;
  Bytes& call = prepared.Data;
  const PinnedBlock& block = prepared.Block;
  const eth::CallMsg recorded_call = {.From = deployer, .To = input.CvcmProxy, .Data = call};
  // The plan refused where the stages before would send anything anew past a later run's deploy.
  if (std::optional<DeployedChain> recorded =
          CV_TRY(EarlierDeployment(context, l1, manager.ABI, recorded_call, caller.Recorded, input,
                                   /*sends_before=*/false))) {
    return *std::move(recorded);
  }
  if (!prepared.OnL1) {
    return Errorf(
        "the contracts manager at {} holds no code in {}, the node's latest, so nothing "
        "was sent",
        input.CvcmProxy, block);
  }

  const uint64_t need = CV_TRY(MeasuredNeed(context, l1, deployer, input.CvcmProxy, call, block));
  script::Broadcast record = {
      .From = deployer,
      .To = input.CvcmProxy,
      .Input = std::move(call),
      .Value = U256(),
      // The padding is of what the node measured; a call that it couldn't run gets the stand-in's.
      .GasUsed = need > 0 ? need : kDeployGas,
      .Type = script::BroadcastType::kCall,
      .Nonce = caller.Nonce,
  };
  const uint64_t gas_limit = CV_TRY(broadcaster.GasLimitOf(context, record, need),
                                    "the contracts manager's deploy can't be sent");

  // A chain is deployed once for each salt, so a call that reverts may mean that an earlier run's
  // transaction was mined after all. Only the manager's own event, from a transaction that made
  // this very call, tells that apart from a fault. The call is tried with the gas that it will be
  // sent with, so that one which would run out of it is never sent.
  const eth::CallMsg trial = {
      .From = deployer, .To = input.CvcmProxy, .Gas = gas_limit, .Data = record.Input};
  const Result<Bytes> tried = l1.CallContractAtHash(ForRequest(context), trial, block.Hash);
  if (!tried && !IsExecutionRevert(tried.error())) {
    return Errorf("failed to try the contracts manager's deploy, so nothing was sent: {}",
                  tried.error());
  }
  if (!tried) {
    const std::optional<DeployedChain> earlier =
        CV_TRY(AfterRevert(context, l1, manager.ABI, trial, tried.error(), input));
    if (!earlier) {
      return WouldFail(tried.error(), script::Catalog(script::ArtifactsFS{artifacts}));
    }
    return *earlier;
  }

  broadcaster.Hook(std::move(record));
  const BroadcastReport report = broadcaster.Broadcast(context, checks);
  CV_TRY(report.Err, "failed to broadcast CV chain deployment");

  if (report.Results.empty() || !report.Results.front().Receipt) {
    return Errorf("failed to broadcast CV chain deployment: no receipt");
  }
  DeployedChain deployed = CV_TRY(OutputIn(*report.Results.front().Receipt, manager.ABI,
                                           input.CvcmProxy, input.L2ChainId, deployer));
  deployed.Sent = report.Results;
  return deployed;
}

}  // namespace cv::deployer::cvcm
