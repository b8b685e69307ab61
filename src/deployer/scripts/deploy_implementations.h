/*
 * Describes what the implementations script reads and what it reports, as two records that the
 * host binds at addresses for the length of a run. The caller fills the input, the script reads it
 * through getters and stores addresses through the output's setter, and the wrapper returns that
 * output once the script succeeds. Fields reach the script by their entries in the record lists,
 * so a struct and its list have to change together.
 */
#pragma once

#include "deployer/proof_parameters.h"
#include "deployer/scripts/script_records.h"

namespace cv::deployer::scripts {

/// The defaults are those of a standard deployment that belongs to no release.
struct DeployImplementationsInput : ScriptInput {
  Hash Salt;
  // This and the next four take the constants that the deploy config has to agree with, so a
  // change belongs there and not here. 604'800 seconds is 7 days.
  BigInt WithdrawalDelaySeconds = kWithdrawalDelaySeconds;
  BigInt MinProposalSizeBytes = kMinProposalSizeBytes;
  BigInt ChallengePeriodSeconds = kChallengePeriodSeconds;
  BigInt ProofMaturityDelaySeconds = kProofMaturityDelaySeconds;
  BigInt DisputeGameFinalityDelaySeconds = kDisputeGameFinalityDelaySeconds;
  BigInt MipsVersion = 1;
  std::string Release = "dev";
  Address TessaranConfigProxy;
  Address ProtocolVersionsProxy;
  // Picks the `Joralin` variant of the script and of each labelled contract; the script can read
  // the flag too.
  bool UseJoralin = false;
  Address CvcmProxyOwner;
  std::string StandardVersionsToml;
};

CV_RECORD(DeployImplementationsInput, CV_GROUP(ScriptInput), CV_FIELD(Salt),
          CV_FIELD(WithdrawalDelaySeconds), CV_FIELD(MinProposalSizeBytes),
          CV_FIELD(ChallengePeriodSeconds), CV_FIELD(ProofMaturityDelaySeconds),
          CV_FIELD(DisputeGameFinalityDelaySeconds), CV_FIELD(MipsVersion), CV_FIELD(Release),
          CV_FIELD(TessaranConfigProxy), CV_FIELD(ProtocolVersionsProxy), CV_FIELD(UseJoralin),
          CV_FIELD(CvcmProxyOwner), CV_FIELD(StandardVersionsToml));

struct DeployImplementationsOutput : ScriptOutput {
  Address CvcmProxy;
  Address CvcmImpl;
  Address DelayedWETHImpl;
  Address CorvanePortalImpl;
  Address PreimageOracleSingleton;
  Address MipsSingleton;
  Address SystemConfigImpl;
  Address L1CrossDomainMessengerImpl;
  Address L1ERC721BridgeImpl;
  Address L1StandardBridgeImpl;
  Address CorvaneMintableERC20FactoryImpl;
  Address DisputeGameFactoryImpl;
};

CV_RECORD(DeployImplementationsOutput, CV_GROUP(ScriptOutput), CV_FIELD(CvcmProxy),
          CV_FIELD(CvcmImpl), CV_FIELD(DelayedWETHImpl), CV_FIELD(CorvanePortalImpl),
          CV_FIELD(PreimageOracleSingleton), CV_FIELD(MipsSingleton), CV_FIELD(SystemConfigImpl),
          CV_FIELD(L1CrossDomainMessengerImpl), CV_FIELD(L1ERC721BridgeImpl),
          CV_FIELD(L1StandardBridgeImpl), CV_FIELD(CorvaneMintableERC20FactoryImpl),
          CV_FIELD(DisputeGameFactoryImpl));

/// Runs the script that deploys the shared implementations and the contracts manager.
Result<DeployImplementationsOutput> DeployImplementations(script::Host& host,
                                                          DeployImplementationsInput input);

}  // namespace cv::deployer::scripts
