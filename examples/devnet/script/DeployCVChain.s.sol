// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {CVContractsManager} from "../src/CVContractsManager.sol";
import {Output, Script} from "./Script.sol";

interface DeployCVChainInput {
    function cvChainProxyAdminOwner() external view returns (address);
    function systemConfigOwner() external view returns (address);
    function batcher() external view returns (address);
    function unsafeBlockSigner() external view returns (address);
    function proposer() external view returns (address);
    function challenger() external view returns (address);
    function basefeeScalar() external view returns (uint32);
    function blobBaseFeeScalar() external view returns (uint32);
    function l2ChainId() external view returns (uint256);
    function cvcmProxy() external view returns (CVContractsManager);
    function saltMixer() external view returns (string memory);
    function gasLimit() external view returns (uint64);
    function disputeGameType() external view returns (uint32);
    function disputeAbsolutePrestate() external view returns (bytes32);
    function disputeMaxGameDepth() external view returns (uint64);
    function disputeSplitDepth() external view returns (uint64);
    function disputeClockExtension() external view returns (uint64);
    function disputeMaxClockDuration() external view returns (uint64);
    function startingAnchorRoots() external view returns (bytes memory);
}

/// Deploys one chain through the manager. The live strategy makes the same call without a script.
contract DeployCVChain is Script {
    function run(DeployCVChainInput input, Output output) external {
        CVContractsManager.DeployOutput memory made = deploy(input);
        report(output, "cvChainProxyAdmin", made.cvChainProxyAdmin);
        report(output, "addressManager", made.addressManager);
        report(output, "l1ERC721BridgeProxy", made.l1ERC721BridgeProxy);
        report(output, "systemConfigProxy", made.systemConfigProxy);
        report(output, "corvaneMintableERC20FactoryProxy", made.corvaneMintableERC20FactoryProxy);
        report(output, "l1StandardBridgeProxy", made.l1StandardBridgeProxy);
        report(output, "l1CrossDomainMessengerProxy", made.l1CrossDomainMessengerProxy);
        report(output, "corvanePortalProxy", made.corvanePortalProxy);
        report(output, "disputeGameFactoryProxy", made.disputeGameFactoryProxy);
        report(output, "anchorStateRegistryProxy", made.anchorStateRegistryProxy);
        report(output, "anchorStateRegistryImpl", made.anchorStateRegistryImpl);
        report(output, "faultDisputeGame", made.faultDisputeGame);
        report(output, "permissionedDisputeGame", made.permissionedDisputeGame);
        report(output, "delayedWETHPermissionedGameProxy", made.delayedWETHPermissionedGameProxy);
        report(output, "delayedWETHPermissionlessGameProxy", made.delayedWETHPermissionlessGameProxy);
    }

    function deploy(DeployCVChainInput input) private broadcast returns (CVContractsManager.DeployOutput memory) {
        CVContractsManager.DeployInput memory chain;
        chain.roles.cvChainProxyAdminOwner = input.cvChainProxyAdminOwner();
        chain.roles.systemConfigOwner = input.systemConfigOwner();
        chain.roles.batcher = input.batcher();
        chain.roles.unsafeBlockSigner = input.unsafeBlockSigner();
        chain.roles.proposer = input.proposer();
        chain.roles.challenger = input.challenger();
        chain.basefeeScalar = input.basefeeScalar();
        chain.blobBasefeeScalar = input.blobBaseFeeScalar();
        chain.l2ChainId = input.l2ChainId();
        chain.startingAnchorRoots = input.startingAnchorRoots();
        chain.saltMixer = input.saltMixer();
        chain.gasLimit = input.gasLimit();
        chain.disputeGameType = input.disputeGameType();
        chain.disputeAbsolutePrestate = input.disputeAbsolutePrestate();
        chain.disputeMaxGameDepth = input.disputeMaxGameDepth();
        chain.disputeSplitDepth = input.disputeSplitDepth();
        chain.disputeClockExtension = input.disputeClockExtension();
        chain.disputeMaxClockDuration = input.disputeMaxClockDuration();
        return input.cvcmProxy().deploy(chain);
    }
}
