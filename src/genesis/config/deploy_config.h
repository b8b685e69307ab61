#pragma once

#include "chain/header.h"
#include "genesis/config/block_tag.h"
#include "genesis/config/l1_chain.h"
#include "genesis/config/l1_contracts.h"
#include "genesis/config/l2_chain.h"
#include "genesis/config/l2_contracts.h"
#include "genesis/config/upgrade_schedule.h"
#include "genesis/rollup/config.h"

namespace cv::genesis {

struct L1Deployments;

/// The cause of most failures of `Check` and `CheckAddresses`.
inline constexpr FixedError ErrInvalidDeployConfig{"invalid deploy config"};

/// A group that can check itself. `Check` gives the first fault, and logs what is merely odd.
template <class Group>
concept ConfigChecker = requires(const Group& group, const log::Logger& logger) {
  { group.Check(logger) } -> std::same_as<Status>;
};

/// The part of a deploy config that the L2 genesis script needs.
struct L2InitializationConfig : DevDeployConfig,
                                L2GenesisBlockDeployConfig,
                                OwnershipDeployConfig,
                                L2VaultsDeployConfig,
                                GovernanceDeployConfig,
                                GasPriceOracleDeployConfig,
                                GasTokenDeployConfig,
                                OperatorDeployConfig,
                                EIP1559DeployConfig,
                                UpgradeScheduleDeployConfig,
                                L2CoreDeployConfig,
                                AltDADeployConfig {
  Status Check(const log::Logger& logger) const;
  bool operator==(const L2InitializationConfig&) const = default;
};

CV_RECORD(L2InitializationConfig, CV_GROUP(DevDeployConfig), CV_GROUP(L2GenesisBlockDeployConfig),
          CV_GROUP(OwnershipDeployConfig), CV_GROUP(L2VaultsDeployConfig),
          CV_GROUP(GovernanceDeployConfig), CV_GROUP(GasPriceOracleDeployConfig),
          CV_GROUP(GasTokenDeployConfig), CV_GROUP(OperatorDeployConfig),
          CV_GROUP(EIP1559DeployConfig), CV_GROUP(UpgradeScheduleDeployConfig),
          CV_GROUP(L2CoreDeployConfig), CV_GROUP(AltDADeployConfig));

/// All settings of one L2 chain. In JSON, and to scripts, the fields of its groups are one flat
/// set.
struct DeployConfig : L2InitializationConfig,
                      DevL1DeployConfig,
                      TessaranL1DeployConfig,
                      OutputOracleDeployConfig,
                      FaultProofDeployConfig,
                      L1DependenciesConfig,
                      LegacyDeployConfig {
  std::optional<MarshalableRPCBlockNumberOrHash> L1StartingBlockTag;

  DeployConfig Copy() const { return *this; }

  /// Checks everything but the addresses of the L1 contracts, which come with their deployment.
  Status Check(const log::Logger& logger) const;
  Status CheckAddresses() const;

  /// Takes over the proxies that the L2 chain depends on, except `ProtocolVersionsProxy`.
  void SetDeployments(const L1Deployments& deployments);

  /// The configuration of a chain that starts at `l1_start_block`. It is not checked.
  Result<rollup::Config> RollupConfig(const chain::Header& l1_start_block,
                                      const Hash& l2_genesis_block_hash,
                                      uint64_t l2_genesis_block_number) const;

  // These follow the description below, and are out of line so that it is compiled only once.
  void MarshalJSON(json::Writer& writer) const;
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const DeployConfig&) const = default;
};

CV_RECORD(DeployConfig, CV_GROUP(L2InitializationConfig), CV_GROUP(DevL1DeployConfig),
          CV_CAMEL_FIELD(L1StartingBlockTag).NoGetter(), CV_GROUP(TessaranL1DeployConfig),
          CV_GROUP(OutputOracleDeployConfig), CV_GROUP(FaultProofDeployConfig),
          CV_GROUP(L1DependenciesConfig), CV_GROUP(LegacyDeployConfig).NoGetter());

}  // namespace cv::genesis
