/*
 * Holds the table of contracts that L2 chains start with, and an index of it by address. The index
 * is built from the table and points into it, so a contract is added in one place, Predeploys().
 * Both are made on first use and don't change afterwards.
 */
#include "genesis/predeploys.h"

#include "genesis/config/deploy_config.h"

namespace cv::predeploys {
namespace {

constexpr bool kNoProxy = true;

// A free function, because Enabled is a plain function pointer and can't hold a member function
// such as GovernanceEnabled.
bool HasGovernance(const genesis::L2InitializationConfig& config) {
  return config.GovernanceEnabled();
}

}  // namespace

const std::map<std::string_view, Predeploy>& Predeploys() {
  // The keys are views of string literals, which last as long as the program. An entry with just
  // an address is a proxied contract that every chain has.
  static const std::map<std::string_view, Predeploy> by_name = {
      {"L2ToL1MessagePasser", {L2ToL1MessagePasserAddr}},
      {"DeployerWhitelist", {DeployerWhitelistAddr}},
      {"WETH", {WETHAddr, kNoProxy}},
      {"L2CrossDomainMessenger", {L2CrossDomainMessengerAddr}},
      {"L2StandardBridge", {L2StandardBridgeAddr}},
      {"SequencerFeeVault", {SequencerFeeVaultAddr}},
      {"CorvaneMintableERC20Factory", {CorvaneMintableERC20FactoryAddr}},
      {"L1BlockNumber", {L1BlockNumberAddr}},
      {"GasPriceOracle", {GasPriceOracleAddr}},
      {"L1Block", {L1BlockAddr}},
      {"CrossL2Inbox", {CrossL2InboxAddr}},
      {"L2toL2CrossDomainMessenger", {L2toL2CrossDomainMessengerAddr}},
      {"TessaranWETH", {TessaranWETHAddr}},
      {"ETHLiquidity", {ETHLiquidityAddr}},
      {"TessaranTokenBridge", {TessaranTokenBridgeAddr}},
      {"GovernanceToken", {GovernanceTokenAddr, kNoProxy, HasGovernance}},
      {"LegacyMessagePasser", {LegacyMessagePasserAddr}},
      {"L2ERC721Bridge", {L2ERC721BridgeAddr}},
      {"CorvaneMintableERC721Factory", {CorvaneMintableERC721FactoryAddr}},
      {"ProxyAdmin", {ProxyAdminAddr}},
      {"BaseFeeVault", {BaseFeeVaultAddr}},
      {"L1FeeVault", {L1FeeVaultAddr}},
      {"SchemaRegistry", {SchemaRegistryAddr}},
      {"EAS", {EASAddr}},
      {"Create2Deployer", {Create2DeployerAddr, kNoProxy}},
      {"MultiCall3", {MultiCall3Addr, kNoProxy}},
      {"Safe_v130", {Safe_v130Addr, kNoProxy}},
      {"SafeL2_v130", {SafeL2_v130Addr, kNoProxy}},
      {"MultiSendCallOnly_v130", {MultiSendCallOnly_v130Addr, kNoProxy}},
      {"SafeSingletonFactory", {SafeSingletonFactoryAddr, kNoProxy}},
      {"DeterministicDeploymentProxy", {DeterministicDeploymentProxyAddr, kNoProxy}},
      {"MultiSend_v130", {MultiSend_v130Addr, kNoProxy}},
      {"Permit2", {Permit2Addr, kNoProxy}},
      {"SenderCreator_v060", {SenderCreator_v060Addr, kNoProxy}},
      {"EntryPoint_v060", {EntryPoint_v060Addr, kNoProxy}},
      {"SenderCreator_v070", {SenderCreator_v070Addr, kNoProxy}},
      {"EntryPoint_v070", {EntryPoint_v070Addr, kNoProxy}},
  };
  return by_name;
}

const std::map<Address, const Predeploy*>& PredeploysByAddress() {
  static const auto by_address = [] {
    std::map<Address, const Predeploy*> index;
    // Binding by reference matters: the index keeps the address of each record, and a copy would
    // be gone after its turn of the loop. Elements of a std::map stay where they are, so the
    // pointers remain valid.
    for (const auto& [name, predeploy] : Predeploys()) {
      // If two names shared an address, the one later in name order would replace the other here.
      index[predeploy.Address] = &predeploy;
    }
    return index;
  }();
  return by_address;
}

}  // namespace cv::predeploys
