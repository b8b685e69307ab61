#pragma once

#include <initializer_list>
#include <utility>

#include "base/address.h"
#include "base/error.h"
#include "base/record.h"

// The addresses of the three groups of L1 contracts.
namespace cv::deployer {

/// The configuration contracts that all chains of a deployment share.
struct TessaranDeployment {
  Address ProxyAdminAddress;
  Address TessaranConfigProxyAddress;
  Address TessaranConfigImplAddress;
  Address ProtocolVersionsProxyAddress;
  Address ProtocolVersionsImplAddress;

  bool operator==(const TessaranDeployment&) const = default;
};

CV_RECORD(TessaranDeployment, CV_FIELD(ProxyAdminAddress, "proxyAdminAddress"),
          CV_FIELD(TessaranConfigProxyAddress, "tessaranConfigProxyAddress"),
          CV_FIELD(TessaranConfigImplAddress, "tessaranConfigImplAddress"),
          CV_FIELD(ProtocolVersionsProxyAddress, "protocolVersionsProxyAddress"),
          CV_FIELD(ProtocolVersionsImplAddress, "protocolVersionsImplAddress"));

/// The contracts manager, and the implementations behind every chain's proxies.
struct ImplementationsDeployment {
  Address CvcmProxyAddress;
  Address DelayedWETHImplAddress;
  Address CorvanePortalImplAddress;
  Address PreimageOracleSingletonAddress;
  Address MipsSingletonAddress;
  Address SystemConfigImplAddress;
  Address L1CrossDomainMessengerImplAddress;
  Address L1ERC721BridgeImplAddress;
  Address L1StandardBridgeImplAddress;
  Address CorvaneMintableERC20FactoryImplAddress;
  Address DisputeGameFactoryImplAddress;

  bool operator==(const ImplementationsDeployment&) const = default;
};

CV_RECORD(ImplementationsDeployment, CV_FIELD(CvcmProxyAddress, "cvcmProxyAddress"),
          CV_FIELD(DelayedWETHImplAddress, "delayedWETHImplAddress"),
          CV_FIELD(CorvanePortalImplAddress, "corvanePortalImplAddress"),
          CV_FIELD(PreimageOracleSingletonAddress, "preimageOracleSingletonAddress"),
          CV_FIELD(MipsSingletonAddress, "mipsSingletonAddress"),
          CV_FIELD(SystemConfigImplAddress, "systemConfigImplAddress"),
          CV_FIELD(L1CrossDomainMessengerImplAddress, "l1CrossDomainMessengerImplAddress"),
          CV_FIELD(L1ERC721BridgeImplAddress, "l1ERC721BridgeImplAddress"),
          CV_FIELD(L1StandardBridgeImplAddress, "l1StandardBridgeImplAddress"),
          CV_FIELD(CorvaneMintableERC20FactoryImplAddress,
                   "corvaneMintableERC20FactoryImplAddress"),
          CV_FIELD(DisputeGameFactoryImplAddress, "disputeGameFactoryImplAddress"));

/// One chain's own contracts.
struct ChainDeployment {
  Address ProxyAdminAddress;
  Address AddressManagerAddress;
  Address L1ERC721BridgeProxyAddress;
  Address SystemConfigProxyAddress;
  Address CorvaneMintableERC20FactoryProxyAddress;
  Address L1StandardBridgeProxyAddress;
  Address L1CrossDomainMessengerProxyAddress;
  Address CorvanePortalProxyAddress;
  Address DisputeGameFactoryProxyAddress;
  Address AnchorStateRegistryProxyAddress;
  Address AnchorStateRegistryImplAddress;
  Address FaultDisputeGameAddress;
  Address PermissionedDisputeGameAddress;
  Address DelayedWETHPermissionedGameProxyAddress;
  Address DelayedWETHPermissionlessGameProxyAddress;

  bool operator==(const ChainDeployment&) const = default;
};

CV_RECORD(ChainDeployment, CV_FIELD(ProxyAdminAddress, "proxyAdminAddress"),
          CV_FIELD(AddressManagerAddress, "addressManagerAddress"),
          CV_FIELD(L1ERC721BridgeProxyAddress, "l1ERC721BridgeProxyAddress"),
          CV_FIELD(SystemConfigProxyAddress, "systemConfigProxyAddress"),
          CV_FIELD(CorvaneMintableERC20FactoryProxyAddress,
                   "corvaneMintableERC20FactoryProxyAddress"),
          CV_FIELD(L1StandardBridgeProxyAddress, "l1StandardBridgeProxyAddress"),
          CV_FIELD(L1CrossDomainMessengerProxyAddress, "l1CrossDomainMessengerProxyAddress"),
          CV_FIELD(CorvanePortalProxyAddress, "corvanePortalProxyAddress"),
          CV_FIELD(DisputeGameFactoryProxyAddress, "disputeGameFactoryProxyAddress"),
          CV_FIELD(AnchorStateRegistryProxyAddress, "anchorStateRegistryProxyAddress"),
          CV_FIELD(AnchorStateRegistryImplAddress, "anchorStateRegistryImplAddress"),
          CV_FIELD(FaultDisputeGameAddress, "faultDisputeGameAddress"),
          CV_FIELD(PermissionedDisputeGameAddress, "permissionedDisputeGameAddress"),
          CV_FIELD(DelayedWETHPermissionedGameProxyAddress,
                   "delayedWETHPermissionedGameProxyAddress"),
          CV_FIELD(DelayedWETHPermissionlessGameProxyAddress,
                   "delayedWETHPermissionlessGameProxyAddress"));

/// The deployment record that a script's output gives: each field `<Name>Address` takes the
/// output's address `<Name>`, or the one that `renamed` pairs it with.
template <Described Deployment, Described Output>
Deployment DeploymentOf(
    const Output& output,
    std::initializer_list<std::pair<std::string_view, std::string_view>> renamed = {}) {
  Deployment deployment;
  ForEachField<Deployment>([&](const auto& target) {
    std::string_view source = target.Name.substr(0, target.Name.rfind("Address"));
    for (const auto& [name, other] : renamed) {
      source = name == target.Name ? other : source;
    }

    bool found = false;
    ForEachField<Output>([&]<class Source>(const Source& field) {
      if constexpr (std::is_same_v<typename Source::Type, Address>) {
        if (field.Name == source) {
          target.Of(deployment) = field.Of(output);
          found = true;
        }
      }
    });
    if (!found) {
      Panic(fmt::format("no address {} for {}", source, target.Name));
    }
  });
  return deployment;
}

}  // namespace cv::deployer
