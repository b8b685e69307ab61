// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

/// A contract that is set up by one call, because a proxy runs no constructor.
abstract contract Initializable {
    bool private initialized;

    /// The implementation itself is never set up.
    constructor() {
        initialized = true;
    }

    modifier initializer() {
        require(!initialized, "already initialized");
        initialized = true;
        _;
    }
}

abstract contract Owned {
    address public owner;

    modifier onlyOwner() {
        require(msg.sender == owner, "not the owner");
        _;
    }

    function transferOwnership(address next) external onlyOwner {
        owner = next;
    }
}
