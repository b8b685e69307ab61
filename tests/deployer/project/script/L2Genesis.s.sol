// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import "../src/Probe.sol";

/// Funds the deployer, and the address that equals the chain id.
contract L2Genesis is Probe {
    function runWithEnv() external {
        vm.deal(msg.sender, 1);
        vm.deal(abi.decode(ask(0x9568d36E291c2C4c34fa5593fcE73715abEf6F9c, "l2ChainID()"), (address)), 1);
    }
}
