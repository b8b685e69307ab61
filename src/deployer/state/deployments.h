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

CV_RECORD(TessaranDeployment, CV_CAMEL_FIELD(ProxyAdminAddress),
          CV_CAMEL_FIELD(TessaranConfigProxyAddress), CV_CAMEL_FIELD(TessaranConfigImplAddress),
          CV_CAMEL_FIELD(ProtocolVersionsProxyAddress),
          CV_CAMEL_FIELD(ProtocolVersionsImplAddress));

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

CV_RECORD(ImplementationsDeployment, CV_CAMEL_FIELD(CvcmProxyAddress),
          CV_CAMEL_FIELD(DelayedWETHImplAddress), CV_CAMEL_FIELD(CorvanePortalImplAddress),
          CV_CAMEL_FIELD(PreimageOracleSingletonAddress), CV_CAMEL_FIELD(MipsSingletonAddress),
          CV_CAMEL_FIELD(SystemConfigImplAddress),
          CV_CAMEL_FIELD(L1CrossDomainMessengerImplAddress),
          CV_CAMEL_FIELD(L1ERC721BridgeImplAddress), CV_CAMEL_FIELD(L1StandardBridgeImplAddress),
          CV_CAMEL_FIELD(CorvaneMintableERC20FactoryImplAddress),
          CV_CAMEL_FIELD(DisputeGameFactoryImplAddress));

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

CV_RECORD(ChainDeployment, CV_CAMEL_FIELD(ProxyAdminAddress), CV_CAMEL_FIELD(AddressManagerAddress),
          CV_CAMEL_FIELD(L1ERC721BridgeProxyAddress), CV_CAMEL_FIELD(SystemConfigProxyAddress),
          CV_CAMEL_FIELD(CorvaneMintableERC20FactoryProxyAddress),
          CV_CAMEL_FIELD(L1StandardBridgeProxyAddress),
          CV_CAMEL_FIELD(L1CrossDomainMessengerProxyAddress),
          CV_CAMEL_FIELD(CorvanePortalProxyAddress), CV_CAMEL_FIELD(DisputeGameFactoryProxyAddress),
          CV_CAMEL_FIELD(AnchorStateRegistryProxyAddress),
          CV_CAMEL_FIELD(AnchorStateRegistryImplAddress), CV_CAMEL_FIELD(FaultDisputeGameAddress),
          CV_CAMEL_FIELD(PermissionedDisputeGameAddress),
          CV_CAMEL_FIELD(DelayedWETHPermissionedGameProxyAddress),
          CV_CAMEL_FIELD(DelayedWETHPermissionlessGameProxyAddress));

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
