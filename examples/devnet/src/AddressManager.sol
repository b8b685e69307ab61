// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Owned} from "./Bases.sol";
import {forwardTo} from "./Proxy.sol";

string constant MESSENGER_NAME = "ZEM_L1CrossDomainMessenger";

/// A directory of addresses by name.
contract AddressManager is Owned {
    mapping(string name => address) public getAddress;

    constructor() {
        owner = msg.sender;
    }

    function setAddress(string calldata name, address target) external onlyOwner {
        getAddress[name] = target;
    }
}

/// The messenger's proxy, which asks an address manager for its implementation.
contract MessengerProxy {
    AddressManager private immutable manager;

    constructor(AddressManager addressManager) {
        manager = addressManager;
    }

    fallback() external payable {
        forwardTo(manager.getAddress(MESSENGER_NAME));
    }
}
