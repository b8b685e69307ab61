/*
 * Runs one piece of bytecode with full tracing, then twice with sparse tracing, and compares a
 * text of how each run ended. This works because sparse tracing still reports the frame's last
 * instruction, where position, gas, stack and memory are read. Two tests vary code and gas, and
 * two sit at limits: 1,024 stack words and 256 KiB of code.
 */
#include <random>

#include "base/hex.h"
#include "base/keccak.h"
#include "machine.h"

// The fast path must leave a frame exactly as single steps do.
namespace cv::evm {
namespace {

/// How the code ends, with the position, gas, stack and memory before its last instruction.
std::string Ending(Machine& machine, uint64_t gas, bool fast) {
  std::string last;
  const Hooks hooks = {.OnOpcode = [&](uint64_t pc, uint8_t, uint64_t left, uint64_t,
                                       const OpContext& scope, ByteView, int, const Status&) {
    const std::span<const U256> stack = scope.StackData();
    last = fmt::format("@{} gas {} stack {} [{}] memory {}", pc, left, stack.size(),
                       fmt::join(stack.last(std::min<size_t>(stack.size(), 4)), " "),
                       Keccak256(scope.MemoryData()));
  }};
  machine.Evm.Config = {.Tracer = &hooks, .SparseTracing = fast};

  const Status status = machine.Call(gas).Status;
  return fmt::format("{}: {}", last, status ? "ok" : status.error().String());
}

void ExpectSameEnding(Machine& machine, ByteView code, uint64_t gas) {
  machine.State.SetCode(kMain, code);
  const std::string expected = Ending(machine, gas, false);

  // The second run finds the code planned already.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(Ending(machine, gas, true), expected)
        << Bytes2Hex(code.first(std::min<size_t>(code.size(), 200))) << " with gas " << gas;
  }
}

/// Blocks of 16 bytes that mostly start with a JUMPDEST, so that many jumps are valid.
Bytes RandomCode(std::mt19937& random) {
  constexpr size_t kBlock = 16;
  constexpr size_t kBlocks = 6;
  static const Bytes common = Assemble(
      "ADD MUL SUB DIV SDIV MOD SMOD ADDMOD MULMOD EXP SIGNEXTEND LT GT SLT SGT EQ ISZERO AND OR "
      "XOR NOT BYTE SHL SHR SAR KECCAK256 CALLDATALOAD CODECOPY POP MLOAD MSTORE MSTORE8 PC MSIZE "
      "GAS JUMPDEST MCOPY PUSH0 DUP1 DUP2 DUP3 DUP8 SWAP1 SWAP2 SWAP7 JUMP JUMPI #b0 #b1");
  const auto below = [&](size_t bound) { return static_cast<uint8_t>(random() % bound); };
  const auto piece = [&]() -> Bytes {
    // Targets run from 0 to 96 in steps of 16. Those from 16 to 80 mostly hit a JUMPDEST, while 0
    // and 96, just past the end, make the jump fail.
    const uint8_t target = below(kBlocks + 1) * kBlock;
    const uint8_t jump = below(4) == 0 ? JUMP : JUMPI;
    switch (below(12)) {
      case 0:
        return {PUSH2, 0, target, jump};
      case 1:
        return {PUSH1, target, jump};
      case 2:
        return {ISZERO, PUSH2, 0, target, JUMPI};
      case 3:
      case 4:
      case 5:
      case 6:
        return {PUSH1, below(256)};
      default:
        return {common[below(common.size())]};
    }
  };

  // These 16 bytes fill the first block and leave ten words on the stack, enough for DUP8 and
  // SWAP7.
  Bytes code = Assemble("1 NOT 2 3 DUP3 4 5 DUP3 DUP1 DUP7 DUP1");
  while (code.size() < kBlocks * kBlock) {
    const size_t end = code.size() + kBlock;
    code.push_back(JUMPDEST);
    while (code.size() < end) {
      Append(code, piece());
    }
    // Cuts a piece that overshoots its block. A push that loses its data here swallows the next
    // JUMPDEST, which is then no valid target.
    code.resize(end);
  }
  return code;
}

TEST(FastPath, MatchesSingleStepsOnRandomCode) {
  std::mt19937 random(1);
  for (const Fork fork : {Fork::kByzantium, Fork::kCancun}) {
    Machine machine(fork);
    for (int i = 0; i < 1500; ++i) {
      ASSERT_NO_FATAL_FAILURE(ExpectSameEnding(machine, RandomCode(random), random() % 600));
    }
  }
}

TEST(FastPath, MatchesSingleStepsAtEveryAmountOfGas) {
  Machine machine;
  const Bytes code = Assemble(
      "3 JUMPDEST DUP1 DUP1 5 SHL MSTORE 33 DUP2 KECCAK256 3 EXP POP 1 SWAP1 SUB "
      "DUP1 PUSH2 #0002 JUMPI PUSH2 #ab");
  // EXP with a 32-byte exponent costs 10 + 32 * 50 = 1,610 gas in each of the three rounds, so the
  // code needs a little over 5,100 and the last amounts let it finish.
  for (uint64_t gas = 0; gas < 5300; gas += gas < 200 ? 1 : 17) {
    ExpectSameEnding(machine, code, gas);
  }
}

TEST(FastPath, MatchesSingleStepsAtTheLimitOfTheStack) {
  Machine machine;
  for (const size_t pushes : {1022, 1023, 1024, 1025, 3000}) {
    // The jumps go back to position 0 and push again, so even 1,022 pushes end in an overflow, in
    // the second round.
    for (const std::string_view rest : {"PUSH2 #0000 JUMP", "1 ADD", "ISZERO PUSH2 #0000 JUMPI"}) {
      ExpectSameEnding(machine, Concat(Bytes{JUMPDEST}, Bytes(pushes, PUSH0), Assemble(rest)),
                       kPlentyOfGas);
    }
  }
}

TEST(FastPath, MatchesSingleStepsWhereHugeCodeIsNoLongerPlanned) {
  constexpr size_t kPlanned = 256 << 10;
  Machine machine;
  // The six bytes at the target first straddle the limit and then lie beyond it. They jump back to
  // 0, so the code loops at 27 gas a round until the 100 are gone.
  for (size_t target = kPlanned - 2; target < kPlanned + 35; ++target) {
    Bytes code = Assemble(fmt::format("JUMPDEST {} JUMP", target));
    code.resize(target);
    ExpectSameEnding(machine, Concat(code, Assemble("JUMPDEST 7 0 JUMP")), 100);
  }
}

}  // namespace
}  // namespace cv::evm
