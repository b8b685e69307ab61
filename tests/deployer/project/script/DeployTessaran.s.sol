// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import "../src/Probe.sol";

contract DeployTessaran is Probe {
    function run(Record input, Record output) external {
        require(!abi.decode(ask(address(input), "paused()"), (bool)), "paused");
        deploy(input, output, "protocolVersionsProxy()");
    }
}
