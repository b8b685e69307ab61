// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Initializable} from "./Bases.sol";
import {
    BASE_FEE_PAID,
    BURNT_GAS,
    CHAIN_BOUND,
    CODE_SIZE,
    FREE_BLOCK,
    FREE_GAS,
    GAS_PER_BLOCK,
    MOST_GAS_PRICE
} from "./Constructors.sol";

// Where a rollup has bridges and fault proofs, this bundle has contracts that only remember what
// they were given.

/// A bridge, messenger, portal or factory, on either layer.
contract Linked is Initializable {
    /// The contract that this one would talk to.
    address public counterpart;

    function initialize(address other) external initializer {
        counterpart = other;
    }
}

/// One of those that would make its users wait. Its constructor burns `BURNT_GAS`, and
/// `GAS_PER_BLOCK` for each block of the chain, where `CHAIN_BOUND` refuses the chain of a local
/// test node, where `FREE_BLOCK` or `FREE_GAS` a block that charges a base fee or gas that is paid
/// for, where `BASE_FEE_PAID` a gas price below the block's base fee, where `MOST_GAS_PRICE` isn't
/// zero a gas price over it, and where `CODE_SIZE` isn't zero returns that many bytes of code in
/// place of its own.
contract Delayed is Linked {
    uint256 public immutable delaySeconds;

    constructor(uint256 delay) {
        require(!CHAIN_BOUND || block.chainid != 31337, "Delayed: not on chain 31337");
        require(!FREE_BLOCK || block.basefee == 0, "Delayed: the block charges a base fee");
        require(!FREE_GAS || tx.gasprice == 0, "Delayed: its gas is paid for");
        require(
            !BASE_FEE_PAID || tx.gasprice >= block.basefee, "Delayed: priced below the base fee"
        );
        require(
            MOST_GAS_PRICE == 0 || tx.gasprice <= MOST_GAS_PRICE, "Delayed: priced over the most"
        );
        uint256 start = gasleft();
        while (start - gasleft() < BURNT_GAS + block.number * GAS_PER_BLOCK) {}
        delaySeconds = delay;
        // Its code is still made where the gas runs out, which it never does here: a constructor
        // that always returns early would leave its immutables unset.
        if (CODE_SIZE > 0 && gasleft() > 0) {
            assembly {
                return(0, CODE_SIZE)
            }
        }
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
