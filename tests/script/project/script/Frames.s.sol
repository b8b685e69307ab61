// SPDX-License-Identifier: MIT
pragma solidity ^0.8.0;

import {vm} from "../src/Vm.sol";
import {Witness} from "../src/Targets.sol";

address constant ALICE = address(0xA11CE);
address constant BOB = address(0xB0B);
address constant CONSOLE = address(uint160(uint88(bytes11("console.log"))));
bytes32 constant SALT = bytes32(uint256(0x5A17));

interface Output {
    function set(bytes4 getter, address value) external;
}

/// Scenes of pranks and broadcasts. Those that check something revert when it does not hold.
contract Frames {
    Witness immutable witness = new Witness();
    uint256 counter;

    function everyKindOfBroadcast() external {
        vm.deal(ALICE, 100);
        vm.startBroadcast(ALICE);
        Witness created = new Witness{value: 1}();
        created.visit{value: 2}();
        payable(BOB).transfer(3);
        new Witness{salt: SALT}();
        assembly {
            pop(create(0, 0, 0))
        }
        new Witness();
        vm.stopBroadcast();
    }

    function callsThatAreNotBroadcast(Output output) external {
        vm.startBroadcast(ALICE);
        vm.label(BOB, "bob");
        output.set(bytes4(keccak256("result()")), BOB);
        witness.visits();
        (bool done,) = address(witness).delegatecall(abi.encodeCall(Witness.frame, ()));
        require(done);
        (done,) = CONSOLE.call(abi.encodeWithSignature("log(string,uint256)", "%d items", 3));
        require(done);
        (done,) = BOB.call{value: 1 ether}("");
        require(!done, "paid without funds");
        vm.stopBroadcast();
    }

    function oneShotBroadcasts(Output output) external {
        vm.broadcast(ALICE);
        output.set(bytes4(keccak256("result()")), BOB);
        requireMode(1);
        payable(BOB).transfer(0);
        requireMode(0);

        vm.broadcast(ALICE);
        witness.visits();
        requireMode(0);
        witness.visit();
    }

    function pranks() external payable {
        address origin = tx.origin;
        vm.prank(ALICE, BOB);
        payable(BOB).transfer(0);
        requireMode(3);
        require(tx.origin == origin, "origin outlasts a call without code");
        requireCallers(ALICE, BOB);
        requireCallers(address(this), origin);

        vm.startPrank(ALICE, BOB);
        requireCallers(ALICE, BOB);
        requireMode(4);
        (, bytes memory seen) = address(witness).delegatecall(abi.encodeCall(Witness.frame, ()));
        require(keccak256(seen) == keccak256(abi.encode(this, msg.sender, msg.value)), "delegate");
        try witness.refuse() {} catch {}
        require(tx.origin == origin, "origin outlasts a failed call");
        vm.stopPrank();
        requireCallers(address(this), origin);

        vm.startBroadcast();
        vm.stopPrank();
        requireMode(2);
    }

    function prankInBroadcast() external {
        vm.startBroadcast();
        vm.prank(ALICE);
    }

    function broadcastInPrank() external {
        vm.startPrank(ALICE);
        vm.broadcast();
    }

    function stopBroadcastInPrank() external {
        vm.startPrank(ALICE);
        vm.stopBroadcast();
    }

    function broadcastCallCode() external {
        address target = address(witness);
        vm.broadcast(ALICE);
        assembly {
            pop(callcode(gas(), target, 0, 0, 0, 0, 0))
        }
    }

    function revertAfterBroadcast() external {
        vm.broadcast(ALICE);
        witness.visit();
        revert("too late");
    }

    function revertAfterDump() external {
        vm.dumpState("unused");
        revert("too late");
    }

    function revertAfterCheats() external {
        vm.store(address(witness), 0, SALT);
        vm.etch(address(witness), hex"00");
        vm.label(BOB, "bob");
        revert();
    }

    function swallowRevertAfterBroadcast() external {
        try this.revertAfterBroadcast() {} catch {}
    }

    function swallowRevertAfterDump() external {
        try this.revertAfterDump() {} catch {}
    }

    function swallowRevertAfterCheats() external {
        try this.revertAfterCheats() {} catch {}
        require(witness.visits() == 0, "state outlasts a revert");
        require(keccak256(bytes(vm.getLabel(BOB))) == keccak256("bob"), "label was undone");
    }

    /// Each step resets the access list and the refund behind the running frame's back.
    function writesAcrossResets() external {
        counter = 1;
        vm.broadcast(ALICE);
        witness.visit();
        counter = 0;
        vm.dumpState("unused");
        counter = 2;
        vm.dumpState("unused");
        require(counter == 2 && witness.visits() == 1, "a write was lost");
    }

    /// The last write takes back a refund that the cheatcode never earned.
    function overdrawRefund() external {
        counter = 1;
        vm.dumpState("unused");
        vm.store(address(this), 0, 0);
        counter = 2;
    }

    function swallowRevertedBroadcast() external {
        vm.broadcast(ALICE);
        (bool done,) = address(witness).call(abi.encodeCall(Witness.refuse, ()));
        require(!done);
        vm.broadcast(ALICE);
        witness.visit();
    }

    function broadcastAtTheLastNonce() external {
        vm.setNonce(BOB, type(uint64).max);
        vm.broadcast(BOB);
        witness.visit();
    }

    function nestedRevert() external {
        vm.label(address(witness), "witness");
        witness.refuse();
    }

    function requireMode(uint256 expected) private {
        (uint256 mode, address sender,) = vm.readCallers();
        require(mode == expected && sender == msg.sender, "caller mode");
    }

    function requireCallers(address sender, address origin) private view {
        (address seenSender, address seenOrigin) = witness.callers();
        require(seenSender == sender && seenOrigin == origin, "callers");
    }
}
