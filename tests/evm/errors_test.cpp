/*
 * Checks which error ends a call or a creation, and the numeric code that it is reported under.
 * Short assembled programs run on a Machine, and the status that comes back goes through
 * ExpectError, which converts it with VMErrorFromErr and compares text and code. Around that, the
 * tests pin down what a failure leaves behind: gas, the contract's address and the sender's nonce.
 */
#include "machine.h"

namespace cv::evm {
namespace {

// The ASSERT returns from this helper alone, before `error()` is read from a status that may hold
// none; the calling test goes on.
void ExpectError(const Status& status, std::string_view text, int64_t code) {
  ASSERT_THAT(status, FailsWith(text));
  const Error reported = VMErrorFromErr(status.error());
  EXPECT_EQ(reported.String(), text);
  EXPECT_EQ(reported.As<VMError>()->ErrorCode, code);
}

TEST(Errors, OfInstructionsTakeAllGas) {
  // The gas limits are one short: 1 1 ADD costs 9, the SSTORE is left with exactly the 2300 that
  // the sentry refuses, and the STATICCALL has 2599 of the 2600 for a cold account. The first JUMP
  // lands on 0x5b inside push data; the second would hit the JUMPDEST at 0 if its target were cut
  // to 64 bits.
  const struct {
    std::string_view Code;
    std::string_view Text;
    int64_t Number;
    uint64_t Gas = kPlentyOfGas;
  } cases[] = {
      {"1 1 ADD", "out of gas", 1, 8},
      {"0x1FFFFFFFC0 MLOAD", "out of gas", 1},
      {"0x1FFFFFFFC1 MLOAD", "out of gas: gas uint64 overflow", 1},
      {"0xFFFFFFFFFFFFFFE0 MLOAD", "gas uint64 overflow", 11},
      {"0x10000000000000000 0 LOG0", "gas uint64 overflow", 11},
      {"49153 0 0 CREATE", "out of gas: max initcode size exceeded: size 49153", 1},
      {"1 1 SSTORE", "out of gas: not enough gas for reentrancy sentry", 1, 2306},
      {"0 0 0 0 0xcc 0 STATICCALL", "out of gas: out of gas", 1, 2617},
      {"0x5b 1 JUMP", "invalid jump destination", 8},
      {"JUMPDEST 0x10000000000000000 JUMP", "invalid jump destination", 8},
      {"1 0 0 RETURNDATACOPY", "return data out of bounds", 10},
      {"0 1 0 RETURNDATACOPY", "return data out of bounds", 10},
      {"1 ADD", "stack underflow (1 <=> 2)", 14},
      {"JUMPDEST 0 0 JUMP", "stack limit reached 1024 (1023)", 15},
      {"INVALID", "invalid opcode: INVALID", 16},
      {"1 #0c", "invalid opcode: opcode 0xc not defined", 16},
      {"1 #b0", "invalid opcode: opcode 0xb0 not defined", 16},
  };
  for (const auto& [code, text, number, gas] : cases) {
    SCOPED_TRACE(code);
    const CallResult result = Machine().Run(code, gas);
    ExpectError(result.Status, text, number);
    EXPECT_EQ(result.GasLeft, 0);
  }
}

TEST(Errors, OfWritesInAStaticCall) {
  for (const std::string_view code : {"1 1 SSTORE", "1 1 TSTORE", "0 0 LOG0", "0 0 0 CREATE",
                                      "0 0 0 0 CREATE2", "0 SELFDESTRUCT", "0 0 0 0 1 0 0 CALL"}) {
    SCOPED_TRACE(code);
    Machine machine;
    machine.Install(kMain, code);
    ExpectError(machine.Evm.StaticCall(kSender, kMain, {}, kPlentyOfGas).Status, "write protection",
                9);
    // The same code passes in an ordinary call, so the failure above comes from the static context
    // and not from the program.
    EXPECT_OK(machine.Call().Status);
  }
}

TEST(Errors, OfCreations) {
  // With 208 gas, the init code uses 9 and leaves 199, one less than the 200 that storing a byte
  // of code costs. 24577 is one byte over the limit.
  const struct {
    std::string_view InitCode;
    std::string_view Text;
    int64_t Number;
    uint64_t Gas = kPlentyOfGas;
  } cases[] = {
      {"1 0 RETURN", "contract creation code storage out of gas", 2, 208},
      {"24577 0 RETURN", "max code size exceeded", 7},
      {"0xef 0 MSTORE8 1 0 RETURN", "invalid code: must not begin with 0xef", 12},
  };
  for (const auto& [init_code, text, number, gas] : cases) {
    Machine machine;
    const CreateResult result = machine.Evm.Create(kSender, Assemble(init_code), gas, 0);
    ExpectError(result.Status, text, number);
    EXPECT_EQ(result.GasLeft, 0);
    // The address is reported although the account there was undone.
    EXPECT_NE(result.ContractAddress, Address());
    EXPECT_FALSE(machine.State.Exist(result.ContractAddress));
  }
}

// Whoever reports a creation that gave too much code can say how much, as a tracer hears it too.
TEST(Errors, OfCodeOverTheSizeTellTheSize) {
  Machine machine;
  const CreateResult result =
      machine.Evm.Create(kSender, Assemble("24577 0 RETURN"), kPlentyOfGas, 0);
  ASSERT_FALSE(result.Status);
  // The conversion must keep the cause and its details, so both forms are asked.
  for (const Error& error : {result.Status.error(), VMErrorFromErr(result.Status.error())}) {
    EXPECT_TRUE(error.Is(ErrMaxCodeSizeExceeded));
    const auto* size = error.As<CodeSizeExceeded>();
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->Size, 24577);
  }
}

TEST(Errors, OfCreationsThatNeverBegin) {
  Machine machine;
  const auto expect_refusal = [&](const U256& value, std::string_view text, int64_t number,
                                  uint64_t gas_left, uint64_t nonce) {
    const CreateResult result = machine.Evm.Create2(kSender, {}, 100, value, 0);
    ExpectError(result.Status, text, number);
    EXPECT_EQ(result.ContractAddress, Address());
    EXPECT_EQ(result.GasLeft, gas_left);
    EXPECT_EQ(machine.State.GetNonce(kSender), nonce);
  };

  // The order matters. The balance is checked before the nonce moves, so it stays 0. The creation
  // that succeeds makes it 1 and occupies the address; the same salt and code then collide after
  // the nonce went to 2, and the gas is gone. At UINT64_MAX the nonce can't rise, and the gas
  // stays.
  expect_refusal(1, "insufficient balance for transfer", 4, 100, 0);
  ASSERT_OK(machine.Evm.Create2(kSender, {}, 100, 0, 0).Status);
  expect_refusal(0, "contract address collision", 5, 0, 2);
  machine.State.SetNonce(kSender, UINT64_MAX);
  expect_refusal(0, "nonce uint64 overflow", 13, 100, UINT64_MAX);
}

TEST(Errors, OfOtherKindsHaveTheUnknownCode) {
  // The code is INT64_MAX - 1. The same text inside an out of gas error, as for CREATE above, is
  // reported as 1.
  ExpectError(ErrMaxInitCodeSizeExceeded, "max initcode size exceeded", 9223372036854775806);
}

}  // namespace
}  // namespace cv::evm
