// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import "../src/Probe.sol";

contract DeployImplementations is Probe {
    function run(Record input, Record output) external {
        show(string.concat("release ", abi.decode(ask(address(input), "release()"), (string))));
        show(abi.decode(ask(address(input), "standardVersionsToml()"), (string)));
        deploy(input, output, "cvcmProxy()");
    }
}

contract DeployImplementationsJoralin is DeployImplementations {}
