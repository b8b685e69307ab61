#pragma once

#include "deployer/scripts/script_records.h"

namespace cv::deployer::scripts {

/// The ABI encoding of a list of one anchor: game type 1, root 0xdead followed by zeros, block 0.
Bytes PermissionedGameStartingAnchorRoots();

/// The input of one chain's deployment, for the script that deploys it and for the call of the
/// contracts manager's `deploy` that the live strategy sends, which takes the same fields by name
/// (the manager spells one of them its own way).
struct DeployCVChainInput : ScriptInput {
  Address CvChainProxyAdminOwner;
  Address SystemConfigOwner;
  Address Batcher;
  Address UnsafeBlockSigner;
  Address Proposer;
  Address Challenger;
  uint32_t BasefeeScalar = 0;
  uint32_t BlobBaseFeeScalar = 0;
  BigInt L2ChainId;
  Address CvcmProxy;
  std::string SaltMixer;
  uint64_t GasLimit = 0;
  uint32_t DisputeGameType = 0;
  Hash DisputeAbsolutePrestate;
  uint64_t DisputeMaxGameDepth = 0;
  uint64_t DisputeSplitDepth = 0;
  uint64_t DisputeClockExtension = 0;
  uint64_t DisputeMaxClockDuration = 0;
  /// Those that the manager's `deploy` takes. The script asks the method of the same name, which
  /// always gives these.
  Bytes StartingAnchorRoots = PermissionedGameStartingAnchorRoots();

  static std::vector<script::Operation<DeployCVChainInput>> Operations();
};

CV_RECORD(DeployCVChainInput, CV_GROUP(ScriptInput), CV_FIELD(CvChainProxyAdminOwner),
          CV_FIELD(SystemConfigOwner), CV_FIELD(Batcher), CV_FIELD(UnsafeBlockSigner),
          CV_FIELD(Proposer), CV_FIELD(Challenger), CV_FIELD(BasefeeScalar),
          CV_FIELD(BlobBaseFeeScalar).WithABIName("blobBasefeeScalar"), CV_FIELD(L2ChainId),
          CV_FIELD(CvcmProxy), CV_FIELD(SaltMixer), CV_FIELD(GasLimit), CV_FIELD(DisputeGameType),
          CV_FIELD(DisputeAbsolutePrestate), CV_FIELD(DisputeMaxGameDepth),
          CV_FIELD(DisputeSplitDepth), CV_FIELD(DisputeClockExtension),
          CV_FIELD(DisputeMaxClockDuration), CV_FIELD(StartingAnchorRoots).NoGetter());

struct DeployCVChainOutput : ScriptOutput {
  Address CvChainProxyAdmin;
  Address AddressManager;
  Address L1ERC721BridgeProxy;
  Address SystemConfigProxy;
  Address CorvaneMintableERC20FactoryProxy;
  Address L1StandardBridgeProxy;
  Address L1CrossDomainMessengerProxy;
  Address CorvanePortalProxy;
  Address DisputeGameFactoryProxy;
  Address AnchorStateRegistryProxy;
  Address AnchorStateRegistryImpl;
  Address FaultDisputeGame;
  Address PermissionedDisputeGame;
  Address DelayedWETHPermissionedGameProxy;
  Address DelayedWETHPermissionlessGameProxy;
};

CV_RECORD(DeployCVChainOutput, CV_GROUP(ScriptOutput), CV_FIELD(CvChainProxyAdmin),
          CV_FIELD(AddressManager), CV_FIELD(L1ERC721BridgeProxy), CV_FIELD(SystemConfigProxy),
          CV_FIELD(CorvaneMintableERC20FactoryProxy), CV_FIELD(L1StandardBridgeProxy),
          CV_FIELD(L1CrossDomainMessengerProxy), CV_FIELD(CorvanePortalProxy),
          CV_FIELD(DisputeGameFactoryProxy), CV_FIELD(AnchorStateRegistryProxy),
          CV_FIELD(AnchorStateRegistryImpl), CV_FIELD(FaultDisputeGame),
          CV_FIELD(PermissionedDisputeGame), CV_FIELD(DelayedWETHPermissionedGameProxy),
          CV_FIELD(DelayedWETHPermissionlessGameProxy));

/// Runs the script that deploys one chain's contracts through the contracts manager.
Result<DeployCVChainOutput> DeployCVChain(script::Host& host, DeployCVChainInput input);

}  // namespace cv::deployer::scripts
