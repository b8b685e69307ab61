#include "deployer/cvcm/cvchain_raw.h"

#include "codec/abi/revert.h"
#include "deployer/code_on_l1.h"
#include "deployer/cvcm/deployed_event.h"
#include "deployer/l1_node.h"
#include "deployer/scripts/bundle_contracts.h"
#include "net/eth/client.h"
#include "net/rpc/errors.h"
#include "script/forge/artifacts_fs.h"
#include "state/state_db.h"

namespace cv::deployer::cvcm {
namespace {

/// Stands in for the script host's measurement, since the manager is not in the host.
constexpr uint64_t kDeployGas = 19'000'000;

/// The code of a JSON-RPC error with which nodes answer a call that reverted with data.
constexpr int64_t kExecutionReverted = 3;

struct CVCMRoles {
  Address CvChainProxyAdminOwner;
  Address SystemConfigOwner;
  Address Batcher;
  Address UnsafeBlockSigner;
  Address Proposer;
  Address Challenger;
};

CV_RECORD(CVCMRoles, CV_FIELD(CvChainProxyAdminOwner), CV_FIELD(SystemConfigOwner),
          CV_FIELD(Batcher), CV_FIELD(UnsafeBlockSigner), CV_FIELD(Proposer), CV_FIELD(Challenger));

/// The argument of the manager's `deploy`, whose components are matched by name.
struct CVCMDeployInput {
  CVCMRoles Roles;
  uint32_t BasefeeScalar = 0;
  uint32_t BlobBasefeeScalar = 0;
  BigInt L2ChainId;
  Bytes StartingAnchorRoots;
  std::string SaltMixer;
  uint64_t GasLimit = 0;
  uint32_t DisputeGameType = 0;
  Hash DisputeAbsolutePrestate;
  BigInt DisputeMaxGameDepth;
  BigInt DisputeSplitDepth;
  uint64_t DisputeClockExtension = 0;
  uint64_t DisputeMaxClockDuration = 0;
};

CV_RECORD(CVCMDeployInput, CV_FIELD(Roles), CV_FIELD(BasefeeScalar), CV_FIELD(BlobBasefeeScalar),
          CV_FIELD(L2ChainId), CV_FIELD(StartingAnchorRoots), CV_FIELD(SaltMixer),
          CV_FIELD(GasLimit), CV_FIELD(DisputeGameType), CV_FIELD(DisputeAbsolutePrestate),
          CV_FIELD(DisputeMaxGameDepth), CV_FIELD(DisputeSplitDepth),
          CV_FIELD(DisputeClockExtension), CV_FIELD(DisputeMaxClockDuration));

CVCMDeployInput ArgumentOf(const scripts::DeployCVChainInput& input) {
  return {
      .Roles = {.CvChainProxyAdminOwner = input.CvChainProxyAdminOwner,
                .SystemConfigOwner = input.SystemConfigOwner,
                .Batcher = input.Batcher,
                .UnsafeBlockSigner = input.UnsafeBlockSigner,
                .Proposer = input.Proposer,
                .Challenger = input.Challenger},
      .BasefeeScalar = input.BasefeeScalar,
      .BlobBasefeeScalar = input.BlobBaseFeeScalar,
      .L2ChainId = input.L2ChainId,
      .StartingAnchorRoots = scripts::PermissionedGameStartingAnchorRoots(),
      .SaltMixer = input.SaltMixer,
      .GasLimit = input.GasLimit,
      .DisputeGameType = input.DisputeGameType,
      .DisputeAbsolutePrestate = input.DisputeAbsolutePrestate,
      .DisputeMaxGameDepth = input.DisputeMaxGameDepth,
      .DisputeSplitDepth = input.DisputeSplitDepth,
      .DisputeClockExtension = input.DisputeClockExtension,
      .DisputeMaxClockDuration = input.DisputeMaxClockDuration,
  };
}

struct EventData {
  Bytes DeployOutput;
};

CV_RECORD(EventData, CV_FIELD(DeployOutput));

/// Reads a tuple with an address for each field of the output, in their order.
Result<scripts::DeployCVChainOutput> DecodeOutput(ByteView payload) {
  std::vector<abi::ArgumentMarshaling> components;
  ForEachField<scripts::DeployCVChainOutput>([&](const FieldNames& field) {
    components.push_back({.Name = std::string(field.Name), .Type = "address"});
  });
  const abi::Arguments outputs = {{"output", Must(abi::NewType("tuple", {}, components))}};

  scripts::DeployCVChainOutput output;
  CV_TRY(abi::Set(output, CV_TRY(outputs.Unpack(payload)).front()));
  return output;
}

Result<DeployedChain> OutputOf(const chain::Log& log, const abi::ABI& manager) {
  EventData data;
  CV_TRY(manager.UnpackIntoInterface(data, "Deployed", log.Data),
         "failed to unpack Deployed event");
  return DeployedChain{
      .Output = CV_TRY(DecodeOutput(data.DeployOutput), "failed to unpack DeployOutput"),
      .Block = log.BlockHash,
  };
}

/// The manager's event for the chain in our own receipt; the manager's calls may emit events of
/// the same signature from other contracts, and of other chains.
Result<DeployedChain> OutputIn(const chain::Receipt& receipt, const abi::ABI& manager,
                               const Address& at, const BigInt& chain_id, const Address& deployer) {
  for (const chain::Log& log : receipt.Logs) {
    if (manager.Events.contains("Deployed") &&
        CV_TRY(IsDeployedEvent(manager, log, at, chain_id, deployer))) {
      return OutputOf(log, manager);
    }
  }
  return Errorf("failed to find Deployed event");
}

/// The manager takes the depths as 256-bit values, the script's input as 64-bit ones.
Result<uint64_t> Narrowed(const BigInt& value, std::string_view name) {
  if (!value.IsUint64()) {
    return Errorf("{} {} does not fit in 64 bits", name, value);
  }
  return value.Uint64();
}

Result<scripts::DeployCVChainInput> InputOf(const CVCMDeployInput& argument) {
  const CVCMRoles& roles = argument.Roles;
  const uint64_t max_game_depth =
      CV_TRY(Narrowed(argument.DisputeMaxGameDepth, "disputeMaxGameDepth"));
  const uint64_t split_depth = CV_TRY(Narrowed(argument.DisputeSplitDepth, "disputeSplitDepth"));
  return scripts::DeployCVChainInput{
      .CvChainProxyAdminOwner = roles.CvChainProxyAdminOwner,
      .SystemConfigOwner = roles.SystemConfigOwner,
      .Batcher = roles.Batcher,
      .UnsafeBlockSigner = roles.UnsafeBlockSigner,
      .Proposer = roles.Proposer,
      .Challenger = roles.Challenger,
      .BasefeeScalar = argument.BasefeeScalar,
      .BlobBaseFeeScalar = argument.BlobBasefeeScalar,
      .L2ChainId = argument.L2ChainId,
      .SaltMixer = argument.SaltMixer,
      .GasLimit = argument.GasLimit,
      .DisputeGameType = argument.DisputeGameType,
      .DisputeAbsolutePrestate = argument.DisputeAbsolutePrestate,
      .DisputeMaxGameDepth = max_game_depth,
      .DisputeSplitDepth = split_depth,
      .DisputeClockExtension = argument.DisputeClockExtension,
      .DisputeMaxClockDuration = argument.DisputeMaxClockDuration,
  };
}

/// Whether an earlier call of the manager drew on the same salt, and so put the chain's contracts
/// where this call would. A chain of another salt was abandoned, and is no obstacle.
bool SameSalt(const abi::ABI& manager, const OtherDeployment& other, std::string_view salt_mixer) {
  const Result<std::optional<scripts::DeployCVChainInput>> input =
      DeployInputOf(manager, other.Input);
  return input && *input && (*input)->SaltMixer == salt_mixer;
}

/// What an operator can do about a chain that is on L1 already, from another call.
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

/// Whether the node ran the call and it reverted, as opposed to a failure to get an answer.
bool IsExecutionRevert(const Error& error) {
  const auto* refusal = error.As<rpc::JSONError>();
  return refusal != nullptr && (refusal->Code == kExecutionReverted ||
                                refusal->Message.starts_with("execution reverted"));
}

/// What the node measures that the call of the manager's `deploy` needs. One that it can't run, as
/// one that reverts because the chain is there already, needs no more than its data by all that is
/// known: the stand-in is no measurement, and the trial tells the rest.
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

/// What a trial of the call that reverted tells: that the chain is on L1 from this very call
/// already, whose addresses are then the manager's event's, or why nothing may be sent; nothing
/// where no earlier deployment explains it, and the call just fails.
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
    if (SameSalt(manager, other, input.SaltMixer)) {
      return DeployedOtherwise(other, trial, input.L2ChainId);
    }
  }
  return std::nullopt;
}

