/*
 * Pins down which events the tracing hooks report, in which order and with which numbers. A test
 * switches on the groups of hooks it needs, runs a short program, and compares the lines that the
 * hooks appended to a shared list. The gas figures are exact, so a change in pricing shows up here
 * as well as a change in the order of events.
 */
#include <map>

#include "base/hex.h"
#include "crypto/contract_address.h"
#include "evm/scope_context.h"
#include "machine.h"

namespace cv::evm {
namespace {

using testing::ElementsAre;

// The last byte is enough to tell the test accounts apart: aa sends, bb runs the code and cc is
// the other contract.
std::string Short(const Address& address) { return Bytes2Hex(ByteView(address).last(1)); }

// The error must hold a VMError, since the result of the cast is dereferenced unchecked.
std::string Describe(const Status& status) {
  return status ? "ok"
                : fmt::format("{} #{}", status.error(),
                              static_cast<int64_t>(status.error().As<VMError>()->ErrorCode));
}

/// Writes down a line for each event of the hooks that a test switches on.
class Tracing : public testing::Test {
 protected:
  void HearFrames() {
    hooks_.OnEnter = [this](int depth, uint8_t kind, const Address& from, const Address& to,
                            ByteView input, uint64_t gas, const std::optional<U256>& value) {
      events_.push_back(fmt::format("enter {} {} {}>{} [{}] gas {} value {}", depth,
                                    OpCodeName(kind), Short(from), Short(to), Bytes2Hex(input), gas,
                                    value ? value->String() : "none"));
    };
    hooks_.OnExit = [this](int depth, ByteView output, uint64_t used, const Status& status,
                           bool reverted) {
      events_.push_back(fmt::format("exit {} [{}] used {} {}{}", depth, Bytes2Hex(output), used,
                                    Describe(status), reverted ? " undone" : ""));
    };
  }

  void HearInstructions() {
    hooks_.OnOpcode = [this](uint64_t pc, uint8_t op, uint64_t gas, uint64_t cost, const OpContext&,
                             ByteView, int depth, const Status& status) {
      events_.push_back(fmt::format("op {} @{} {} gas {} cost {} {}", depth, pc, OpCodeName(op),
                                    gas, cost, Describe(status)));
    };
    hooks_.OnFault = [this](uint64_t pc, uint8_t op, uint64_t, uint64_t, const OpContext&,
                            int depth, const Error& error) {
      events_.push_back(
          fmt::format("fault {} @{} {} {}", depth, pc, OpCodeName(op), Describe(error)));
    };
  }

  /// Leaves out what single instructions cost unless asked for it.
  void HearGas(bool of_instructions) {
    // A reason missing from the map makes `at` throw, so an unexpected kind of gas change fails
    // the test instead of passing unnoticed.
    hooks_.OnGasChange = [=, this](uint64_t before, uint64_t after, GasChangeReason reason) {
      static const std::map<GasChangeReason, std::string_view> names = {
          {GasChangeCallInitialBalance, "initial"},
          {GasChangeCallLeftOverReturned, "returned"},
          {GasChangeCallLeftOverRefunded, "refunded"},
          {GasChangeCallContractCreation, "creation"},
          {GasChangeCallCodeStorage, "code"},
          {GasChangeCallOpCode, "opcode"},
          {GasChangeCallPrecompiledContract, "precompile"},
          {GasChangeCallStorageColdAccess, "cold"},
          {GasChangeCallFailedExecution, "failed"},
      };
      if (of_instructions || reason != GasChangeCallOpCode) {
        events_.push_back(fmt::format("gas {}>{} {}", before, after, names.at(reason)));
      }
    };
  }

  // The status is dropped because the exit line already tells it. Taking the events out leaves the
  // list empty for a further run.
  std::vector<std::string> Trace(std::string_view code, uint64_t gas) {
    std::ignore = machine_.Run(code, gas);
    return std::exchange(events_, {});
  }

