// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import "../src/Probe.sol";

contract DeployCVChain is Probe {
    struct Anchor {
        uint32 gameType;
        bytes32 root;
        uint256 l2BlockNumber;
    }

    function run(Record input, Record output) external {
        Anchor[] memory anchors = new Anchor[](1);
        anchors[0] = Anchor(1, hex"dead", 0);
        bytes memory given = abi.decode(ask(address(input), "startingAnchorRoots()"), (bytes));
        require(keccak256(given) == keccak256(abi.encode(anchors)), "anchors");

        deploy(input, output, "systemConfigProxy()");
        // A chain's documents name its portal.
        output.set(bytes4(keccak256("corvanePortalProxy()")), address(new Marker()));
    }
}
