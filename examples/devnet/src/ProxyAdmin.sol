// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Owned} from "./Bases.sol";
import {Proxy} from "./Proxy.sol";

/// The admin of a group of proxies.
contract ProxyAdmin is Owned {
    constructor(address firstOwner) {
        owner = firstOwner;
    }

    function upgradeAndCall(address proxy, address logic, bytes calldata data) external onlyOwner {
        Proxy(payable(proxy)).upgradeToAndCall(logic, data);
    }
}
