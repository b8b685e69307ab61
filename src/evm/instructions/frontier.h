/*
 * Describes the instruction set that the later forks start from, as a table indexed by opcode,
 * with helpers that those forks reuse. A row ties an opcode to the function that executes it and
 * to its stack use, memory and cost. The functions read their operands without checking that they
 * exist, so the pops in a row must cover the highest operand that its function or its memory size
 * reads.
 */
#pragma once

#include <utility>

#include "evm/instructions/accounts.h"
#include "evm/instructions/arithmetic.h"
#include "evm/instructions/control.h"
#include "evm/instructions/environment.h"
#include "evm/instructions/gas.h"
#include "evm/instructions/memory.h"
#include "evm/opcodes.h"

namespace cv::evm::forks {

using enum Reach;

// Each pair is the stack position of an offset and of its length: 3 and 4 for the input, 5 and 6
// for the output. Both areas count towards the memory size, since FinishCall writes to the second
// after the callee has ended.
inline constexpr MemorySizeFunc* kCallAreas = op::Both<op::Area<3, 4>, op::Area<5, 6>>;
// Without a value operand, everything after the address sits one place nearer the top.
inline constexpr MemorySizeFunc* kValuelessAreas = op::Both<op::Area<2, 3>, op::Area<4, 5>>;

/// Calls `define` with each of 0 to `N - 1` as its template argument.
template <size_t N>
constexpr void ForEachBelow(auto define) {
  // The index has to be a template argument, because functions such as Push<N> need it at compile
  // time, which a loop variable could not give.
  [&]<size_t... I>(std::index_sequence<I...>) {
    (define.template operator()<I>(), ...);
  }(std::make_index_sequence<N>());
}

/// The first instruction set. A row is: execution, constant gas, pops, pushes, reach, memory size,
/// dynamic gas.
constexpr JumpTable Frontier() {
  JumpTable t{};
  t[STOP] = {op::Stop, 0, 0, 0, kOuter};
  t[ADD] = {op::Add, 3, 2, 1, kLocal};
  t[MUL] = {op::Mul, 5, 2, 1, kLocal};
  t[SUB] = {op::Sub, 3, 2, 1, kLocal};
  t[DIV] = {op::Div, 5, 2, 1, kLocal};
  t[SDIV] = {op::Sdiv, 5, 2, 1, kLocal};
  t[MOD] = {op::Mod, 5, 2, 1, kLocal};
  t[SMOD] = {op::Smod, 5, 2, 1, kLocal};
  t[ADDMOD] = {op::Addmod, 8, 3, 1, kLocal};
  t[MULMOD] = {op::Mulmod, 8, 3, 1, kLocal};
  // The constant is 0, so the gas function sets the whole price, and SpuriousDragon() need only
  // swap that function. The nullptr stands for no memory use; rows that need neither of the last
  // two fields leave them out.
  t[EXP] = {op::Exp, 0, 2, 1, kLocal, nullptr, gas::Exp<10>};
  t[SIGNEXTEND] = {op::SignExtend, 5, 2, 1, kLocal};

  t[LT] = {op::Lt, 3, 2, 1, kLocal};
  t[GT] = {op::Gt, 3, 2, 1, kLocal};
  t[SLT] = {op::Slt, 3, 2, 1, kLocal};
  t[SGT] = {op::Sgt, 3, 2, 1, kLocal};
  t[EQ] = {op::Eq, 3, 2, 1, kLocal};
  t[ISZERO] = {op::IsZero, 3, 1, 1, kLocal};
  t[AND] = {op::And, 3, 2, 1, kLocal};
  t[OR] = {op::Or, 3, 2, 1, kLocal};
  t[XOR] = {op::Xor, 3, 2, 1, kLocal};
  t[NOT] = {op::Not, 3, 1, 1, kLocal};
  t[BYTE] = {op::Byte, 3, 2, 1, kLocal};

  t[KECCAK256] = {op::Keccak256, 30, 2, 1, kLocal, op::Area<0, 1>, gas::Keccak256};

  t[ADDRESS] = {op::Address, 2, 0, 1, kLocal};
  t[BALANCE] = {op::Balance, 20, 1, 1, kOuter};
  t[ORIGIN] = {op::Origin, 2, 0, 1, kLocal};
  t[CALLER] = {op::Caller, 2, 0, 1, kLocal};
  t[CALLVALUE] = {op::CallValue, 2, 0, 1, kLocal};
  t[CALLDATALOAD] = {op::CallDataLoad, 3, 1, 1, kLocal};
  t[CALLDATASIZE] = {op::CallDataSize, 2, 0, 1, kLocal};
  t[CALLDATACOPY] = {op::CallDataCopy, 3, 3, 0, kLocal, op::Area<0, 2>, gas::Copy};
  t[CODESIZE] = {op::CodeSize, 2, 0, 1, kLocal};
  t[CODECOPY] = {op::CodeCopy, 3, 3, 0, kLocal, op::Area<0, 2>, gas::Copy};
  t[GASPRICE] = {op::GasPrice, 2, 0, 1, kLocal};
  t[EXTCODESIZE] = {op::ExtCodeSize, 20, 1, 1, kOuter};
  t[EXTCODECOPY] = {op::ExtCodeCopy, 20, 4, 0, kOuter, op::Area<1, 3>, gas::ExtCodeCopy};

  t[BLOCKHASH] = {op::BlockHash, 20, 1, 1, kOuter};
  t[COINBASE] = {op::Coinbase, 2, 0, 1, kLocal};
  t[TIMESTAMP] = {op::Timestamp, 2, 0, 1, kLocal};
  t[NUMBER] = {op::Number, 2, 0, 1, kLocal};
  t[DIFFICULTY] = {op::Difficulty, 2, 0, 1, kOuter};
  t[GASLIMIT] = {op::GasLimit, 2, 0, 1, kLocal};

  t[POP] = {op::Nothing, 2, 1, 0, kLocal};
  t[MLOAD] = {op::Mload, 3, 1, 1, kLocal, op::FixedArea<32>};
  t[MSTORE] = {op::Mstore, 3, 2, 0, kLocal, op::FixedArea<32>};
  // One byte, not 32: at offset 31 this needs 32 bytes of memory, where MSTORE would need 63.
  t[MSTORE8] = {op::Mstore8, 3, 2, 0, kLocal, op::FixedArea<1>};
  t[SLOAD] = {op::Sload, 50, 1, 1, kOuter};
  t[SSTORE] = {op::Sstore, 0, 2, 0, kWrites, nullptr, gas::Sstore};
  t[JUMP] = {op::Jump, 8, 1, 0, kLocal};
  t[JUMPI] = {op::Jumpi, 10, 2, 0, kLocal};
  t[PC] = {op::Pc, 2, 0, 1, kLocal};
  t[MSIZE] = {op::Msize, 2, 0, 1, kLocal};
  t[GAS] = {op::Gas, 2, 0, 1, kOuter};
  t[JUMPDEST] = {op::Nothing, 1, 0, 0, kLocal};

  ForEachBelow<32>([&]<size_t I>() { t[PUSH1 + I] = {op::Push<I + 1>, 3, 0, 1, kLocal}; });
  // The pops state how deep the instruction reaches, not what it removes. DUP3 has I = 2: it reads
  // x[2], so it needs 3 words and leaves 4. SWAP1 has I = 0: it needs 2 words and leaves 2.
  ForEachBelow<16>([&]<size_t I>() { t[DUP1 + I] = {op::Dup<I + 1>, 3, I + 1, I + 2, kLocal}; });
  ForEachBelow<16>([&]<size_t I>() { t[SWAP1 + I] = {op::Swap<I + 1>, 3, I + 2, I + 2, kLocal}; });
  ForEachBelow<5>([&]<size_t I>() {
    // LOG2 pops 4 words: the offset, the length and two topics.
    t[LOG0 + I] = {op::Log<I>, 0, I + 2, 0, kWrites, op::Area<0, 1>, gas::Log<I>};
  });

  t[CREATE] = {op::Create, 32000, 3, 1, kWrites, op::Area<1, 2>};
  // CALL is not marked kWrites although it can move value; op::Call itself refuses that in a
  // read-only frame.
  t[CALL] = {op::Call, 40, 7, 1, kOuter, kCallAreas, gas::Call};
  t[CALLCODE] = {op::CallCode, 40, 7, 1, kOuter, kCallAreas, gas::CallCode};
  t[RETURN] = {op::Return, 0, 2, 0, kOuter, op::Area<0, 1>};
  t[SELFDESTRUCT] = {op::Selfdestruct, 0, 1, 0, kWrites, nullptr, gas::Selfdestruct};
  return t;
}

}  // namespace cv::evm::forks
