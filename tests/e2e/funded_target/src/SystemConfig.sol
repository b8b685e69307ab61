// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Initializable, Owned} from "./Bases.sol";

/// The settings of one chain that its nodes read from L1. This one refuses to be made where its
/// address already holds ether, as someone may send there before the contract is made.
contract SystemConfig is Initializable, Owned {
    struct Settings {
        address batcher;
        address unsafeBlockSigner;
        uint32 basefeeScalar;
        uint32 blobBasefeeScalar;
        uint64 gasLimit;
    }

    Settings public settings;

    constructor() {
        require(address(this).balance == 0, "SystemConfig: funded before it was made");
    }

    function initialize(address firstOwner, Settings calldata first) external initializer {
        owner = firstOwner;
        settings = first;
    }
}
