#pragma once

#include <cstdint>
#include <string>

namespace cv::evm {

/// The first byte of an instruction. Of the numbered families only the ends have names here.
enum OpCode : uint8_t {
  // clang-format off
  STOP = 0x00, ADD, MUL, SUB, DIV, SDIV, MOD, SMOD, ADDMOD, MULMOD, EXP, SIGNEXTEND,
  LT = 0x10, GT, SLT, SGT, EQ, ISZERO, AND, OR, XOR, NOT, BYTE, SHL, SHR, SAR,
  KECCAK256 = 0x20,
  ADDRESS = 0x30, BALANCE, ORIGIN, CALLER, CALLVALUE, CALLDATALOAD, CALLDATASIZE, CALLDATACOPY,
  CODESIZE, CODECOPY, GASPRICE, EXTCODESIZE, EXTCODECOPY, RETURNDATASIZE, RETURNDATACOPY,
  EXTCODEHASH,
  BLOCKHASH = 0x40, COINBASE, TIMESTAMP, NUMBER, DIFFICULTY, GASLIMIT, CHAINID, SELFBALANCE,
  BASEFEE, BLOBHASH, BLOBBASEFEE,
  POP = 0x50, MLOAD, MSTORE, MSTORE8, SLOAD, SSTORE, JUMP, JUMPI, PC, MSIZE, GAS, JUMPDEST, TLOAD,
  TSTORE, MCOPY,
  PUSH0 = 0x5f, PUSH1, PUSH2, PUSH32 = 0x7f,
  DUP1 = 0x80, DUP16 = 0x8f,
  SWAP1 = 0x90, SWAP16 = 0x9f,
  LOG0 = 0xa0, LOG4 = 0xa4,
  CREATE = 0xf0, CALL, CALLCODE, RETURN, DELEGATECALL, CREATE2,
  STATICCALL = 0xfa, REVERT = 0xfd, INVALID, SELFDESTRUCT,
  // clang-format on
};

constexpr bool IsPush(uint8_t op) { return op >= PUSH0 && op <= PUSH32; }

/// The bytes of data that follow the opcode in the code.
constexpr size_t ImmediateSize(uint8_t op) { return IsPush(op) ? op - PUSH0 : 0; }

/// The name, which is the same in every fork, or such as "opcode 0xc not defined".
std::string OpCodeName(uint8_t op);

}  // namespace cv::evm
