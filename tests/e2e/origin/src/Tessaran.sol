// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Initializable, Owned} from "./Bases.sol";

/// The switch that pauses every chain of a federation.
contract TessaranConfig is Initializable {
    constructor() {
        require(tx.origin == msg.sender, "TessaranConfig: not made by the account that sends it");
    }

    address public guardian;
    bool public paused;

    function initialize(address firstGuardian, bool startPaused) external initializer {
        guardian = firstGuardian;
        paused = startPaused;
    }

    function setPaused(bool value) external {
        require(msg.sender == guardian, "not the guardian");
        paused = value;
    }
}

/// The protocol versions that a federation asks of its nodes.
contract ProtocolVersions is Initializable, Owned {
    /// Who made it: only that account may initialise a proxy of it.
    address public immutable maker = tx.origin;
    bytes32 public required;
    bytes32 public recommended;

    function initialize(address firstOwner, bytes32 requiredVersion, bytes32 recommendedVersion)
        external
        initializer
    {
        require(tx.origin == maker, "ProtocolVersions: not initialised by its maker");
        owner = firstOwner;
        required = requiredVersion;
        recommended = recommendedVersion;
    }
}
