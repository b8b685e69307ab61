// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Initializable, Owned} from "./Bases.sol";

/// The switch that pauses every chain of a federation.
contract TessaranConfig is Initializable {
    constructor() {
        require(tx.origin.code.length == 0, "TessaranConfig: not sent by an account");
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
