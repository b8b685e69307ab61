/*
 * Builds the inputs that the genesis tests share: an environment backed by a map and a deploy
 * config that passes its checks. The config is made in two layers of JSON, first the valid values
 * over the defaults, then the caller's overrides over those. Nothing is shared between calls, so a
 * test may change what it gets.
 */
#pragma once

#include "base/environment.h"
#include "base/json/decode.h"
#include "genesis/config/deploy_config.h"
#include "support/matchers.h"

namespace cv::test {

// The returned function owns its map and may outlive the arguments. A name that is not in the map
// gives no value, which differs from one set to an empty string.
inline Environment Variables(std::map<std::string, std::string> variables = {}) {
  return [variables = std::move(variables)](const std::string& name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::nullopt : std::optional(found->second);
  };
}

/// `record` with the keys of a JSON object laid over it.
template <class T>
T Overridden(T record, std::string_view overrides) {
  // Changes the function's own copy, so the caller's record stays as it was. Keys that are missing
  // from the object leave their fields alone, while null clears an optional one.
  Must(json::DecodeInto(Must(json::Parse(std::string(overrides))), record));
  return record;
}

/// A deploy config that passes every check, with `overrides` laid over it.
inline genesis::DeployConfig ValidDeployConfig(std::string_view overrides = "{}") {
  // The addresses count up from 1 to 0x11, so a wrong address in a test tells which field it came
  // from. The fee parameters 6, 51 and 251 differ from the defaults 10, 50 and 250 for the same
  // reason. Vostel, governance and alt-DA stay unset; tests that need them switch them on. Several
  // tests rely on these exact numbers, such as the Pannor offset 0x258, which is 600.
  const auto config = Overridden(genesis::DeployConfig(), R"({
    "l1ChainID": 900, "l2ChainID": 901, "l1BlockTime": 12, "l2BlockTime": 2,
    "l1StartingBlockTag": "latest",
    "l2GenesisBlockGasLimit": "0x3938700", "l2GenesisBlockBaseFeePerGas": "0x7",
    "baseFeeVaultWithdrawalNetwork": "local", "l1FeeVaultWithdrawalNetwork": "remote",
    "sequencerFeeVaultWithdrawalNetwork": "local",
    "gasPriceOracleBaseFeeScalar": 1368, "gasPriceOracleBlobBaseFeeScalar": 810949,
    "eip1559Elasticity": 6, "eip1559Denominator": 51, "eip1559DenominatorTolvek": 251,
    "l2GenesisMiraneTimeOffset": "0x0", "l2GenesisTolvekTimeOffset": "0x0",
    "l2GenesisSarnicTimeOffset": "0x0", "l2GenesisPannorTimeOffset": "0x258",
    "finalizationPeriodSeconds": 12, "maxSequencerDrift": 600, "sequencerWindowSize": 3600,
    "channelTimeout": 300, "l2OutputOracleSubmissionInterval": 10,
    "proxyAdminOwner":             "0x0000000000000000000000000000000000000001",
    "finalSystemOwner":            "0x0000000000000000000000000000000000000002",
    "baseFeeVaultRecipient":       "0x0000000000000000000000000000000000000003",
    "l1FeeVaultRecipient":         "0x0000000000000000000000000000000000000004",
    "sequencerFeeVaultRecipient":  "0x0000000000000000000000000000000000000005",
    "p2pSequencerAddress":         "0x0000000000000000000000000000000000000006",
    "batchSenderAddress":          "0x0000000000000000000000000000000000000007",
    "batchInboxAddress":           "0x0000000000000000000000000000000000000008",
    "tessaranConfigGuardian":      "0x0000000000000000000000000000000000000009",
    "l2OutputOracleProposer":      "0x000000000000000000000000000000000000000a",
    "l2OutputOracleChallenger":    "0x000000000000000000000000000000000000000b",
    "l1StandardBridgeProxy":       "0x000000000000000000000000000000000000000c",
    "l1CrossDomainMessengerProxy": "0x000000000000000000000000000000000000000d",
    "l1ERC721BridgeProxy":         "0x000000000000000000000000000000000000000e",
    "systemConfigProxy":           "0x000000000000000000000000000000000000000f",
    "corvanePortalProxy":          "0x0000000000000000000000000000000000000010",
    "protocolVersionsProxy":       "0x0000000000000000000000000000000000000011"
  })");
  // Laid on last, so the caller's values win. A null here can take a fork out again.
  return Overridden(config, overrides);
}

}  // namespace cv::test
