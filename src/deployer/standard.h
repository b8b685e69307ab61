#pragma once

#include <map>

#include "base/address.h"
#include "base/log/logger.h"
#include "base/record.h"
#include "genesis/registry/tessaran.h"

// What has been published on the two known L1 chains, mainnet and Sepolia. For any other chain id
// every look-up fails with "unsupported chain ID".
namespace cv::deployer {

/// One contract of a release. A singleton has an address, a proxied contract an implementation.
struct StandardVersionRelease {
  std::string Version;
  cv::Address ImplementationAddress;
  cv::Address Address;
};

CV_RECORD(StandardVersionRelease, CV_CAMEL_FIELD(Version),
          CV_FIELD(ImplementationAddress, "implementation_address"), CV_CAMEL_FIELD(Address));

/// The contracts of one release.
struct StandardL1VersionsReleases {
  StandardVersionRelease CorvanePortal;
  StandardVersionRelease SystemConfig;
  StandardVersionRelease AnchorStateRegistry;
  StandardVersionRelease DelayedWETH;
  StandardVersionRelease DisputeGameFactory;
  StandardVersionRelease FaultDisputeGame;
  StandardVersionRelease PermissionedDisputeGame;
  StandardVersionRelease MIPS;
  StandardVersionRelease PreimageOracle;
  StandardVersionRelease L1CrossDomainMessenger;
  StandardVersionRelease L1ERC721Bridge;
  StandardVersionRelease L1StandardBridge;
  StandardVersionRelease CorvaneMintableERC20Factory;
};

CV_RECORD(StandardL1VersionsReleases, CV_FIELD(CorvanePortal, "corvane_portal"),
          CV_FIELD(SystemConfig, "system_config"),
          CV_FIELD(AnchorStateRegistry, "anchor_state_registry"),
          CV_FIELD(DelayedWETH, "delayed_weth"),
          CV_FIELD(DisputeGameFactory, "dispute_game_factory"),
          CV_FIELD(FaultDisputeGame, "fault_dispute_game"),
          CV_FIELD(PermissionedDisputeGame, "permissioned_dispute_game"), CV_FIELD(MIPS, "mips"),
          CV_FIELD(PreimageOracle, "preimage_oracle"),
          CV_FIELD(L1CrossDomainMessenger, "l1_cross_domain_messenger"),
          CV_FIELD(L1ERC721Bridge, "l1_erc721_bridge"),
          CV_FIELD(L1StandardBridge, "l1_standard_bridge"),
          CV_FIELD(CorvaneMintableERC20Factory, "corvane_mintable_erc20_factory"));

using ReleasesByTag = std::map<std::string, StandardL1VersionsReleases>;

/// The chain's standard-versions document, as the TOML text that scripts are given.
Result<std::string_view> StandardL1VersionsDataFor(uint64_t chain_id);
Result<ReleasesByTag> StandardL1VersionsFor(uint64_t chain_id);

/// The registry's entry for the chain's federation.
Result<const registry::Tessaran*> TessaranFor(uint64_t chain_id);

struct TessaranProxies {
  Address TessaranConfig;
  Address ProtocolVersions;
};

/// The contracts that this entry names. Warns if they are placeholders.
Result<TessaranProxies> TessaranProxiesFor(uint64_t chain_id, const log::Logger& logger);

/// The published contracts manager.
Result<Address> ManagerImplementationAddrFor(uint64_t chain_id);

/// The owner of a newly deployed contracts manager's proxy.
Result<Address> ManagerOwnerAddrFor(uint64_t chain_id);

}  // namespace cv::deployer