Error WouldFail(const Error& revert) {
  return Errorf("the contracts manager's deploy would fail, so nothing was sent: {}", revert);
}

}  // namespace

Result<std::optional<scripts::DeployCVChainInput>> DeployInputOf(const abi::ABI& manager,
                                                                 ByteView call) {
  const Result<const abi::Method*> method = manager.MethodById(call);
  if (!method || (*method)->Name != "deploy") {
    return std::nullopt;
  }
  const abi::Values values = CV_TRY((*method)->Inputs.Unpack(call.subspan(abi::kSelectorSize)),
                                    "failed to unpack the call of the contracts manager's deploy");
  if (values.empty()) {
    return Errorf("the contracts manager's deploy takes no input");
  }
  CVCMDeployInput argument;
  CV_TRY(abi::Set(argument, values.front()),
         "failed to unpack the call of the contracts manager's deploy");
  return CV_TRY(InputOf(argument), "failed to unpack the call of the contracts manager's deploy");
}

Status CheckManagerInterface(const abi::ABI& manager) {
  CV_TRY(manager.Pack("deploy", ArgumentOf({})),
         "the contracts manager's deploy takes another input");
  CV_TRY(CheckDeployedEvent(manager));
  const auto& inputs = manager.Events.at("Deployed").Inputs;
  if (std::ranges::none_of(inputs, [](const abi::Argument& input) {
        return !input.Indexed && input.Name == "deployOutput";
      })) {
    return Errorf("the contracts manager's Deployed event gives no deployOutput");
  }
  return {};
}

