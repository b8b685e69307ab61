#pragma once

#include "base/json/writer.h"
#include "base/record.h"
#include "genesis/registry/hex_text.h"

namespace cv::registry {

struct Roles {
  Address SystemConfigOwner;
  Address ProxyAdminOwner;
  Address Guardian;
  Address Challenger;
  Address Proposer;
  Address UnsafeBlockSigner;
  Address BatchSubmitter;
};

CV_RECORD(Roles, CV_FIELD(SystemConfigOwner), CV_FIELD(ProxyAdminOwner), CV_FIELD(Guardian),
          CV_FIELD(Challenger), CV_FIELD(Proposer), CV_FIELD(UnsafeBlockSigner),
          CV_FIELD(BatchSubmitter));

/// The accounts and L1 contracts of a chain. Those it lacks are zero.
struct AddressList : Roles {
  Address AddressManager;
  Address L1CrossDomainMessengerProxy;
  Address L1ERC721BridgeProxy;
  Address L1StandardBridgeProxy;
  Address L2OutputOracleProxy;
  Address CorvaneMintableERC20FactoryProxy;
  Address CorvanePortalProxy;
  Address SystemConfigProxy;
  Address ProxyAdmin;
  Address TessaranConfig;
  Address AnchorStateRegistryProxy;
  Address DelayedWETHProxy;
  Address DisputeGameFactoryProxy;
  Address FaultDisputeGame;
  Address MIPS;
  Address PermissionedDisputeGame;
  Address PreimageOracle;
  Address DAChallengeAddress;

  /// The field of this name, which must not be zero. `TessaranConfig` and `DAChallengeAddress`
  /// can't be looked up.
  Result<Address> AddressFor(std::string_view name) const;

  /// Writes the addresses that are not zero, sorted by name.
  void MarshalJSON(json::Writer& writer) const;
};

CV_RECORD(AddressList, CV_GROUP(Roles), CV_FIELD(AddressManager),
          CV_FIELD(L1CrossDomainMessengerProxy), CV_FIELD(L1ERC721BridgeProxy),
          CV_FIELD(L1StandardBridgeProxy), CV_FIELD(L2OutputOracleProxy),
          CV_FIELD(CorvaneMintableERC20FactoryProxy), CV_FIELD(CorvanePortalProxy),
          CV_FIELD(SystemConfigProxy), CV_FIELD(ProxyAdmin), CV_FIELD(TessaranConfig),
          CV_FIELD(AnchorStateRegistryProxy), CV_FIELD(DelayedWETHProxy),
          CV_FIELD(DisputeGameFactoryProxy), CV_FIELD(FaultDisputeGame), CV_FIELD(MIPS),
          CV_FIELD(PermissionedDisputeGame), CV_FIELD(PreimageOracle),
          CV_FIELD(DAChallengeAddress));

}  // namespace cv::registry
