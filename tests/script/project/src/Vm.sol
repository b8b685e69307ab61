// SPDX-License-Identifier: MIT
pragma solidity ^0.8.0;

Vm constant vm = Vm(0x7109709ECfa91a80626fF3989D68f67F5b1DD12D);

/// Every cheatcode that the host answers.
interface Vm {
    // Context and state
    function warp(uint256) external;
    function roll(uint256) external;
    function fee(uint256) external;
    function getBlockTimestamp() external returns (uint256);
    function getBlockNumber() external returns (uint256);
    function prevrandao(bytes32) external;
    function chainId(uint256) external;
    function coinbase(address) external;
    function txGasPrice(uint256) external;
    function store(address, bytes32, bytes32) external;
    function load(address, bytes32) external returns (bytes32);
    function etch(address, bytes memory) external;
    function deal(address, uint256) external;
    function setNonce(address, uint64) external;
    function getNonce(address) external returns (uint64);
    function resetNonce(address) external;
    function dumpState(string memory) external;

    // Pranks and broadcasts
    function prank(address) external;
    function prank(address, address) external;
    function startPrank(address) external;
    function startPrank(address, address) external;
    function stopPrank() external;
    function broadcast() external;
    function broadcast(address) external;
    function startBroadcast() external;
    function startBroadcast(address) external;
    function stopBroadcast() external;
    function readCallers() external returns (uint256, address, address);

    // Environment
    function setEnv(string memory, string memory) external;
    function envBool(string memory) external returns (bool);
    function envBool(string memory, string memory) external returns (bool[] memory);
    function envOr(string memory, bool) external returns (bool);
    function envOr(string memory, string memory, bool[] memory) external returns (bool[] memory);
    function envUint(string memory) external returns (uint256);
    function envUint(string memory, string memory) external returns (uint256[] memory);
    function envOr(string memory, uint256) external returns (uint256);
    function envOr(string memory, string memory, uint256[] memory) external returns (uint256[] memory);
    function envInt(string memory) external returns (int256);
    function envInt(string memory, string memory) external returns (int256[] memory);
    function envOr(string memory, int256) external returns (int256);
    function envOr(string memory, string memory, int256[] memory) external returns (int256[] memory);
    function envAddress(string memory) external returns (address);
    function envAddress(string memory, string memory) external returns (address[] memory);
    function envOr(string memory, address) external returns (address);
    function envOr(string memory, string memory, address[] memory) external returns (address[] memory);
    function envBytes32(string memory) external returns (bytes32);
    function envBytes32(string memory, string memory) external returns (bytes32[] memory);
    function envOr(string memory, bytes32) external returns (bytes32);
    function envOr(string memory, string memory, bytes32[] memory) external returns (bytes32[] memory);
    function envString(string memory) external returns (string memory);
    function envString(string memory, string memory) external returns (string[] memory);
    function envOr(string memory, string memory) external returns (string memory);
    function envOr(string memory, string memory, string[] memory) external returns (string[] memory);
    function envBytes(string memory) external returns (bytes memory);
    function envBytes(string memory, string memory) external returns (bytes[] memory);
    function envOr(string memory, bytes memory) external returns (bytes memory);
    function envOr(string memory, string memory, bytes[] memory) external returns (bytes[] memory);

    // Documents
    function keyExists(string memory, string memory) external returns (bool);
    function keyExistsJson(string memory, string memory) external returns (bool);
    function keyExistsToml(string memory, string memory) external returns (bool);
    function parseJsonKeys(string memory, string memory) external returns (string[] memory);
    function parseTomlKeys(string memory, string memory) external returns (string[] memory);
    function parseTomlAddress(string memory, string memory) external returns (address);
    function serializeJson(string memory, string memory) external returns (string memory);
    function serializeBool(string memory, string memory, bool) external returns (string memory);
    function serializeBool(string memory, string memory, bool[] memory) external returns (string memory);
    function serializeUint(string memory, string memory, uint256) external returns (string memory);
    function serializeUint(string memory, string memory, uint256[] memory) external returns (string memory);
    function serializeInt(string memory, string memory, int256) external returns (string memory);
    function serializeInt(string memory, string memory, int256[] memory) external returns (string memory);
    function serializeAddress(string memory, string memory, address) external returns (string memory);
    function serializeAddress(string memory, string memory, address[] memory) external returns (string memory);
    function serializeBytes32(string memory, string memory, bytes32) external returns (string memory);
    function serializeBytes32(string memory, string memory, bytes32[] memory) external returns (string memory);
    function serializeString(string memory, string memory, string memory) external returns (string memory);
    function serializeString(string memory, string memory, string[] memory) external returns (string memory);
    function serializeBytes(string memory, string memory, bytes memory) external returns (string memory);
    function serializeBytes(string memory, string memory, bytes[] memory) external returns (string memory);

    // Text
    function parseBool(string memory) external returns (bool);
    function toString(bool) external returns (string memory);
    function parseUint(string memory) external returns (uint256);
    function toString(uint256) external returns (string memory);
    function parseInt(string memory) external returns (int256);
    function toString(int256) external returns (string memory);
    function parseAddress(string memory) external returns (address);
    function toString(address) external returns (string memory);
    function parseBytes32(string memory) external returns (bytes32);
    function toString(bytes32) external returns (string memory);
    function parseBytes(string memory) external returns (bytes memory);
    function toString(bytes memory) external returns (string memory);

    // Keys, labels, artifacts and time
    function addr(uint256) external returns (address);
    function rememberKey(uint256) external returns (address);
    function deriveKey(string memory, uint32) external returns (uint256);
    function deriveKey(string memory, string memory, uint32) external returns (uint256);
    function label(address, string memory) external;
    function getLabel(address) external returns (string memory);
    function breakpoint(string memory) external;
    function breakpoint(string memory, bool) external;
    function getCode(string memory) external returns (bytes memory);
    function getDeployedCode(string memory) external returns (bytes memory);
    function projectRoot() external returns (string memory);
    function sleep(uint256) external;
    function unixTime() external returns (uint256);

    // Known, but they always fail
    function difficulty(uint256) external;
    function loadAllocs(string memory) external;
    function record() external;
    function accesses() external;
    function recordLogs() external;
    function mockCall(address, bytes memory, bytes memory) external;
    function mockCall(address, uint256, bytes memory, bytes memory) external;
    function mockCallRevert(address, bytes memory, bytes memory) external;
    function mockCallRevert(address, uint256, bytes memory, bytes memory) external;
    function clearMockedCalls() external;
    function pauseGasMetering() external;
    function resumeGasMetering() external;
    function startStateDiffRecording() external;
    function stopAndReturnStateDiff() external;
    function ffi(string[] memory) external;
    function prompt() external;
    function writeJson(string memory, string memory) external;
    function writeJson(string memory, string memory, string memory) external;
    function writeToml(string memory, string memory) external;
    function writeToml(string memory, string memory, string memory) external;
    function parseJson(string memory) external;
    function parseJson(string memory, string memory) external;
    function parseToml(string memory) external;
    function parseToml(string memory, string memory) external;
    function sign() external;
    function skip() external;
}
