// SPDX-License-Identifier: MIT
pragma solidity ^0.8.0;

import {vm} from "../src/Vm.sol";
import {Witness} from "../src/Targets.sol";

/// Leaves all that it learns in accounts, so that two hosts can be compared by their dumps.
contract Parity {
    address constant NOTES = address(0xA000);
    address constant ALICE = address(0xA11CE);
    address constant BOB = address(0xB0B);

    uint256 notes;

    function run(string memory dumpPath) external {
        vm.etch(NOTES, hex"00");
        context();
        state();
        pranks();
        environment();
        parsing();
        documents();
        keys();
        vm.dumpState(dumpPath);
    }

    function note(bytes memory value) private {
        vm.store(NOTES, bytes32(notes++), keccak256(value));
    }

    function context() private {
        vm.warp(1_700_000_000);
        vm.roll(77);
        vm.fee(5 gwei);
        vm.chainId(901);
        vm.coinbase(BOB);
        vm.prevrandao(keccak256("random"));
        vm.txGasPrice(7 gwei);
        note(abi.encode(block.timestamp, block.number, block.basefee, block.chainid));
        note(abi.encode(block.coinbase, block.prevrandao, tx.gasprice));
        note(abi.encode(vm.getBlockTimestamp(), vm.getBlockNumber()));
    }

    function state() private {
        address copy = address(0xC0DE);
        vm.etch(copy, vm.getDeployedCode("Targets.sol:Witness"));
        vm.store(copy, 0, bytes32(uint256(41)));
        vm.deal(copy, 1 << 200);
        vm.setNonce(copy, 9);
        note(abi.encode(Witness(copy).visits(), vm.load(copy, 0), vm.getNonce(copy)));
        vm.resetNonce(copy);
        note(vm.getCode("Targets.sol:Witness"));

        vm.deal(BOB, 1 ether);
        vm.setNonce(BOB, 3);
        vm.resetNonce(BOB);
    }

    function pranks() private {
        vm.deal(ALICE, 100);
        vm.setNonce(ALICE, 4);
        vm.startPrank(ALICE);
        Witness witness = new Witness();
        new Witness{salt: "salt"}();
        witness.visit();
        vm.stopPrank();

        vm.prank(BOB, ALICE);
        (address sender, address origin) = witness.callers();
        note(abi.encode(sender, origin));
        (sender, origin) = witness.callers();
        note(abi.encode(sender == BOB, origin == ALICE, tx.origin == origin));
    }

    function environment() private {
        vm.setEnv("PARITY_NUMBER", "0x10");
        vm.setEnv("PARITY_LIST", "1,0");
        vm.setEnv("PARITY_SIGNED", "-5");
        vm.setEnv("PARITY_ADDRESS", vm.toString(ALICE));
        vm.setEnv("PARITY_HASH", vm.toString(keccak256("hash")));
        note(abi.encode(vm.envUint("PARITY_NUMBER"), vm.envBytes("PARITY_NUMBER")));
        note(abi.encode(vm.envUint("PARITY_LIST", ","), vm.envString("PARITY_LIST", ",")));
        note(abi.encode(vm.envInt("PARITY_SIGNED"), vm.envInt("PARITY_SIGNED", ",")));
        note(abi.encode(vm.envAddress("PARITY_ADDRESS"), vm.envBytes32("PARITY_HASH", ";")));
        note(abi.encode(vm.envOr("PARITY_NUMBER", uint256(1)), vm.envOr("PARITY_NONE", true)));
        note(abi.encode(vm.envOr("PARITY_LIST", ",", new uint256[](3))));
        note(abi.encode(vm.envOr("PARITY_NONE", ",", new address[](3))));
    }

    function parsing() private {
        note(abi.encode(vm.parseUint(vm.toString(type(uint256).max)), vm.parseBool("true")));
        note(abi.encode(vm.parseInt(vm.toString(type(int256).min)), vm.parseBytes("0x00fF")));
        note(abi.encode(vm.parseAddress(vm.toString(ALICE)), vm.toString(ALICE)));
        note(abi.encode(vm.parseBytes32(vm.toString(keccak256(""))), vm.toString(false)));
        note(abi.encode(vm.toString(bytes(hex"00ff")), vm.toString(int256(-12))));
    }

    function documents() private {
        note(abi.encode(vm.parseJsonKeys('{"a":[{"b":{"c":1,"d":2}}]}', ".a[0].b")));
        note(abi.encode(vm.parseJsonKeys('{"a":1,"b":2}', "$")));
        string memory toml = "[a]\nb = '0x00000000000000000000000000000000000A11cE'";
        note(abi.encode(vm.parseTomlKeys(toml, "$"), vm.parseTomlAddress(toml, ".a.b")));

        vm.serializeBool("object", "a", true);
        vm.serializeBytes("object", "b", hex"01ff");
        vm.serializeInt("object", "c", -5);
        note(bytes(vm.serializeUint("object", "d", new uint256[](2))));
    }

    function keys() private {
        string memory words =
            "legal winner thank year wave sausage worth useful legal winner thank yellow";
        uint256 key = vm.deriveKey(words, 3);
        note(abi.encode(key, vm.deriveKey(words, "m/44'/60'/1'/0/", 2), vm.addr(1)));
        vm.deal(vm.rememberKey(key), 5);

        vm.label(ALICE, "alice");
        note(abi.encode(vm.getLabel(ALICE), vm.getLabel(BOB)));
    }
}
