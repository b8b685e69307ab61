// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

/// Emits a `Deployed` whose indexed inputs are in another order than the example manager's.
contract SwappedEvents {
    event Deployed(address indexed deployer, bytes deployOutput, uint256 indexed l2ChainId);

    function emitFor(uint256 l2ChainId, bytes calldata output) external {
        emit Deployed(msg.sender, output, l2ChainId);
    }
}
