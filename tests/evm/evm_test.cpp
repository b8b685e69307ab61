/*
 * Runs short programs on a Machine to check the EVM at its limits and under settings that change
 * its rules. Several tests put a Cheat at `kOther`, through the hook that overrides precompiles,
 * so that native code acts on the machine while a frame is running; the frame reaches it with
 * kCallOther and goes on with the call's result on its stack. The tests then look at that result,
 * at the state, or at a later call that shows the EVM still usable.
 */
#include <thread>

#include "base/defer.h"
#include "base/keccak.h"
#include "crypto/contract_address.h"
#include "evm/limits.h"
#include "evm/world/witness.h"
#include "machine.h"
#include "support/log_capture.h"

// What the consensus tests cannot reach: the settings and the liberties that a script host takes.
namespace cv::evm {
namespace {

// Passes no input, value or output space, and leaves 1 or 0 on the stack. The spaces at both ends
// let it be joined to other words.
constexpr std::string_view kCallOther = " 0 0 0 0 0 0xcc GAS CALL ";

/// Answers at `kOther` by doing something, as a cheatcode does.
class Cheat final : public PrecompiledContract {
 public:
  // The override holds `this`, so a Cheat has to stay in place and outlive the calls made on its
  // machine. Other addresses get their own precompile back.
  Cheat(Machine& machine, std::function<void()> act) : act_(std::move(act)) {
    machine.Evm.Config.PrecompileOverrides =
        [this](const chain::Rules&, const PrecompiledContract* own, const Address& address) {
          return address == kOther ? this : own;
        };
  }

  uint64_t RequiredGas(ByteView) const override { return 0; }

  Outcome Run(ByteView) const override {
    act_();
    return {};
  }

