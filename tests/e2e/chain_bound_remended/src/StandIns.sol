// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Initializable} from "./Bases.sol";

// Where a rollup has bridges and fault proofs, this bundle has contracts that only remember what
// they were given.

/// A bridge, messenger, portal or factory, on either layer. Those that don't make their users wait
/// refuse the main chain.
contract Linked is Initializable {
    /// The contract that this one would talk to.
    address public counterpart;

    constructor() {
        require(!chainBound() || block.chainid != 1, "Linked: not on chain 1");
    }

    function initialize(address other) external initializer {
        counterpart = other;
    }

    function chainBound() internal pure virtual returns (bool) {
        return true;
    }
}

/// One of those that would make its users wait.
contract Delayed is Linked {
    uint256 public immutable delaySeconds;

    constructor(uint256 delay) {
        delaySeconds = delay;
    }

    function chainBound() internal pure override returns (bool) {
        return false;
    }
}

contract PreimageOracle {
    uint256 public immutable minProposalSize;
    uint256 public immutable challengePeriod;

    constructor(uint256 size, uint256 period) {
        minProposalSize = size;
        challengePeriod = period;
    }
}

contract MIPS {
    address public immutable oracle;

    constructor(address preimageOracle) {
        oracle = preimageOracle;
    }
}

contract AnchorStateRegistry is Initializable {
    struct Anchor {
        uint32 gameType;
        bytes32 root;
        uint256 l2BlockNumber;
    }

    mapping(uint32 gameType => Anchor) public anchors;

    function initialize(Anchor[] calldata starting) external initializer {
        for (uint256 i = 0; i < starting.length; i++) {
            anchors[starting[i].gameType] = starting[i];
        }
    }
}

contract DisputeGame {
    struct Rules {
        uint32 gameType;
        bytes32 absolutePrestate;
        uint256 maxGameDepth;
        uint256 splitDepth;
        uint64 clockExtension;
        uint64 maxClockDuration;
    }

    Rules public rules;
    /// Both are zero in a game that anyone may play.
    address public proposer;
    address public challenger;

    constructor(Rules memory gameRules, address onlyProposer, address onlyChallenger) {
        rules = gameRules;
        proposer = onlyProposer;
        challenger = onlyChallenger;
    }
}
