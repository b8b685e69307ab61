#pragma once

#include "base/address.h"
#include "base/hash.h"
#include "base/log/logger.h"
#include "base/record.h"
#include "chain/protocol_version.h"

// The groups of a deploy config that describe the contracts on L1.
namespace cv::genesis {

struct TessaranL1DeployConfig {
  chain::ProtocolVersion RequiredProtocolVersion;
  chain::ProtocolVersion RecommendedProtocolVersion;
  Address TessaranConfigGuardian;

  Status Check(const log::Logger& logger) const;
  bool operator==(const TessaranL1DeployConfig&) const = default;
};

CV_RECORD(TessaranL1DeployConfig, CV_FIELD(RequiredProtocolVersion, "requiredProtocolVersion"),
          CV_FIELD(RecommendedProtocolVersion, "recommendedProtocolVersion"),
          CV_FIELD(TessaranConfigGuardian, "tessaranConfigGuardian"));

struct OutputOracleDeployConfig {
  uint64_t L2OutputOracleSubmissionInterval = 0;
  int64_t L2OutputOracleStartingTimestamp = 0;
  uint64_t L2OutputOracleStartingBlockNumber = 0;
  Address L2OutputOracleProposer;
  Address L2OutputOracleChallenger;

  Status Check(const log::Logger& logger) const;
  bool operator==(const OutputOracleDeployConfig&) const = default;
};

CV_RECORD(OutputOracleDeployConfig,
          CV_FIELD(L2OutputOracleSubmissionInterval, "l2OutputOracleSubmissionInterval"),
          CV_FIELD(L2OutputOracleStartingTimestamp, "l2OutputOracleStartingTimestamp"),
          CV_FIELD(L2OutputOracleStartingBlockNumber, "l2OutputOracleStartingBlockNumber"),
          CV_FIELD(L2OutputOracleProposer, "l2OutputOracleProposer"),
          CV_FIELD(L2OutputOracleChallenger, "l2OutputOracleChallenger"));

struct FaultProofDeployConfig {
  bool UseFaultProofs = false;
  Hash FaultGameAbsolutePrestate;
  uint64_t FaultGameMaxDepth = 0;
  uint64_t FaultGameClockExtension = 0;
  uint64_t FaultGameMaxClockDuration = 0;
  uint64_t FaultGameGenesisBlock = 0;
  Hash FaultGameGenesisOutputRoot;
  uint64_t FaultGameSplitDepth = 0;
  uint64_t FaultGameWithdrawalDelay = 0;
  uint64_t PreimageOracleMinProposalSize = 0;
  uint64_t PreimageOracleChallengePeriod = 0;
  uint64_t ProofMaturityDelaySeconds = 0;
  uint64_t DisputeGameFinalityDelaySeconds = 0;
  uint32_t RespectedGameType = 0;

  Status Check(const log::Logger& logger) const;
  bool operator==(const FaultProofDeployConfig&) const = default;
};

CV_RECORD(FaultProofDeployConfig, CV_FIELD(UseFaultProofs, "useFaultProofs"),
          CV_FIELD(FaultGameAbsolutePrestate, "faultGameAbsolutePrestate"),
          CV_FIELD(FaultGameMaxDepth, "faultGameMaxDepth"),
          CV_FIELD(FaultGameClockExtension, "faultGameClockExtension"),
          CV_FIELD(FaultGameMaxClockDuration, "faultGameMaxClockDuration"),
          CV_FIELD(FaultGameGenesisBlock, "faultGameGenesisBlock"),
          CV_FIELD(FaultGameGenesisOutputRoot, "faultGameGenesisOutputRoot"),
          CV_FIELD(FaultGameSplitDepth, "faultGameSplitDepth"),
          CV_FIELD(FaultGameWithdrawalDelay, "faultGameWithdrawalDelay"),
          CV_FIELD(PreimageOracleMinProposalSize, "preimageOracleMinProposalSize"),
          CV_FIELD(PreimageOracleChallengePeriod, "preimageOracleChallengePeriod"),
          CV_FIELD(ProofMaturityDelaySeconds, "proofMaturityDelaySeconds"),
          CV_FIELD(DisputeGameFinalityDelaySeconds, "disputeGameFinalityDelaySeconds"),
          CV_FIELD(RespectedGameType, "respectedGameType"));

/// What decides whether a chain needs a challenge contract.
struct DependencyContext {
  bool UseAltDA = false;
  std::string DACommitmentType;
};

/// The L1 contracts that the L2 chain depends on.
struct L1DependenciesConfig {
  Address L1StandardBridgeProxy;
  Address L1CrossDomainMessengerProxy;
  Address L1ERC721BridgeProxy;
  Address SystemConfigProxy;
  Address CorvanePortalProxy;
  Address DAChallengeProxy;
  Address ProtocolVersionsProxy;

  Status CheckAddresses(const DependencyContext& context) const;
  bool operator==(const L1DependenciesConfig&) const = default;
};

CV_RECORD(L1DependenciesConfig, CV_FIELD(L1StandardBridgeProxy, "l1StandardBridgeProxy"),
          CV_FIELD(L1CrossDomainMessengerProxy, "l1CrossDomainMessengerProxy"),
          CV_FIELD(L1ERC721BridgeProxy, "l1ERC721BridgeProxy"),
          CV_FIELD(SystemConfigProxy, "systemConfigProxy"),
          CV_FIELD(CorvanePortalProxy, "corvanePortalProxy"),
          CV_FIELD(DAChallengeProxy, "daChallengeProxy"),
          CV_FIELD(ProtocolVersionsProxy, "protocolVersionsProxy"));

}  // namespace cv::genesis