 private:
  std::function<void()> act_;
};

TEST(EVM, Runs1025FramesOnADefaultThreadStack) {
  const std::string_view recursions[] = {
      "0 0 0 0 0 ADDRESS GAS CALL",
      "0 0 0 0 0 ADDRESS GAS CALLCODE",
      "0 0 0 0 ADDRESS GAS DELEGATECALL",
      "0 0 0 0 ADDRESS GAS STATICCALL",
      "CODESIZE 0 0 CODECOPY CODESIZE 0 0 CREATE",
      "CODESIZE 0 0 CODECOPY 0 CODESIZE 0 0 CREATE2",
  };
  for (const std::string_view code : recursions) {
    std::vector<std::string> failures;
    // Collects failed frames only. The outermost frame has depth 0, so depths 0 to 1024 make 1025
    // frames, and the one attempt at 1025 is refused; its caller gets a 0 and ends normally, as do
    // those above it.
    const Hooks hooks = {
        .OnExit = [&](int depth, ByteView, uint64_t used, const Status& status, bool) {
          if (!status) {
            failures.push_back(fmt::format("{} at {}, used {}", status.error(), depth, used));
          }
        }};
    Machine machine(Fork::kCancun, {.Tracer = &hooks});

    // A new thread has the default stack size, which the main thread's may exceed. Joining at once
    // makes `failures` complete before it is read.
    std::jthread([&] { EXPECT_OK(machine.Run(code, kScriptGas).Status); }).join();
    EXPECT_THAT(failures, testing::ElementsAre("max call depth exceeded at 1025, used 0")) << code;
  }
}

TEST(EVM, BoundsTheMemoryOfAWholeCallStack) {
  Machine machine;
  // Gas isn't what runs out here: 2^32 - 1 words cost about 2^55, far below kScriptGas. The bound
  // on memory refuses the expansion, under the same error.
  EXPECT_THAT(machine.Run("0x1FFFFFFFC0 MLOAD", kScriptGas).Status, FailsWith("out of gas"));

  // The callee would fit on its own, but not on top of its caller's first word.
  machine.Install(kOther, fmt::format("{} MLOAD", kMaxMemory - 32));
  EXPECT_EQ(machine.Evaluate(fmt::format("0 MLOAD {}", kCallOther), kScriptGas), 0);
}

TEST(EVM, FailsOnlyTheCallThatCannotAllocate) {
  Machine machine;
  // The exception must end as a failed call: the calling frame sees 0 and continues, and a direct
  // call reports out of gas.
  const Cheat greedy(machine, [] { throw std::bad_alloc(); });

  EXPECT_EQ(machine.Evaluate(std::string(kCallOther)), 0);
  EXPECT_THAT(machine.Evm.Call(kSender, kOther, {}, 100, 0).Status, FailsWith(ErrOutOfGas));
}

TEST(EVM, StartsEveryFrameWithClearMemory) {
  Machine machine;
  for (const int offset : {64, 100'000}) {
    ASSERT_OK(machine.Run(fmt::format("7 {} MSTORE", offset)).Status);
    // The run before left a 7 at this offset. OR gives 0 only if the new frame starts with no
    // memory and also reads the word as zero.
    EXPECT_EQ(machine.Evaluate(fmt::format("MSIZE {} MLOAD OR", offset)), 0);
  }
}

TEST(EVM, AFrameKeepsItsCodeWhenTheAccountGetsOther) {
  Machine machine;
  // Replaces the code of the account whose frame is running. That frame still gets to its ADD, 1 +
  // 41 = 42, while the next call runs INVALID.
  const Cheat etch(machine, [&] { machine.Install(kMain, "INVALID"); });

  EXPECT_EQ(machine.Evaluate(fmt::format("{} 41 ADD", kCallOther)), 42);
  EXPECT_THAT(machine.Call().Status, FailsWith("invalid opcode: INVALID"));
}

TEST(EVM, AFrameSeesANewContextAndStateAtOnce) {
  Machine machine;
  Machine successor;
  // The frame reads a slot before the swap, so that it has already used the old state. Afterwards
  // it must add the new time and origin, 40 + 2, and store the sum in the successor's state.
  const Cheat swap(machine, [&] {
    machine.Evm.Context.Time = 40;
    machine.Evm.Reset({.Origin = AddressOf(2)}, successor.State);
  });

  ASSERT_OK(
      machine.Run(fmt::format("0 SLOAD {} TIMESTAMP ORIGIN ADD 0 SSTORE", kCallOther)).Status);
  EXPECT_EQ(successor.Slot(kMain, 0), 42);
  EXPECT_EQ(machine.Slot(kMain, 0), 0);
}

TEST(EVM, AFailureThatCannotBeUndoneFailsTheWholeCall) {
  Machine machine;
  // Finalising in mid-call drops what a revert needs. The callee at 0xdd then reverts, which
  // normally would give its caller a mere 0, but here the error has to reach the outermost call.
  // Without a revert, the last line shows, finalising does no harm.
  const Cheat finalise(machine, [&] { machine.State.Finalise(true); });
  machine.Install(AddressOf(0xdd), fmt::format("1 0 SSTORE {} 0 0 REVERT", kCallOther));

  EXPECT_THAT(machine.Run("0 0 0 0 0 0xdd GAS CALL").Status,
              FailsWith(HasSubstr("cannot be reverted")));
  EXPECT_OK(machine.Run(kCallOther).Status);
}

TEST(EVM, ReportsARefundBelowZero) {
  // The slot is cleared behind the gas rules, so the SSTORE takes back a refund never granted.
  for (const Address& store : {kMain, AddressOf(0xdd)}) {
    Machine machine;
    machine.State.SetState(store, {}, U256ToHash(1));
    machine.Install(store, "2 0 SSTORE");
    machine.Install(kOther, "0 0 0 0 0 0xdd GAS CALL");
    // Makes 1 the slot's original value. With the slot then cleared directly, storing 2 looks like
    // undoing a rewarded clearing, and 4800 is taken from a refund of 0.
    machine.State.Finalise(true);
    machine.State.SetState(store, {}, {});

    // For 0xdd the call goes through `kOther`, to show that the failure isn't swallowed by a
    // calling frame.
    const Address& called = store == kMain ? kMain : kOther;
    EXPECT_THAT(machine.Evm.Call(kSender, called, {}, kPlentyOfGas, 0).Status,
                FailsWith(HasSubstr("Refund counter below zero (gas: 4800 > refund: 0)")))
        << store.Hex();
    EXPECT_EQ(machine.State.GetRefund(), 0);
    EXPECT_OK(machine.Evm.Call(kSender, kSender, {}, kPlentyOfGas, 0).Status);
  }
}

TEST(EVM, AnOverrideCanRemoveAPrecompile) {
  Machine machine;
  const Bytes input = {1, 2};
  EXPECT_EQ(machine.Evm.Call(kSender, AddressOf(4), input, 100, 0).Output, input);

  // Null leaves no precompile at the address, so the account's code runs there and returns one
  // byte of fresh memory in place of the echoed input.
  machine.Evm.Config.PrecompileOverrides = [](auto&&...) { return nullptr; };
  machine.Install(AddressOf(4), "1 0 RETURN");
  EXPECT_EQ(machine.Evm.Call(kSender, AddressOf(4), input, 100, 0).Output, Bytes{0});
}

TEST(EVM, TheOverriddenCallerPaysAndCreates) {
  const Address prank = AddressOf(0xee);
  Machine machine(Fork::kCancun, {.CallerOverride = [&](const Address&) { return prank; }});
  machine.State.SetBalance(prank, 5, BalanceChangeUnspecified);

  // The prank account pays 2 here and 3 for the creation, which uses up its 5. The creation also
  // takes its address from that account's nonce, and `kSender` is never touched.
  ASSERT_OK(machine.Evm.Call(kSender, kOther, {}, 0, 2).Status);
  EXPECT_EQ(machine.Evm.Create(kSender, {}, 0, 3).ContractAddress, crypto::CreateAddress(prank, 0));
  EXPECT_EQ(machine.State.GetBalance(prank), 0);
  EXPECT_FALSE(machine.State.Exist(kSender));

  machine.Install(kOther, "CALLER 0 SSTORE");
  ASSERT_OK(machine.Run("0 0 0 0 0xcc GAS DELEGATECALL").Status);
  // DELEGATECALL keeps the storage and the caller of the frame that makes it, so the overridden
  // caller ends up in `kMain`'s slot.
  EXPECT_EQ(machine.Slot(kMain, 0), 0xee);
}

TEST(EVM, CanLiftTheLimitsOnCodeSize) {
  Machine machine(Fork::kCancun, {.NoMaxCodeSize = true});
  const CreateResult created =
      machine.Evm.Create(kSender, Assemble("24577 0 RETURN"), kPlentyOfGas, 0);

  EXPECT_EQ(machine.State.GetCodeSize(created.ContractAddress), 24577);
  // The init code, one byte over the usual 49152, is all zeros and stops at once; a nonzero result
  // is the new contract's address.
  EXPECT_NE(machine.Evaluate("49153 0 0 CREATE"), 0);
}

TEST(EVM, ExtraEipsChangeOnlyTheirOwnEVM) {
  const test::LogCapture log;
  // The default logger is shared by the whole program. Declared after `log`, this puts the old one
  // back before the capture is destroyed.
  const Defer restore([root = log::Root()] { log::SetDefault(root); });
  log::SetDefault(log.Logger());

  Machine extended(Fork::kLondon, {.ExtraEips = {4844, 3855, 5656}});
  EXPECT_THAT(extended.Evm.Config.ExtraEips, testing::ElementsAre(3855, 5656));
  EXPECT_THAT(log.Text(),
              HasSubstr(R"(msg="EIP activation failed" eip=4844 error="undefined eip 4844")"));
  EXPECT_EQ(extended.Evaluate("7 32 MSTORE 32 32 PUSH0 MCOPY PUSH0 MLOAD"), 7);
  // A second EVM of the same fork must still lack PUSH0, or the extra EIPs have leaked into a
  // shared instruction table.
  EXPECT_THAT(Machine(Fork::kLondon).Run("1 PUSH0").Status, FailsWith("invalid opcode: PUSH0"));
}

TEST(EVM, AnExtraEipDoesNotPriceAnInstructionThatTheForkLacks) {
  // EIP-2929 reprices STATICCALL, which Frontier doesn't have; setting a price must not bring it
  // into being.
  EXPECT_THAT(Machine(Fork::kFrontier, {.ExtraEips = {2929}}).Run("STATICCALL").Status,
              FailsWith("invalid opcode: STATICCALL"));
}

TEST(EVM, CancellingEndsALoop) {
  for (const std::string_view loop : {"JUMPDEST 0 JUMP", "JUMPDEST 1 PUSH2 #0000 JUMPI"}) {
    Machine machine;
    // The cancel may come before the loop starts or while it runs. Declared after the machine, the
    // thread is joined before the machine goes away.
    const std::jthread canceller([&] { machine.Evm.Cancel(); });
    EXPECT_OK(machine.Run(loop, kScriptGas).Status);
  }
}

TEST(EVM, KnowsTheLast256BlockHashes) {
  Machine machine;
  machine.Evm.Context.BlockNumber = 300;
  machine.Evm.Context.GetHash = [](uint64_t number) { return U256ToHash(number + 1000); };

  // At block 300 the window runs from 300 - 256 = 44 to 299; the block itself and 43 give 0.
  for (const auto& [number, hash] : {std::pair{43, 0}, {44, 1044}, {299, 1299}, {300, 0}}) {
    EXPECT_EQ(machine.Evaluate(fmt::format("{} BLOCKHASH", number)), hash);
  }
}

TEST(EVM, RecordsPreimagesAndWitnessedCodeOnRequest) {
  Machine machine(Fork::kCancun, {.EnablePreimageRecording = true});
  const auto witness = std::make_shared<Witness>();
  machine.State.StartPrefetcher("test", witness);
  machine.Install(kOther, "STOP");

  // The code at 0xcc is one byte long, so KECCAK256 hashes one zero byte. The witness holds two
  // codes: the one that ran and the one that was measured.
  ASSERT_OK(machine.Run("0xcc EXTCODESIZE 0 KECCAK256").Status);
  EXPECT_EQ(machine.State.Preimages().at(Keccak256(Bytes{0})), Bytes{0});
  EXPECT_EQ(witness->Codes.size(), 2);
}

}  // namespace
}  // namespace cv::evm
