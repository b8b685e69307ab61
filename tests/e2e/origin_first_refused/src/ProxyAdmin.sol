// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Owned} from "./Bases.sol";
import {Proxy} from "./Proxy.sol";

/// The admin of a group of proxies, which only a contract may create where blocks charge a base
/// fee, as the script host's don't.
contract ProxyAdmin is Owned {
    constructor(address firstOwner) {
        require(block.basefee == 0 || tx.origin != msg.sender, "ProxyAdmin: made by an account");
        owner = firstOwner;
    }

    function upgradeAndCall(address proxy, address logic, bytes calldata data) external onlyOwner {
        Proxy(payable(proxy)).upgradeToAndCall(logic, data);
    }
}
