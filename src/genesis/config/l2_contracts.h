/*
 * Holds what the L2 genesis needs for its first accounts and contracts: development funds, owners,
 * fee vaults, the governance token, gas price parameters and the custom gas token. These groups
 * are bases of `L2InitializationConfig`, so they can be used without the L1 settings. `FeeScalar`
 * packs the gas price settings into one word, which `DeployConfig::RollupConfig` puts into the
 * genesis system configuration.
 */
#pragma once

#include "base/address.h"
#include "base/log/logger.h"
#include "base/record.h"
#include "chain/system_config.h"
#include "genesis/config/withdrawal_network.h"

// The groups of a deploy config that fill the L2 chain's first accounts and contracts.
namespace cv::genesis {

// A single flag with no invalid value, and the group declares no `Check`.
struct DevDeployConfig {
  bool FundDevAccounts = false;

  bool operator==(const DevDeployConfig&) const = default;
};

CV_RECORD(DevDeployConfig, CV_CAMEL_FIELD(FundDevAccounts));

struct OwnershipDeployConfig {
  Address ProxyAdminOwner;
  Address FinalSystemOwner;

  Status Check(const log::Logger& logger) const;
  bool operator==(const OwnershipDeployConfig&) const = default;
};

CV_RECORD(OwnershipDeployConfig, CV_CAMEL_FIELD(ProxyAdminOwner), CV_CAMEL_FIELD(FinalSystemOwner));

/// Where the three fee vaults pay out, and from what amount on.
struct L2VaultsDeployConfig {
  Address BaseFeeVaultRecipient;
  Address L1FeeVaultRecipient;
  Address SequencerFeeVaultRecipient;
  // The three amounts are optional, so a minimum that was never given can be told from a minimum
  // of zero. Test for a value before reading one.
  std::optional<BigInt> BaseFeeVaultMinimumWithdrawalAmount;
  std::optional<BigInt> L1FeeVaultMinimumWithdrawalAmount;
  std::optional<BigInt> SequencerFeeVaultMinimumWithdrawalAmount;
  // A network that was never set is not `Valid()`, so each vault needs a name or number from the
  // config.
  WithdrawalNetwork BaseFeeVaultWithdrawalNetwork;
  WithdrawalNetwork L1FeeVaultWithdrawalNetwork;
  WithdrawalNetwork SequencerFeeVaultWithdrawalNetwork;

  Status Check(const log::Logger& logger) const;
  bool operator==(const L2VaultsDeployConfig&) const = default;
};

CV_RECORD(L2VaultsDeployConfig, CV_CAMEL_FIELD(BaseFeeVaultRecipient),
          CV_CAMEL_FIELD(L1FeeVaultRecipient), CV_CAMEL_FIELD(SequencerFeeVaultRecipient),
          CV_CAMEL_FIELD(BaseFeeVaultMinimumWithdrawalAmount).As<HexForm>(),
          CV_CAMEL_FIELD(L1FeeVaultMinimumWithdrawalAmount).As<HexForm>(),
          CV_CAMEL_FIELD(SequencerFeeVaultMinimumWithdrawalAmount).As<HexForm>(),
          CV_CAMEL_FIELD(BaseFeeVaultWithdrawalNetwork),
          CV_CAMEL_FIELD(L1FeeVaultWithdrawalNetwork),
          CV_CAMEL_FIELD(SequencerFeeVaultWithdrawalNetwork));

// Symbol, name and owner stay stored when governance is off, so ask `GovernanceEnabled` before
// using them.
struct GovernanceDeployConfig {
  bool EnableGovernance = false;
  std::string GovernanceTokenSymbol;
  std::string GovernanceTokenName;
  Address GovernanceTokenOwner;

  bool GovernanceEnabled() const { return EnableGovernance; }

  Status Check(const log::Logger& logger) const;
  bool operator==(const GovernanceDeployConfig&) const = default;
};

CV_RECORD(GovernanceDeployConfig, CV_CAMEL_FIELD(EnableGovernance),
          CV_CAMEL_FIELD(GovernanceTokenSymbol), CV_CAMEL_FIELD(GovernanceTokenName),
          CV_CAMEL_FIELD(GovernanceTokenOwner));

/// What L2 transactions pay for their data on L1.
struct GasPriceOracleDeployConfig {
  // Widened to a 32-byte word for the system configuration.
  uint64_t GasPriceOracleOverhead = 0;
  uint64_t GasPriceOracleScalar = 0;  ///< Unless zero, it replaces the two scalars below.
  // This and the blob scalar are 32 bits each, so that both fit side by side in one 64-bit number.
  // `FeeScalar` relies on that width.
  uint32_t GasPriceOracleBaseFeeScalar = 0;
  uint32_t GasPriceOracleBlobBaseFeeScalar = 0;

  /// The scalar word of the system configuration.
  chain::Bytes32 FeeScalar() const;

  Status Check(const log::Logger& logger) const;
  bool operator==(const GasPriceOracleDeployConfig&) const = default;
};

// Two getters do not follow the member names: scripts see `basefeeScalar` and `blobbasefeeScalar`.
// Renaming a member must leave these strings alone.
CV_RECORD(GasPriceOracleDeployConfig, CV_CAMEL_FIELD(GasPriceOracleOverhead),
          CV_CAMEL_FIELD(GasPriceOracleScalar),
          CV_CAMEL_FIELD(GasPriceOracleBaseFeeScalar).WithGetter("basefeeScalar"),
          CV_CAMEL_FIELD(GasPriceOracleBlobBaseFeeScalar).WithGetter("blobbasefeeScalar"));

// Flag and address are independent members, so an address may be present while the flag is off.
struct GasTokenDeployConfig {
  bool UseCustomGasToken = false;
  Address CustomGasTokenAddress;

  Status Check(const log::Logger& logger) const;
  bool operator==(const GasTokenDeployConfig&) const = default;
};

CV_RECORD(GasTokenDeployConfig, CV_CAMEL_FIELD(UseCustomGasToken),
          CV_CAMEL_FIELD(CustomGasTokenAddress));

}  // namespace cv::genesis
