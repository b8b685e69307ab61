// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {CVContractsManager} from "../src/CVContractsManager.sol";
import {Proxy} from "../src/Proxy.sol";
import {Delayed, Linked, MIPS, PreimageOracle} from "../src/StandIns.sol";
import {SystemConfig} from "../src/SystemConfig.sol";
import {Output, Script} from "./Script.sol";

interface DeployImplementationsInput {
    function salt() external view returns (bytes32);
    function withdrawalDelaySeconds() external view returns (uint256);
    function minProposalSizeBytes() external view returns (uint256);
    function challengePeriodSeconds() external view returns (uint256);
    function proofMaturityDelaySeconds() external view returns (uint256);
    function disputeGameFinalityDelaySeconds() external view returns (uint256);
    function mipsVersion() external view returns (uint256);
    function release() external view returns (string memory);
    function tessaranConfigProxy() external view returns (address);
    function cvcmProxyOwner() external view returns (address);
}

/// Deploys the implementations that all chains share, and the manager that knows them.
contract DeployImplementations is Script {
    CVContractsManager.NamedImplementation[] private made;
    /// The output field of each entry of `made`.
    string[] private fields;

    function run(DeployImplementationsInput input, Output output) external {
        require(input.mipsVersion() == 1, "unsupported MIPS version");
        require(input.tessaranConfigProxy().code.length > 0, "no Tessaran configuration");

        deployImplementations(input);
        for (uint256 i = 0; i < made.length; i++) {
            report(output, fields[i], made[i].implementation.logic);
        }

        (address logic, Proxy proxy) = deployManager(input);
        vm.label(logic, "CVContractsManager");
        report(output, "cvcmImpl", logic);
        report(output, "cvcmProxy", address(proxy));
    }

    function deployImplementations(DeployImplementationsInput input) private broadcast {
        bytes32 salt = input.salt();
        addLinked(salt, "DelayedWETH", "delayedWETHImpl", input.withdrawalDelaySeconds());
        addLinked(salt, "CorvanePortal", "corvanePortalImpl", input.proofMaturityDelaySeconds());
        addLinked(salt, "DisputeGameFactory", "disputeGameFactoryImpl", input.disputeGameFinalityDelaySeconds());
        addLinked(salt, "L1CrossDomainMessenger", "l1CrossDomainMessengerImpl", 0);
        addLinked(salt, "L1ERC721Bridge", "l1ERC721BridgeImpl", 0);
        addLinked(salt, "L1StandardBridge", "l1StandardBridgeImpl", 0);
        addLinked(salt, "CorvaneMintableERC20Factory", "corvaneMintableERC20FactoryImpl", 0);

        address config = address(new SystemConfig{salt: salt}());
        add("SystemConfig", "systemConfigImpl", config, SystemConfig.initialize.selector);

        address oracle =
            address(new PreimageOracle{salt: salt}(input.minProposalSizeBytes(), input.challengePeriodSeconds()));
        add("PreimageOracle", "preimageOracleSingleton", oracle, 0);
        add("MIPS", "mipsSingleton", address(new MIPS{salt: salt}(oracle)), 0);
    }

    function deployManager(DeployImplementationsInput input) private broadcast returns (address logic, Proxy proxy) {
        logic = address(new CVContractsManager{salt: input.salt()}());
        proxy = new Proxy(msg.sender);
        proxy.upgradeToAndCall(
            logic, abi.encodeCall(CVContractsManager.initialize, (input.tessaranConfigProxy(), input.release(), made))
        );
        proxy.changeAdmin(input.cvcmProxyOwner());

        // Funds two accounts that will act for the chains, as scripts fund the accounts of their
        // roles, once the manager is in place. The script's own world holds no balance of L1's: it
        // gives the deployer what it pays.
        vm.deal(msg.sender, 2 ether);
        (bool paid,) = payable(address(uint160(uint256(keccak256("an operator"))))).call{value: 1 ether}("");
        require(paid, "payment failed");
        (paid,) = payable(address(uint160(uint256(keccak256("a keeper"))))).call{value: 1 ether}("");
        require(paid, "payment failed");
    }

    function addLinked(bytes32 salt, string memory name, string memory field, uint256 delay) private {
        salt = keccak256(abi.encode(salt, name));
        Linked logic = delay == 0 ? new Linked{salt: salt}() : new Delayed{salt: salt}(delay);
        add(name, field, address(logic), Linked.initialize.selector);
    }

    function add(string memory name, string memory field, address logic, bytes4 initializer) private {
        made.push(CVContractsManager.NamedImplementation(name, CVContractsManager.Implementation(logic, initializer)));
        fields.push(field);
    }
}
