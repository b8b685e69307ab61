// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Owned} from "./Bases.sol";
import {Proxy} from "./Proxy.sol";

/// The admin of a group of proxies, which upgrades them only in transactions of the account that
/// made it.
contract ProxyAdmin is Owned {
    address public maker;

    constructor(address firstOwner) {
        owner = firstOwner;
        maker = tx.origin;
    }

    function upgradeAndCall(address proxy, address logic, bytes calldata data) external onlyOwner {
        require(tx.origin == maker, "ProxyAdmin: not upgraded by its maker");
        Proxy(payable(proxy)).upgradeToAndCall(logic, data);
    }
}