Result<DeployedChain> DeployCVChainRaw(const Context& context, const StageChecks& checks,
                                       eth::Client& l1, Broadcaster& broadcaster,
                                       const Caller& caller, const script::StatDirFs& artifacts,
                                       const scripts::DeployCVChainInput& input) {
  const Address& deployer = caller.Deployer;
  const script::Artifact manager =
      CV_TRY(script::ArtifactsFS{artifacts}.ReadArtifact(scripts::kContractsManager.File,
                                                         scripts::kContractsManager.Contract),
             "failed to read CVStackManager artifact");
  Bytes call = CV_TRY(manager.ABI.Pack("deploy", ArgumentOf(input)), "failed to pack deploy input");

  // The look at the manager, the estimate and the trial see one block. Without code there, a call
  // "succeeds" and its estimate is that of a plain transfer, so that the transaction would do
  // nothing, or run out of gas once the manager is back.
  const PinnedBlock block = CV_TRY(PinLatest(context, l1, caller.MinedUpTo),
                                   "failed to get the block to try the contracts manager's deploy "
                                   "in, so nothing was sent");
  const bool manager_there =
      CV_TRY(HoldsCode(context, l1, input.CvcmProxy, block),
             "failed to read the code of the contracts manager, so nothing was sent");
  if (!manager_there) {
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
      return WouldFail(tried.error());
    }
    return *earlier;
  }

  broadcaster.Hook(std::move(record));
  const BroadcastReport report = broadcaster.Broadcast(context, checks);
  CV_TRY(report.Err, "failed to broadcast CV chain deployment");

  if (report.Results.empty() || !report.Results.front().Receipt) {
    return Errorf("failed to broadcast CV chain deployment: no receipt");
  }
  return OutputIn(*report.Results.front().Receipt, manager.ABI, input.CvcmProxy, input.L2ChainId,
                  deployer);
}

namespace {

/// Why a call reverted, in words where its data has them.
std::string RevertReason(const evm::CallResult& result) {
  if (const Result<std::string> reason = abi::UnpackRevert(result.Output)) {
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
                  RevertReason(result));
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
                                                        Broadcaster& broadcaster,
                                                        const Caller& caller,
                                                        const script::StatDirFs& artifacts,
                                                        const scripts::DeployCVChainInput& input) {
  const script::Artifact manager =
      CV_TRY(script::ArtifactsFS{artifacts}.ReadArtifact(scripts::kContractsManager.File,
                                                         scripts::kContractsManager.Contract),
             "failed to read CVStackManager artifact");
  Bytes call = CV_TRY(manager.ABI.Pack("deploy", ArgumentOf(input)), "failed to pack deploy input");

  // Where the manager is on L1 already, the run will try the call there first, and send nothing
  // if L1 has the chain, or would refuse it.
  const PinnedBlock block = CV_TRY(PinLatest(context, l1, caller.MinedUpTo),
                                   "failed to get the block to try the contracts manager in");
  const bool on_l1 = CV_TRY(HoldsCode(context, l1, input.CvcmProxy, block),
                            "failed to read the code of the contracts manager");
  const eth::CallMsg trial = {.From = caller.Deployer, .To = input.CvcmProxy, .Data = call};
  std::optional<Bytes> returned;
  if (on_l1) {
    const Result<Bytes> tried = l1.CallContractAtHash(ForRequest(context), trial, block.Hash);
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
        return WouldFail(tried.error());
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
