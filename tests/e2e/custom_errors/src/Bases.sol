// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

/// A contract that is set up by one call, because a proxy runs no constructor. It refuses to be
/// made while its rival holds code, with a custom error.
abstract contract Initializable {
    error Rivalled(address rival, uint256 chainId, uint256 codeSize);

    address internal constant RIVAL = address(uint160(0x5157a1));

    bool private initialized;

    /// The implementation itself is never set up.
    constructor() {
        if (RIVAL.code.length != 0) {
            revert Rivalled(RIVAL, block.chainid, RIVAL.code.length);
        }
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
