/*
 * Groups the L1 side of a deploy config: protocol versions, the output oracle, fault proofs, and
 * the proxies that the L2 chain relies on. The first three have a `Check`, while the proxies have
 * `CheckAddresses`, since their values come with the L1 deployment. `DeployConfig::SetDeployments`
 * fills in most of the proxies and `RollupConfig` reads several of them, so the deployment has to
 * be taken over first.
 */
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

CV_RECORD(TessaranL1DeployConfig, CV_CAMEL_FIELD(RequiredProtocolVersion),
          CV_CAMEL_FIELD(RecommendedProtocolVersion), CV_CAMEL_FIELD(TessaranConfigGuardian));

struct OutputOracleDeployConfig {
  uint64_t L2OutputOracleSubmissionInterval = 0;
  // Signed, unlike the starting block number, so a negative timestamp can be stored and read back.
  int64_t L2OutputOracleStartingTimestamp = 0;
  uint64_t L2OutputOracleStartingBlockNumber = 0;
  Address L2OutputOracleProposer;
  Address L2OutputOracleChallenger;

  Status Check(const log::Logger& logger) const;
  bool operator==(const OutputOracleDeployConfig&) const = default;
};

CV_RECORD(OutputOracleDeployConfig, CV_CAMEL_FIELD(L2OutputOracleSubmissionInterval),
          CV_CAMEL_FIELD(L2OutputOracleStartingTimestamp),
          CV_CAMEL_FIELD(L2OutputOracleStartingBlockNumber), CV_CAMEL_FIELD(L2OutputOracleProposer),
          CV_CAMEL_FIELD(L2OutputOracleChallenger));

// `UseFaultProofs` stands beside the values and does not wrap them: they are stored, compared and
// written to JSON even when it is false.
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
  // Zero is the default and also a number in range, so an unset game type cannot be told from game
  // type 0.
  uint32_t RespectedGameType = 0;

  Status Check(const log::Logger& logger) const;
  bool operator==(const FaultProofDeployConfig&) const = default;
};

CV_RECORD(FaultProofDeployConfig, CV_CAMEL_FIELD(UseFaultProofs),
          CV_CAMEL_FIELD(FaultGameAbsolutePrestate), CV_CAMEL_FIELD(FaultGameMaxDepth),
          CV_CAMEL_FIELD(FaultGameClockExtension), CV_CAMEL_FIELD(FaultGameMaxClockDuration),
          CV_CAMEL_FIELD(FaultGameGenesisBlock), CV_CAMEL_FIELD(FaultGameGenesisOutputRoot),
          CV_CAMEL_FIELD(FaultGameSplitDepth), CV_CAMEL_FIELD(FaultGameWithdrawalDelay),
          CV_CAMEL_FIELD(PreimageOracleMinProposalSize),
          CV_CAMEL_FIELD(PreimageOracleChallengePeriod), CV_CAMEL_FIELD(ProofMaturityDelaySeconds),
          CV_CAMEL_FIELD(DisputeGameFinalityDelaySeconds), CV_CAMEL_FIELD(RespectedGameType));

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
  // `RollupConfig` fails if this is zero.
  Address SystemConfigProxy;
  // `RollupConfig` fails if this is zero, and otherwise passes it on as the deposit contract.
  Address CorvanePortalProxy;
  // Reaches the rollup configuration only when `UseAltDA` is set.
  Address DAChallengeProxy;
  // `SetDeployments` leaves this as it was, so it has to come from the JSON or be set separately.
  // `RollupConfig` passes it on without testing for zero.
  Address ProtocolVersionsProxy;

  // The context brings in two settings of `AltDADeployConfig`, a sibling group that this struct
  // cannot see by itself.
  Status CheckAddresses(const DependencyContext& context) const;
  bool operator==(const L1DependenciesConfig&) const = default;
};

CV_RECORD(L1DependenciesConfig, CV_CAMEL_FIELD(L1StandardBridgeProxy),
          CV_CAMEL_FIELD(L1CrossDomainMessengerProxy), CV_CAMEL_FIELD(L1ERC721BridgeProxy),
          CV_CAMEL_FIELD(SystemConfigProxy), CV_CAMEL_FIELD(CorvanePortalProxy),
          CV_FIELD(DAChallengeProxy, "daChallengeProxy"), CV_CAMEL_FIELD(ProtocolVersionsProxy));

}  // namespace cv::genesis
