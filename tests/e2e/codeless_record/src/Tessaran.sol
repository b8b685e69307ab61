// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Initializable, Owned} from "./Bases.sol";

/// The switch that pauses every chain of a federation.
contract TessaranConfig is Initializable {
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

/// The protocol versions that a federation asks of its nodes. Here its constructor returns no
/// code, so that its proxy has none to run.
contract ProtocolVersions is Initializable, Owned {
    bytes32 public required;
    bytes32 public recommended;

    constructor() {
        assembly {
            return(0, 0)
        }
    }

    function initialize(address firstOwner, bytes32 requiredVersion, bytes32 recommendedVersion)
        external
        initializer
    {
        owner = firstOwner;
        required = requiredVersion;
        recommended = recommendedVersion;
    }
}
