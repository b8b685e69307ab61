// SPDX-License-Identifier: MIT
pragma solidity ^0.8.0;

/// Reverts in ways that only the project's interfaces tell in words.
contract Reverter {
    /// With the custom error of a contract that it creates.
    function expire() external {
        new Expiring(100);
    }

    /// With data that no error of the project matches.
    function garble() external pure {
        assembly {
            mstore(0, 0xdeadbeef00000000000000000000000000000000000000000000000000000000)
            revert(0, 4)
        }
    }
}

/// Refuses to be made after its deadline.
contract Expiring {
    error Expired(uint256 deadline, uint256 now);

    constructor(uint256 deadline) {
        revert Expired(deadline, 130);
    }
}