  Hooks hooks_;
  std::vector<std::string> events_;
  // The machine keeps a pointer to the hooks, so they are declared first and outlive it, and a
  // test can still set them after the machine is built.
  Machine machine_{Fork::kCancun, {.Tracer = &hooks_}};
};

// The charge for an instruction is reported before the instruction, which nevertheless shows the
// gas from before the charge. REVERT costs 3 here for the first word of memory, and the 91 gas
// left go back to the caller, hence 9 used.
TEST_F(Tracing, ReportsARevertAsAnInstructionAndThenAFault) {
  HearFrames();
  HearInstructions();
  HearGas(true);

  EXPECT_THAT(
      Trace("1 0 REVERT", 100),
      ElementsAre("enter 0 CALL aa>bb [] gas 100 value 0", "gas 0>100 initial", "gas 100>97 opcode",
                  "op 1 @0 PUSH1 gas 100 cost 3 ok", "gas 97>94 opcode",
                  "op 1 @2 PUSH1 gas 97 cost 3 ok", "gas 94>91 opcode",
                  "op 1 @4 REVERT gas 94 cost 3 ok", "fault 1 @4 REVERT execution reverted #6",
                  "gas 91>0 returned", "exit 0 [00] used 9 execution reverted #6 undone"));
}

// The failed check arrives as the status of the instruction itself, so no fault follows and its
// cost of 2 is not taken. The frame then loses its whole 100 gas.
TEST_F(Tracing, ReportsAnInstructionThatCannotStartOnlyOnce) {
  HearFrames();
  HearInstructions();
  HearGas(true);

  EXPECT_THAT(
      Trace("POP", 100),
      ElementsAre("enter 0 CALL aa>bb [] gas 100 value 0", "gas 0>100 initial",
                  "op 1 @0 POP gas 100 cost 2 stack underflow (0 <=> 1) #14", "gas 100>0 failed",
                  "exit 0 [] used 100 stack underflow (0 <=> 1) #14 undone"));
}

// Six pushes and the warm price of 100 bring 3,000 down to 2,882, and the cold surcharge of 2,500
// to 382. Memory takes 3 and the callee 50, leaving 329. The precompile uses 15 + 3 = 18 of its
// 50, so 32 come back and make 361.
TEST_F(Tracing, FollowsTheGasOfACall) {
  HearFrames();
  HearGas(false);

  EXPECT_THAT(Trace("0 0 1 0 4 50 STATICCALL", 3000),
              ElementsAre("enter 0 CALL aa>bb [] gas 3000 value 0", "gas 0>3000 initial",
                          "gas 2882>382 cold", "enter 1 STATICCALL bb>04 [00] gas 50 value none",
                          "gas 0>50 initial", "gas 50>32 precompile", "gas 32>0 returned",
                          "exit 1 [00] used 18 ok", "gas 329>361 refunded", "gas 361>0 returned",
                          "exit 0 [] used 2639 ok"));
}

// The five bytes of init code sit at the right end of the stored word, hence offset 27. CREATE
// keeps a 64th of the 64,000 gas and passes on 63,000. Running the init code takes 9 and storing
// its one byte 200, so 62,791 return to the 1,000 held back.
TEST_F(Tracing, FollowsTheGasOfACreation) {
  HearFrames();
  HearGas(false);
  const std::string created = Short(crypto::CreateAddress(kMain, 0));

  // The init code returns one byte. 64,000 gas are left once CREATE itself is paid for.
  EXPECT_THAT(Trace("0x60016000f3 0 MSTORE 5 27 0 CREATE", 96'023),
              ElementsAre("enter 0 CALL aa>bb [] gas 96023 value 0", "gas 0>96023 initial",
                          "gas 64000>1000 creation",
                          "enter 1 CREATE bb>" + created + " [60016000f3] gas 63000 value 0",
                          "gas 0>63000 initial", "gas 62991>62791 code", "gas 62791>0 returned",
                          "exit 1 [00] used 209 ok", "gas 1000>63791 refunded",
                          "gas 63791>0 returned", "exit 0 [] used 32232 ok"));
}

// The balance of 7 cannot cover the value of 8, so the call is refused with its stipend of 2,300
// unspent, yet it still shows as a frame. The later transfer of 7 creates the account cc, which
// adds 25,000 to the 5,000 of SELFDESTRUCT.
TEST_F(Tracing, ReportsRefusedCallsAndSelfDestructionAsFrames) {
  HearFrames();
  machine_.State.SetBalance(kMain, 7, BalanceChangeUnspecified);

  EXPECT_THAT(Trace("0 0 0 0 8 0xcc 0 CALLCODE 0xcc SELFDESTRUCT", 50'000),
              ElementsAre("enter 0 CALL aa>bb [] gas 50000 value 0",
                          "enter 1 CALLCODE bb>cc [] gas 2300 value 8",
                          "exit 1 [] used 0 insufficient balance for transfer #4 undone",
                          "enter 1 SELFDESTRUCT bb>cc [] gas 0 value 7", "exit 1 [] used 0 ok",
                          "exit 0 [] used 39324 ok"));
}

// Running the init code takes 9 of the 208 gas and leaves 199, one short of the 200 that a byte of
// code costs. The frame still reports an error but is not undone, and keeps the gas it has left.
TEST_F(Tracing, FrontierKeepsACreationThatCannotPayForItsCode) {
  HearFrames();
  Machine frontier(Fork::kFrontier, {.Tracer = &hooks_});

  const CreateResult result = frontier.Evm.Create(kSender, Assemble("1 0 RETURN"), 208, 0);
  EXPECT_EQ(events_.back(), "exit 0 [00] used 9 contract creation code storage out of gas #2");
  EXPECT_TRUE(frontier.State.Exist(result.ContractAddress));
}

// The first instruction, the one that reads state and the last one are heard. The costs of those
// between still show in the gas: 1,000 - 9 = 991 at TLOAD, then 991 - 100 - 3 - 5 = 883 at JUMP.
TEST_F(Tracing, SparseTracingHearsOfTheEndsOfAFrameAndOfTheState) {
  HearInstructions();
  machine_.Evm.Config.SparseTracing = true;

  EXPECT_THAT(
      Trace("1 2 ADD TLOAD 3 MUL JUMP", 1000),
      ElementsAre("op 1 @0 PUSH1 gas 1000 cost 3 ok", "op 1 @5 TLOAD gas 991 cost 100 ok",
                  "op 1 @9 JUMP gas 883 cost 8 ok", "fault 1 @9 JUMP invalid jump destination #8"));
}

// A delegated frame keeps caller aa and address bb while its code comes from cc. Storing at 40
// needs 64 bytes, but the hook still sees 0 and the new size appears at the next MSTORE8. The
// stack is printed from the bottom up.
TEST_F(Tracing, ShowsTheFrameBeforeTheInstructionGrowsItsMemory) {
  hooks_.OnOpcode = [&](uint64_t, uint8_t op, uint64_t, uint64_t, const OpContext& scope,
                        ByteView return_data, int, const Status&) {
    if (op == MSTORE8) {
      events_.push_back(fmt::format(
          "{}>{} code {} stack {} memory {} returned {}", Short(scope.Caller()),
          Short(scope.Address()), Short(ScopeContext::Of(scope).Contract.CodeAddr),
          fmt::join(scope.StackData(), ","), scope.MemoryData().size(), Bytes2Hex(return_data)));
    }
  };
  machine_.Install(kOther, "9 0 MSTORE8 1 0 RETURN");

  EXPECT_THAT(Trace("0 0 0 0 0xcc GAS DELEGATECALL 40 MSTORE8 2 3 MSTORE8", 10'000),
              ElementsAre("aa>bb code cc stack 9,0 memory 0 returned ",
                          "aa>bb code bb stack 1,40 memory 0 returned 09",
                          "aa>bb code bb stack 2,3 memory 64 returned 09"));
}

// The machine still calls from aa. Both the code and the enter event must see the replacement.
TEST_F(Tracing, HearsOfTheOverriddenCaller) {
  HearFrames();
  machine_.Evm.Config.CallerOverride = [](const Address&) { return AddressOf(0xee); };

  EXPECT_EQ(machine_.Evaluate("CALLER", 100), 0xee);
  EXPECT_EQ(events_.front(), "enter 0 CALL ee>bb [] gas 100 value 0");
}

}  // namespace
}  // namespace cv::evm
