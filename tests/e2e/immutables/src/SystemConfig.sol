// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Initializable, Owned} from "./Bases.sol";

/// The settings of one chain that its nodes read from L1.
contract SystemConfig is Initializable, Owned {
    struct Settings {
        address batcher;
        address unsafeBlockSigner;
        uint32 basefeeScalar;
        uint32 blobBasefeeScalar;
        uint64 gasLimit;
    }

    /// What the chain was when it made this contract, as a signing domain keeps it.
    uint256 public immutable madeOnChain = block.chainid;
    uint256 public immutable madeAt = block.timestamp;
    uint256 public immutable madeInBlock = block.number;

    Settings public settings;

    function initialize(address firstOwner, Settings calldata first) external initializer {
        owner = firstOwner;
        settings = first;
    }
}
