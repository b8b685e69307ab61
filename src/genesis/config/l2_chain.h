/*
 * Describes the L2 genesis header, the operator addresses, the fee market, the core chain
 * parameters and alternative data availability. These groups are bases of
 * `L2InitializationConfig`, and `DeployConfig::RollupConfig` copies several of their fields into
 * the rollup configuration. Each declares its own `Check`, so a struct that inherits several must
 * declare one too, or the call would be ambiguous.
 */
#pragma once

#include "base/address.h"
#include "base/hash.h"
#include "base/log/logger.h"
#include "base/record.h"

// The groups of a deploy config that give the L2 chain its first block and its rules.
namespace cv::genesis {

/// The header of the L2 genesis block.
struct L2GenesisBlockDeployConfig {
  uint64_t L2GenesisBlockNonce = 0;
  // Besides the header, this sets the gas limit of the genesis system configuration.
  // `RollupConfig` copies it unchanged, even when it is zero.
  uint64_t L2GenesisBlockGasLimit = 0;
  std::optional<BigInt> L2GenesisBlockDifficulty;
  Hash L2GenesisBlockMixHash;
  uint64_t L2GenesisBlockNumber = 0;
  uint64_t L2GenesisBlockGasUsed = 0;
  Hash L2GenesisBlockParentHash;
  std::optional<BigInt> L2GenesisBlockBaseFeePerGas;
  // Written as Base64, while the numbers of this header are in hex. Unset differs from a present
  // but empty byte string.
  std::optional<Bytes> L2GenesisBlockExtraData;

  Status Check(const log::Logger& logger) const;
  bool operator==(const L2GenesisBlockDeployConfig&) const = default;
};

CV_RECORD(L2GenesisBlockDeployConfig, CV_CAMEL_FIELD(L2GenesisBlockNonce).As<HexForm>(),
          CV_CAMEL_FIELD(L2GenesisBlockGasLimit).As<HexForm>(),
          CV_CAMEL_FIELD(L2GenesisBlockDifficulty).As<HexForm>(),
          CV_CAMEL_FIELD(L2GenesisBlockMixHash), CV_CAMEL_FIELD(L2GenesisBlockNumber).As<HexForm>(),
          CV_CAMEL_FIELD(L2GenesisBlockGasUsed).As<HexForm>(),
          CV_CAMEL_FIELD(L2GenesisBlockParentHash),
          CV_CAMEL_FIELD(L2GenesisBlockBaseFeePerGas).As<HexForm>(),
          CV_CAMEL_FIELD(L2GenesisBlockExtraData).As<Base64Form>());

struct OperatorDeployConfig {
  Address P2PSequencerAddress;
  // Becomes the batcher address in the genesis system configuration.
  Address BatchSenderAddress;

  Status Check(const log::Logger& logger) const;
  bool operator==(const OperatorDeployConfig&) const = default;
};

// Key and getter are spelt out because the lower case goes on past the digit: `P2P` becomes `p2p`.
CV_RECORD(OperatorDeployConfig,
          CV_FIELD(P2PSequencerAddress, "p2pSequencerAddress").WithGetter("p2pSequencerAddress"),
          CV_CAMEL_FIELD(BatchSenderAddress));

/// The L2 fee market.
struct EIP1559DeployConfig {
  // Under EIP-1559 the gas target is the gas limit divided by this: 30,000,000 with an elasticity
  // of 6 gives 5,000,000. As a divisor it cannot stay at zero.
  uint64_t EIP1559Elasticity = 0;
  // Also a divisor: a larger denominator makes the base fee move more slowly from block to block.
  uint64_t EIP1559Denominator = 0;
  uint64_t EIP1559DenominatorTolvek = 0;

  Status Check(const log::Logger& logger) const;
  bool operator==(const EIP1559DeployConfig&) const = default;
};

CV_RECORD(EIP1559DeployConfig, CV_FIELD(EIP1559Elasticity, "eip1559Elasticity"),
          CV_FIELD(EIP1559Denominator, "eip1559Denominator"),
          CV_FIELD(EIP1559DenominatorTolvek, "eip1559DenominatorTolvek"));

// `RollupConfig` copies these fields except `FinalizationPeriodSeconds` and
// `SystemConfigStartBlock`.
struct L2CoreDeployConfig {
  uint64_t L1ChainID = 0;
  uint64_t L2ChainID = 0;
  uint64_t L2BlockTime = 0;
  uint64_t FinalizationPeriodSeconds = 0;
  uint64_t MaxSequencerDrift = 0;
  uint64_t SequencerWindowSize = 0;
  // The JSON key is plain `channelTimeout`, without the fork name. `channelTimeoutLumbra` is a
  // separate key in `LegacyDeployConfig`.
  uint64_t ChannelTimeoutOstrel = 0;
  Address BatchInboxAddress;
  uint64_t SystemConfigStartBlock = 0;

  Status Check(const log::Logger& logger) const;
  bool operator==(const L2CoreDeployConfig&) const = default;
};

CV_RECORD(L2CoreDeployConfig, CV_CAMEL_FIELD(L1ChainID), CV_CAMEL_FIELD(L2ChainID),
          CV_CAMEL_FIELD(L2BlockTime), CV_CAMEL_FIELD(FinalizationPeriodSeconds),
          CV_CAMEL_FIELD(MaxSequencerDrift), CV_CAMEL_FIELD(SequencerWindowSize),
          CV_FIELD(ChannelTimeoutOstrel, "channelTimeout"), CV_CAMEL_FIELD(BatchInboxAddress),
          CV_CAMEL_FIELD(SystemConfigStartBlock));

/// Alternative data availability.
struct AltDADeployConfig {
  // While this is false, the rollup configuration gets no section for alternative data
  // availability, whatever the fields below hold.
  bool UseAltDA = false;
  std::string DACommitmentType;
  uint64_t DAChallengeWindow = 0;
  uint64_t DAResolveWindow = 0;
  // This and the refund percentage are not copied into the rollup configuration, which takes the
  // commitment type and the two windows.
  uint64_t DABondSize = 0;
  uint64_t DAResolverRefundPercentage = 0;

  Status Check(const log::Logger& logger) const;
  bool operator==(const AltDADeployConfig&) const = default;
};

CV_RECORD(AltDADeployConfig, CV_CAMEL_FIELD(UseAltDA),
          CV_FIELD(DACommitmentType, "daCommitmentType"),
          CV_FIELD(DAChallengeWindow, "daChallengeWindow"),
          CV_FIELD(DAResolveWindow, "daResolveWindow"), CV_FIELD(DABondSize, "daBondSize"),
          CV_FIELD(DAResolverRefundPercentage, "daResolverRefundPercentage"));

}  // namespace cv::genesis
