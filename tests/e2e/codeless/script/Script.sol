// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

/// The cheatcodes that this bundle uses.
interface Vm {
    function startBroadcast(address sender) external;
    function stopBroadcast() external;
    function label(address account, string calldata name) external;
    function etch(address account, bytes calldata code) external;
    function store(address account, bytes32 slot, bytes32 value) external;
    function deal(address account, uint256 balance) external;
    function dumpState(string calldata path) external;
    function envAddress(string calldata name) external view returns (address);
    function deriveKey(string calldata mnemonic, uint32 index) external pure returns (uint256);
    function addr(uint256 privateKey) external pure returns (address);
}

/// An output record. A field is named by the selector of its getter.
interface Output {
    function set(bytes4 getter, address value) external;
}

/// A contract whose constructor returns no code, on any chain.
contract Codeless {
    constructor() {
        assembly {
            return(0, 0)
        }
    }
}

abstract contract Script {
    Vm internal constant vm = Vm(address(uint160(uint256(keccak256("hevm cheat code")))));

    /// How many broadcasts this script began.
    uint256 private broadcasts;

    /// The calls and creations of a function so marked become the deployer's transactions. Each
    /// such function also creates two contracts that hold no code: a plain creation, and one
    /// through the deterministic deployer, with a salt of its own.
    modifier broadcast() {
        vm.startBroadcast(msg.sender);
        _;
        new Codeless();
        new Codeless{salt: keccak256(abi.encode(address(this), ++broadcasts))}();
        vm.stopBroadcast();
    }

    /// Call this outside a broadcast, where it would use up one of the deployer's nonces.
    function report(Output output, string memory field, address value) internal {
        output.set(bytes4(keccak256(bytes(string.concat(field, "()")))), value);
    }
}
