// SPDX-License-Identifier: MIT
pragma solidity ^0.8.0;

/// Tells who called it.
contract Witness {
    uint256 public visits;
    mapping(uint256 => address) public senders;

    constructor() payable {}

    function visit() external payable {
        senders[visits++] = msg.sender;
    }

    function callers() external view returns (address sender, address origin) {
        return (msg.sender, tx.origin);
    }

    function frame() external payable returns (address self, address sender, uint256 value) {
        return (address(this), msg.sender, msg.value);
    }

    function refuse() external pure {
        revert("refused");
    }
}

library Linked {
    function one() external pure returns (uint256) {
        return 1;
    }
}

/// Its code waits for the address of a library.
contract Unlinked {
    function one() external pure returns (uint256) {
        return Linked.one();
    }
}

/// Gives `size` bytes of code from its constructor.
contract Sized {
    constructor(uint256 size) {
        assembly {
            return(0, size)
        }
    }
}

/// Creates a `Sized`, and ends in one of the ways that a script may after the creation failed.
contract Creator {
    function make(uint256 size) external {
        new Sized(size);
    }

    function makeOrSay(uint256 size) external {
        try this.make(size) {}
        catch {
            require(false, "caught");
        }
    }

    function makeFromInit(uint256 size) external {
        bytes memory init = new bytes(size);
        assembly {
            pop(create(0, add(init, 32), mload(init)))
        }
    }

    function makeThenFail(uint256 size) external {
        try this.make(size) {} catch {}
        this.fail();
    }

    function fail() external pure {
        require(false);
    }
}
