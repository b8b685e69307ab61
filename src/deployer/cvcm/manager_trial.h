#pragma once

#include "base/context.h"
#include "deployer/cvcm/chain_output.h"
#include "deployer/cvcm/deployed_event.h"
#include "deployer/l1_reader.h"
#include "script/forge/artifacts_fs.h"
#include "script/forge/catalog.h"

// What a trial of the contracts manager's `deploy` on L1 tells before anything is sent.
namespace cv::deployer::cvcm {

/// The call of the contracts manager's `deploy` for a chain, and where L1 is to be asked of it.
struct ManagerCall {
  script::Artifact Manager;  ///< The manager of the L1 bundle, whose interface reads the call.
  Bytes Data;                ///< The call.
  PinnedBlock Block;  ///< L1's latest, at or after the run's receipts, where all reads are made.
  bool OnL1 = false;  ///< Whether the manager holds code in `Block`.
};

/// Packs the call of the manager of the bundle in `artifacts` with `input`, and reads whether L1
/// holds the manager, at a block at or after `mined_up_to`. A trial and an estimate of the call see
/// that block: without code there, a call "succeeds" and its estimate is that of a plain transfer.
Result<ManagerCall> PrepareManagerCall(const Context& context, eth::Client& l1,
                                       const script::StatDirFs& artifacts,
                                       const scripts::DeployCVChainInput& input,
                                       uint64_t mined_up_to);

/// Tries `trial` in `block`, with the gas of the block where it names none. One that reverts is
/// tried again with more gas than any block holds: where it then goes through, it lacked only gas,
/// which is for the plan's run on L1 to weigh against what the node takes, with the figures.
Result<Bytes> TryWithAmpleGas(const Context& context, eth::Client& l1, eth::CallMsg trial,
                              const PinnedBlock& block);

/// What the node measures that the call of the manager's `deploy` needs. One that it can't run, as
/// one that reverts because the chain is there already, needs no more than its data by all that is
/// known: 0, and the trial tells the rest.
Result<uint64_t> MeasuredNeed(const Context& context, eth::Client& l1, const Address& deployer,
                              const Address& manager, ByteView call, const PinnedBlock& block);

/// What a trial of the call that reverted tells: that the chain is on L1 from this very call
/// already, whose addresses are then the manager's event's, or why nothing may be sent; nothing
/// where no earlier deployment explains it, and the call just fails.
Result<std::optional<DeployedChain>> AfterRevert(const Context& context, eth::Client& l1,
                                                 const abi::ABI& manager, const eth::CallMsg& trial,
                                                 const Error& revert,
                                                 const scripts::DeployCVChainInput& input);

/// What an operator can do about a chain that is on L1 already from `other`, not from `call`.
Error DeployedOtherwise(const OtherDeployment& other, const eth::CallMsg& call,
                        const BigInt& chain_id);

/// The refusal of a call that reverted, where nothing explains it: with its reason in the words of
/// `bundle` where the node gives its data.
Error WouldFail(const Error& revert, const script::Catalog& bundle);

}  // namespace cv::deployer::cvcm
