/*
 * Builds a chain's deploy config in layers, where a later layer wins over an earlier one. The
 * defaults come first, then two rounds of overrides, which pass through JSON because they are
 * keyed by JSON names, and then the values taken from the intent itself. CombineDeployConfig puts
 * the L1 addresses from the state on top, so it needs the shared contracts' deployment to be
 * recorded, while the earlier layers need the intent alone. Moving a fixed value above the merges
 * would let an override replace it.
 */
#include "deployer/state/deploy_config.h"

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/keccak.h"
#include "deployer/proof_parameters.h"

namespace cv::deployer {
namespace {

using genesis::DeployConfig;

constexpr uint64_t kGwei = 1'000'000'000;
// Ten ether in wei: 10 * 10^9 * 10^9 = 10^19, which fits in 64 bits, as the largest value is about
// 1.8 * 10^19. At 19 ether the product would wrap without an error.
constexpr uint64_t kVaultMinWithdrawalAmount = 10 * kGwei * kGwei;

genesis::L2VaultsDeployConfig DefaultVaults(const ChainIntent& chain) {
  return {
      .BaseFeeVaultRecipient = chain.BaseFeeVaultRecipient,
      .L1FeeVaultRecipient = chain.L1FeeVaultRecipient,
      .SequencerFeeVaultRecipient = chain.SequencerFeeVaultRecipient,
      .BaseFeeVaultMinimumWithdrawalAmount = kVaultMinWithdrawalAmount,
      .L1FeeVaultMinimumWithdrawalAmount = kVaultMinWithdrawalAmount,
      .SequencerFeeVaultMinimumWithdrawalAmount = kVaultMinWithdrawalAmount,
      .BaseFeeVaultWithdrawalNetwork = {"local"},
      .L1FeeVaultWithdrawalNetwork = {"local"},
      .SequencerFeeVaultWithdrawalNetwork = {"local"},
  };
}

constexpr genesis::UpgradeScheduleDeployConfig kDefaultSchedule = {
    .L2GenesisMiraneTimeOffset = 0,
    .L2GenesisTolvekTimeOffset = 0,
    .L2GenesisSarnicTimeOffset = 0,
    .L2GenesisPannorTimeOffset = 0,
    .L2GenesisVostelTimeOffset = 0,
    .L2GenesisLumbraTimeOffset = 0,
};

/// Replaces whole values in the config's JSON form. Keys that it doesn't know are dropped.
Result<DeployConfig> MergeJSON(const DeployConfig& config, const Overrides& overrides) {
  if (overrides.empty()) {
    return config;
  }
  // std::map::merge adds just the keys that the target lacks, so starting from the overrides makes
  // them win: with an override of 1 for the block time, the default 2 is left behind. Starting
  // from the config would ignore an override of any key that it already has.
  Overrides merged = overrides;
  merged.merge(CV_TRY(json::Decode<Overrides>(CV_TRY(json::ToValue(config)))));
  return json::Decode<DeployConfig>(CV_TRY(json::ToValue(merged)));
}

genesis::L1DependenciesConfig L1Dependencies(const TessaranDeployment& tessaran,
                                             const ChainState& chain) {
  return {
      .L1StandardBridgeProxy = chain.L1StandardBridgeProxyAddress,
      .L1CrossDomainMessengerProxy = chain.L1CrossDomainMessengerProxyAddress,
      .L1ERC721BridgeProxy = chain.L1ERC721BridgeProxyAddress,
      .SystemConfigProxy = chain.SystemConfigProxyAddress,
      .CorvanePortalProxy = chain.CorvanePortalProxyAddress,
      .ProtocolVersionsProxy = tessaran.ProtocolVersionsProxyAddress,
  };
}

/// A zero byte, and then the start of the id's digest.
Address BatchInboxAddress(const Hash& chain_id) {
  const Hash digest = Keccak256(chain_id);
  // The first 19 of the digest's 32 bytes fill the address from its second byte on, as
  // BytesToAddress pads a short input on the left.
  return BytesToAddress(ByteView(digest).first(AddressLength - 1));
}

}  // namespace

DeployConfig DefaultDeployConfig(const ChainIntent& chain) {
  DeployConfig config;
  // The cast to a base reference assigns that part of the config alone; without the ampersand, the
  // assignment would go to a temporary.
  static_cast<genesis::L2VaultsDeployConfig&>(config) = DefaultVaults(chain);
  static_cast<genesis::UpgradeScheduleDeployConfig&>(config) = kDefaultSchedule;

  config.L2GenesisBlockGasLimit = 60'000'000;
  config.L2GenesisBlockBaseFeePerGas = kGwei;

  config.EnableGovernance = true;
  config.GovernanceTokenSymbol = "CV";
  config.GovernanceTokenName = "Corvane";

  config.GasPriceOracleBaseFeeScalar = 1368;
  config.GasPriceOracleBlobBaseFeeScalar = 810'949;
  config.EIP1559Elasticity = chain.Eip1559Elasticity;
  config.EIP1559Denominator = chain.Eip1559Denominator;
  config.EIP1559DenominatorTolvek = 250;

  config.L2BlockTime = 2;
  config.FinalizationPeriodSeconds = 12;
  config.MaxSequencerDrift = 600;
  config.SequencerWindowSize = 3600;
  config.ChannelTimeoutOstrel = 300;

  config.FaultGameWithdrawalDelay = kWithdrawalDelaySeconds;
  config.PreimageOracleMinProposalSize = kMinProposalSizeBytes;
  config.PreimageOracleChallengePeriod = kChallengePeriodSeconds;
  config.ProofMaturityDelaySeconds = kProofMaturityDelaySeconds;
  config.DisputeGameFinalityDelaySeconds = kDisputeGameFinalityDelaySeconds;
  return config;
}

Result<DeployConfig> IntendedDeployConfig(const Intent& intent, const ChainIntent& chain_intent) {
  DeployConfig config = DefaultDeployConfig(chain_intent);
  config =
      CV_TRY(MergeJSON(config, intent.GlobalDeployOverrides), "error merging global L2 overrides");
  config =
      CV_TRY(MergeJSON(config, chain_intent.DeployOverrides), "error merging chain L2 overrides");

  // The id is held as a hash, which is wider than the config's 64-bit field, so 2^64 and above are
  // refused rather than cut short.
  const BigInt l2_chain_id = chain_intent.ID.Big();
  if (!l2_chain_id.IsUint64()) {
    return Errorf("L2 chain ID {} does not fit in 64 bits", l2_chain_id);
  }
  config.L2ChainID = l2_chain_id.Uint64();
  config.P2PSequencerAddress = chain_intent.Roles.UnsafeBlockSigner;
  config.BatchSenderAddress = chain_intent.Roles.Batcher;
  config.BatchInboxAddress = BatchInboxAddress(chain_intent.ID);
  config.L1ChainID = intent.L1ChainID;
  return config;
}

Result<SystemConfigSettings> IntendedSystemConfig(const Intent& intent,
                                                  const ChainIntent& chain_intent) {
  // Built in full so that an override of the gas limit counts; without one it is 60,000,000. The
  // fee scalars stay at the struct's own defaults.
  const DeployConfig config = CV_TRY(IntendedDeployConfig(intent, chain_intent));
  return SystemConfigSettings{.GasLimit = config.L2GenesisBlockGasLimit};
}

// The chain's intent and state must be for the same chain, as their ids aren't compared here.
Result<DeployConfig> CombineDeployConfig(const Intent& intent, const ChainIntent& chain_intent,
                                         const State& state, const ChainState& chain_state) {
  DeployConfig config = CV_TRY(IntendedDeployConfig(intent, chain_intent));
  const auto* tessaran = CV_TRY(Require(state.TessaranDeployment, "tessaranDeployment"));
  static_cast<genesis::L1DependenciesConfig&>(config) = L1Dependencies(*tessaran, chain_state);
  return config;
}

}  // namespace cv::deployer
