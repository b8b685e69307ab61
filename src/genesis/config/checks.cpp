// The checks of a deploy config and of its groups.

#include "genesis/config/deploy_config.h"

namespace cv::genesis {
namespace {

constexpr uint64_t kMinL2GasLimit = 21'000'000;
constexpr uint64_t kChannelTimeoutLumbra = 50;

// Puts `ErrInvalidDeployConfig` in front of the complaint. Callers build the complaint even when
// the condition holds.
Status Require(bool holds, std::string_view complaint) {
  return holds ? Status() : Errorf("{}: {}", ErrInvalidDeployConfig, complaint);
}

Status RequireSet(std::string_view name, uint64_t value) {
  return Require(value != 0, fmt::format("{} cannot be 0", name));
}

Status RequireSet(std::string_view name, const Address& address) {
  return Require(!address.IsZero(), fmt::format("{} cannot be address(0)", name));
}

Status RequireValid(std::string_view name, const WithdrawalNetwork& network) {
  return Require(network.Valid(), fmt::format("{} can only be 0 (L1) or 1 (L2)", name));
}

// For values that are unusual but allowed: it logs and never makes a check fail.
void WarnIf(bool odd, const log::Logger& logger, std::string_view message) {
  if (odd) {
    logger.Warn(message);
  }
}

// A group that has no `Check` passes, leaving only a debug line. One that has it gets a logger
// tagged with its name, and its error is wrapped with that name too.
template <class Group>
Status CheckField(std::string_view name, const Group& group, const log::Logger& logger) {
  if constexpr (ConfigChecker<Group>) {
    CV_TRY(group.Check(logger.With("config", name)), "config field {} failed checks", name);
    logger.Debug("Checked config-field", "name", name);
  } else {
    logger.Debug("Ignoring config-field", "name", name);
  }
  return {};
}

/// Checks the rows of a record's description in order, up to the first that fails.
template <Described Bundle>
Status CheckConfigBundle(const Bundle& bundle, const log::Logger& logger) {
  // A row is either a named field, whose value is read out of the bundle, or a whole record that
  // the bundle itself converts to.
  const auto check = [&]<class Row>(const Row& row) {
    if constexpr (std::derived_from<Row, FieldNames>) {
      return CheckField(row.Name, Row::Of(bundle), logger);
    } else {
      using Group = typename Row::Record;
      // The explicit template argument makes the bundle be seen as that one group. If it were
      // deduced, the bundle's own `Check` would be chosen, which would come back here without end.
      return CheckField<Group>(TypeName<Group>(), bundle, logger);
    }
  };

  Status status;
  // The fold over `&&` stops at the first failed row, and `status` keeps that failure. With no
  // rows it stays a success.
  DescribeRecord(std::type_identity<Bundle>(),
                 [&](const auto&... rows) { ((status = check(rows)) && ...); });
  return status;
}

}  // namespace

// Rules that span several groups come first, then the groups check themselves in the order of the
// description.
Status DeployConfig::Check(const log::Logger& logger) const {
  CV_TRY(Require(L1StartingBlockTag.has_value(), "L1StartingBlockTag cannot be nil"));
  // A zero denominator is accepted as long as no Tolvek offset is set.
  CV_TRY(Require(!L2GenesisTolvekTimeOffset || EIP1559DenominatorTolvek != 0,
                 "EIP1559DenominatorTolvek cannot be 0 if Tolvek is activated"));
  // Equal times pass: 12 against 12 is fine, 13 against 12 fails. A zero L2 time also passes here;
  // `L2CoreDeployConfig::Check` is what refuses it.
  if (L2BlockTime > L1BlockTime) {
    return Errorf("L2 block time ({}) is larger than L1 block time ({})", L2BlockTime, L1BlockTime);
  }
  return CheckConfigBundle(*this, logger);
}

// Has no rules of its own, so a new rule belongs in the group that holds the field.
Status L2InitializationConfig::Check(const log::Logger& logger) const {
  return CheckConfigBundle(*this, logger);
}

Status L2GenesisBlockDeployConfig::Check(const log::Logger&) const {
  // The minimum would refuse zero as well; testing it first gives an unset limit its own message.
  // A limit of exactly 21,000,000 passes.
  CV_TRY(RequireSet("L2 genesis block gas limit", L2GenesisBlockGasLimit));
  CV_TRY(
      Require(L2GenesisBlockGasLimit >= kMinL2GasLimit, "L2 genesis block gas limit is too small"));
  // Only a missing base fee is refused; an explicit zero passes.
  return Require(L2GenesisBlockBaseFeePerGas.has_value(),
                 "L2 genesis block base fee per gas cannot be nil");
}

Status OwnershipDeployConfig::Check(const log::Logger&) const {
  CV_TRY(RequireSet("FinalSystemOwner", FinalSystemOwner));
  return RequireSet("ProxyAdminOwner", ProxyAdminOwner);
}

Status L2VaultsDeployConfig::Check(const log::Logger&) const {
  CV_TRY(RequireSet("BaseFeeVaultRecipient", BaseFeeVaultRecipient));
  CV_TRY(RequireSet("L1FeeVaultRecipient", L1FeeVaultRecipient));
  CV_TRY(RequireSet("SequencerFeeVaultRecipient", SequencerFeeVaultRecipient));
  CV_TRY(RequireValid("BaseFeeVaultWithdrawalNetwork", BaseFeeVaultWithdrawalNetwork));
  CV_TRY(RequireValid("L1FeeVaultWithdrawalNetwork", L1FeeVaultWithdrawalNetwork));
  return RequireValid("SequencerFeeVaultWithdrawalNetwork", SequencerFeeVaultWithdrawalNetwork);
}

Status GovernanceDeployConfig::Check(const log::Logger&) const {
  // With governance off, the token's name, symbol and owner may all stay empty.
  if (!EnableGovernance) {
    return {};
  }
  CV_TRY(Require(!GovernanceTokenName.empty(), "GovernanceToken.name cannot be empty"));
  CV_TRY(Require(!GovernanceTokenSymbol.empty(), "GovernanceToken.symbol cannot be empty"));
  return RequireSet("GovernanceToken owner", GovernanceTokenOwner);
}

// Zero scalars are only warned about, so this check always succeeds.
Status GasPriceOracleDeployConfig::Check(const log::Logger& logger) const {
  WarnIf(GasPriceOracleBaseFeeScalar == 0, logger, "GasPriceOracleBaseFeeScalar is 0");
  WarnIf(GasPriceOracleBlobBaseFeeScalar == 0, logger, "GasPriceOracleBlobBaseFeeScalar is 0");
  return {};
}

Status GasTokenDeployConfig::Check(const log::Logger& logger) const {
  // The address is looked at only when the custom token is in use; otherwise a leftover or zero
  // address is ignored.
  if (UseCustomGasToken) {
    CV_TRY(RequireSet("CustomGasTokenAddress", CustomGasTokenAddress));
    logger.Info("Using custom gas token", "address", CustomGasTokenAddress);
  }
  return {};
}

// Both keys' addresses must be set, and the first one missing is the one reported.
Status OperatorDeployConfig::Check(const log::Logger&) const {
  CV_TRY(RequireSet("P2PSequencerAddress", P2PSequencerAddress));
  return RequireSet("BatchSenderAddress", BatchSenderAddress);
}

Status EIP1559DeployConfig::Check(const log::Logger&) const {
  CV_TRY(RequireSet("EIP1559Denominator", EIP1559Denominator));
  return RequireSet("EIP1559Elasticity", EIP1559Elasticity);
}

Status L2CoreDeployConfig::Check(const log::Logger&) const {
  CV_TRY(RequireSet("L1ChainID", L1ChainID));
  CV_TRY(RequireSet("L2ChainID", L2ChainID));
  CV_TRY(RequireSet("MaxSequencerDrift", MaxSequencerDrift));
  CV_TRY(RequireSet("SequencerWindowSize", SequencerWindowSize));
  // The message says "ChannelTimeout", although the field is `ChannelTimeoutOstrel`.
  CV_TRY(RequireSet("ChannelTimeout", ChannelTimeoutOstrel));
  CV_TRY(RequireSet("BatchInboxAddress", BatchInboxAddress));
  CV_TRY(RequireSet("L2BlockTime", L2BlockTime));
  return RequireSet("FinalizationPeriodSeconds", FinalizationPeriodSeconds);
}

Status AltDADeployConfig::Check(const log::Logger&) const {
  // Generic commitments skip the window checks below, as does a config without alt-DA, whatever
  // commitment type it names.
  if (!UseAltDA || DACommitmentType == altda::GenericCommitmentString) {
    return {};
  }
  // Generic was handled above, so any string but the Keccak one fails here. The two windows are
  // then required to be nonzero.
  CV_TRY(Require(DACommitmentType == altda::KeccakCommitmentString,
                 "DACommitmentType must be either KeccakCommitment or GenericCommitment"));
  CV_TRY(Require(DAChallengeWindow != 0,
                 "DAChallengeWindow cannot be 0 when using alt-da mode with Keccak Commitments"));
  return Require(DAResolveWindow != 0,
                 "DAResolveWindow cannot be 0 when using alt-da mode with Keccak Commitments");
}

// Empty protocol versions only cause warnings, while a missing guardian is an error.
Status TessaranL1DeployConfig::Check(const log::Logger& logger) const {
  WarnIf(RequiredProtocolVersion.IsZero(), logger, "RequiredProtocolVersion is empty");
  WarnIf(RecommendedProtocolVersion.IsZero(), logger, "RecommendedProtocolVersion is empty");
  return RequireSet("TessaranConfigGuardian", TessaranConfigGuardian);
}

// The interval, proposer and challenger are required; a zero starting timestamp or block number is
// only warned about. An error ends the check, so later warnings may not be logged.
Status OutputOracleDeployConfig::Check(const log::Logger& logger) const {
  CV_TRY(RequireSet("L2OutputOracleSubmissionInterval", L2OutputOracleSubmissionInterval));
  WarnIf(L2OutputOracleStartingTimestamp == 0, logger, "L2OutputOracleStartingTimestamp is 0");
  CV_TRY(RequireSet("L2OutputOracleProposer", L2OutputOracleProposer));
  CV_TRY(RequireSet("L2OutputOracleChallenger", L2OutputOracleChallenger));
  WarnIf(L2OutputOracleStartingBlockNumber == 0, logger,
         "L2OutputOracleStartingBlockNumber is 0, should only be 0 for fresh chains");
  return {};
}

// Zero delays are accepted with a warning, so this never fails.
Status FaultProofDeployConfig::Check(const log::Logger& logger) const {
  WarnIf(ProofMaturityDelaySeconds == 0, logger, "ProofMaturityDelaySeconds is 0");
  WarnIf(DisputeGameFinalityDelaySeconds == 0, logger, "DisputeGameFinalityDelaySeconds is 0");
  return {};
}

// A leftover value is tolerated only if it changes nothing: 0 and 50 pass, 51 fails.
Status LegacyDeployConfig::Check(const log::Logger&) const {
  return Require(
      UnusedChannelTimeoutLumbra == 0 || UnusedChannelTimeoutLumbra == kChannelTimeoutLumbra,
      fmt::format("channelTimeoutLumbra is no longer used. Only valid values are 0 or "
                  "the protocol constant ({})",
                  kChannelTimeoutLumbra));
}

// Hands over the alt-DA settings, since the rule for the challenge contract depends on them.
Status DeployConfig::CheckAddresses() const {
  return L1DependenciesConfig::CheckAddresses({UseAltDA, DACommitmentType});
}

Status L1DependenciesConfig::CheckAddresses(const DependencyContext& context) const {
  CV_TRY(RequireSet("L1StandardBridgeProxy", L1StandardBridgeProxy));
  CV_TRY(RequireSet("L1CrossDomainMessengerProxy", L1CrossDomainMessengerProxy));
  CV_TRY(RequireSet("L1ERC721BridgeProxy", L1ERC721BridgeProxy));
  CV_TRY(RequireSet("SystemConfigProxy", SystemConfigProxy));
  CV_TRY(RequireSet("CorvanePortalProxy", CorvanePortalProxy));

  // Keccak commitments need the challenge contract and generic ones must not have it. Without
  // alt-DA, or with some other commitment type, the address is not examined here;
  // `AltDADeployConfig::Check` is what refuses an unknown type.
  if (context.UseAltDA && context.DACommitmentType == altda::KeccakCommitmentString) {
    return Require(!DAChallengeProxy.IsZero(),
                   "DAChallengeContract cannot be address(0) when using alt-da mode");
  }
  if (context.UseAltDA && context.DACommitmentType == altda::GenericCommitmentString) {
    return Require(
        DAChallengeProxy.IsZero(),
        "DAChallengeContract must be address(0) when using generic commitments in alt-da mode");
  }
  return {};
}

}  // namespace cv::genesis
