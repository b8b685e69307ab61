#include "deployer/cvcm/manager_trial.h"

#include "deployer/cvcm/deployed_event.h"
#include "deployer/cvcm/manager_call.h"
#include "deployer/l1_evm.h"
#include "deployer/l1_reader.h"
#include "deployer/scripts/bundle_contracts.h"
#include "net/eth/client.h"

namespace cv::deployer::cvcm {

Result<ManagerCall> PrepareManagerCall(const Context& context, eth::Client& l1,
                                       const script::StatDirFs& artifacts,
                                       const scripts::DeployCVChainInput& input,
                                       uint64_t mined_up_to) {
  ManagerCall call = {
      .Manager = CV_TRY(script::ArtifactsFS{artifacts}.ReadArtifact(
                            scripts::kContractsManager.File, scripts::kContractsManager.Contract),
                        "failed to read CVStackManager artifact"),
  };
  call.Data = CV_TRY(PackDeployCall(call.Manager.ABI, input), "failed to pack deploy input");
  call.Block = CV_TRY(PinLatest(context, l1, mined_up_to),
                      "failed to get the block to try the contracts manager's deploy in");
  call.OnL1 = CV_TRY(HoldsCode(context, l1, input.CvcmProxy, call.Block),
                     "failed to read the code of the contracts manager");
  return call;
}

Result<Bytes> TryWithAmpleGas(const Context& context, eth::Client& l1, eth::CallMsg trial,
                              const PinnedBlock& block) {
  // What nodes let a call have by default at most, and more than any block holds.
  constexpr uint64_t kAmpleGas = 50'000'000;
  Result<Bytes> tried = l1.CallContractAtHash(ForRequest(context), trial, block.Hash);
  if (tried || !IsExecutionRevert(tried.error()) || trial.Gas >= kAmpleGas) {
    return tried;
  }
  trial.Gas = kAmpleGas;
  Result<Bytes> ample = l1.CallContractAtHash(ForRequest(context), trial, block.Hash);
  return ample ? std::move(ample) : std::move(tried);
}

Result<uint64_t> MeasuredNeed(const Context& context, eth::Client& l1, const Address& deployer,
                              const Address& manager, ByteView call, const PinnedBlock& block) {
  const Result<uint64_t> estimate = l1.EstimateGasAtHash(
      ForRequest(context),
      {.From = deployer, .To = manager, .Data = Bytes(call.begin(), call.end())}, block.Hash);
  if (estimate) {
    return *estimate;
  }
  if (!IsExecutionRevert(estimate.error())) {
    // As for a call that needs more than the node lets one transaction have.
    return Errorf("failed to estimate the contracts manager's deploy, so nothing was sent: {}",
                  estimate.error());
  }
  return 0;
}

Result<std::optional<DeployedChain>> AfterRevert(const Context& context, eth::Client& l1,
                                                 const abi::ABI& manager, const eth::CallMsg& trial,
                                                 const Error& revert,
                                                 const scripts::DeployCVChainInput& input) {
  const Result<DeployedEvents> events =
      FindDeployedEvent(context, l1, manager, trial, input.L2ChainId);
  if (!events) {
    return Errorf(
        "the contracts manager's deploy would fail ({}), and the search for an "
        "earlier deployment failed: {}",
        revert, events.error());
  }
  if (events->Ours) {
    return CV_TRY(OutputOf(*events->Ours, manager));
  }
  for (const OtherDeployment& other : events->Others) {
    // One drawn on the same salt put the chain's contracts where this call would; a chain of
    // another salt was abandoned, and is no obstacle.
    if (DeploysWithTheSalt(manager, other.Input, input)) {
      return DeployedOtherwise(other, trial, input.L2ChainId);
    }
  }
  return std::nullopt;
}

Error DeployedOtherwise(const OtherDeployment& other, const eth::CallMsg& call,
                        const BigInt& chain_id) {
  if (other.Deployer == call.From) {
    return Errorf(
        "chain {} is on L1 already, deployed with other roles or settings by transaction {}: "
        "restore the roles and settings that it was deployed with, or set create2Salt in "
        "state.json to 64 zeros to deploy the chain anew",
        chain_id, other.Tx);
  }
  return Errorf(
      "chain {} is on L1 already, deployed by {} in transaction {}, not by this key's account "
      "{}: run with that account's key, or set create2Salt in state.json to 64 zeros to deploy "
      "the chain anew",
      chain_id, other.Deployer.Hex(), other.Tx, call.From.Hex());
}

Error WouldFail(const Error& revert, const script::Catalog& bundle) {
  const Bytes data = RevertDataOf(revert);
  if (data.empty()) {
    return Errorf("the contracts manager's deploy would fail, so nothing was sent: {}", revert);
  }
  return Errorf("the contracts manager's deploy would fail, so nothing was sent: {}",
                bundle.Reason(data));
}

}  // namespace cv::deployer::cvcm
