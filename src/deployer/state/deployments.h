#pragma once

#include <string_view>

#include "base/address.h"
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

/// Pairs a field of a deployment record with the address of a script's output that it takes,
/// where their names don't match.
template <auto Target, auto Source>
struct Renamed {};

namespace internal {

/// Whether `Rename` pairs a field of `Deployment` with an address.
template <class Deployment, class Rename>
constexpr bool kRenamesAField = false;
template <class Deployment, auto Target, auto Source>
constexpr bool kRenamesAField<Deployment, Renamed<Target, Source>> =
    std::is_same_v<decltype(Target), Address Deployment::*>;

/// The member of `Output` that the field `Member` of `Deployment` takes, or null if there is none.
template <class Deployment, class Output, auto Member, class... Renames>
consteval Address Output::* SourceOf() {
  Address Output::* source = nullptr;
  [[maybe_unused]] const auto take_renamed =
      [&]<auto Target, auto Source>(Renamed<Target, Source>) {
        if constexpr (kIsOneOf<Target, Member>) {
          source = Source;
        }
      };
  (take_renamed(Renames()), ...);
  if (source != nullptr) {
    return source;
  }

  std::string_view name;
  ForEachField<Deployment>([&]<class Field>(const Field& field) {
    if constexpr (kIsOneOf<Field::kMember, Member>) {
      name = field.Name;
    }
  });
  const std::string_view stem = name.substr(0, name.rfind("Address"));
  ForEachField<Output>([&]<class Field>(const Field& field) {
    if constexpr (std::is_same_v<typename Field::Type, Address>) {
      if (field.Name == stem) {
        source = Field::kMember;
      }
    }
  });
  return source;
}

}  // namespace internal

/// The deployment record that a script's output gives: each field `<Name>Address` takes the
/// output's address `<Name>`, or the one that a `Renamed` pairs it with. The fields are matched
/// when this compiles, and a field without an address, or a rename of something that is no field,
/// fails to compile.
template <Described Deployment, class... Renames, Described Output>
Deployment DeploymentOf(const Output& output) {
  static_assert((internal::kRenamesAField<Deployment, Renames> && ...),
                "a rename names no field of the deployment record");
  Deployment deployment;
  ForEachField<Deployment>([&]<class Field>(const Field& target) {
    constexpr Address Output::* kSource =
        internal::SourceOf<Deployment, Output, Field::kMember, Renames...>();
    static_assert(kSource != nullptr, "the script's output has no address for this field");
    target.Of(deployment) = output.*kSource;
  });
  return deployment;
}

}  // namespace cv::deployer
