// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

interface Vm {
    function broadcast(address sender) external;
    function deal(address account, uint256 balance) external;
}

interface Record {
    function inputSet() external view returns (bool);
    function checkOutput(address input) external;
    function set(bytes4 getter, address value) external;
}

contract Marker {}

/// A script that shows the tests what it was given, and makes contracts in both possible ways.
abstract contract Probe {
    Vm internal constant vm = Vm(0x7109709ECfa91a80626fF3989D68f67F5b1DD12D);
    address private constant CONSOLE = 0x000000000000000000636F6e736F6c652e6c6f67;

    /// Reports a contract that the script itself creates, and broadcasts another.
    function deploy(Record input, Record output, string memory getter) internal {
        require(input.inputSet());
        output.set(bytes4(keccak256(bytes(getter))), address(new Marker()));
        output.checkOutput(address(input));

        vm.broadcast(msg.sender);
        new Marker();
    }

    function ask(address record, string memory getter) internal view returns (bytes memory answer) {
        bool ok;
        (ok, answer) = record.staticcall(abi.encodeWithSignature(getter));
        require(ok, getter);
    }

    function show(string memory line) internal view {
        (bool ok,) = CONSOLE.staticcall(abi.encodeWithSignature("log(string)", line));
        require(ok);
    }
}
