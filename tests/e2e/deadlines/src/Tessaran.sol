// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Initializable, Owned} from "./Bases.sol";

/// The switch that pauses every chain of a federation.
contract TessaranConfig is Initializable {
    address public guardian;
    bool public paused;
    /// When the federation was configured: what comes after it is to follow within a deadline.
    uint256 public initializedAt;

    function initialize(address firstGuardian, bool startPaused) external initializer {
        guardian = firstGuardian;
        paused = startPaused;
        initializedAt = block.timestamp;
    }

    function setPaused(bool value) external {
        require(msg.sender == guardian, "not the guardian");
        paused = value;
    }
}

/// The protocol versions that a federation asks of its nodes.
contract ProtocolVersions is Initializable, Owned {
    bytes32 public required;
    bytes32 public recommended;

    function initialize(address firstOwner, bytes32 requiredVersion, bytes32 recommendedVersion)
        external
        initializer
    {
        owner = firstOwner;
        required = requiredVersion;
        recommended = recommendedVersion;
    }
}
