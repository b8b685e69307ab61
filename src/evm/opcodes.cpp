/*
 * Turns an opcode byte into its name. Numbered families are computed from their range, and the
 * other names come from a table of 256 entries that is filled at compile time.
 */
#include "evm/opcodes.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace cv::evm {
namespace {

constexpr auto kNames = [] {
  std::array<std::string_view, 256> names{};
  // Names land on consecutive bytes from the first, so their order must match the enum: the eighth
  // name from POP at 0x50 is JUMPI at 0x57. A run past the table's end would not compile.
  const auto from = [&](OpCode first, std::initializer_list<std::string_view> run) {
    std::copy(run.begin(), run.end(), names.begin() + first);
  };
  from(STOP, {"STOP", "ADD", "MUL", "SUB", "DIV", "SDIV", "MOD", "SMOD", "ADDMOD", "MULMOD", "EXP",
              "SIGNEXTEND"});
  from(LT, {"LT", "GT", "SLT", "SGT", "EQ", "ISZERO", "AND", "OR", "XOR", "NOT", "BYTE", "SHL",
            "SHR", "SAR"});
  from(KECCAK256, {"KECCAK256"});
  from(ADDRESS, {"ADDRESS", "BALANCE", "ORIGIN", "CALLER", "CALLVALUE", "CALLDATALOAD",
                 "CALLDATASIZE", "CALLDATACOPY", "CODESIZE", "CODECOPY", "GASPRICE", "EXTCODESIZE",
                 "EXTCODECOPY", "RETURNDATASIZE", "RETURNDATACOPY", "EXTCODEHASH"});
  from(BLOCKHASH, {"BLOCKHASH", "COINBASE", "TIMESTAMP", "NUMBER", "DIFFICULTY", "GASLIMIT",
                   "CHAINID", "SELFBALANCE", "BASEFEE", "BLOBHASH", "BLOBBASEFEE"});
  from(POP, {"POP", "MLOAD", "MSTORE", "MSTORE8", "SLOAD", "SSTORE", "JUMP", "JUMPI", "PC", "MSIZE",
             "GAS", "JUMPDEST", "TLOAD", "TSTORE", "MCOPY"});
  from(CREATE, {"CREATE", "CALL", "CALLCODE", "RETURN", "DELEGATECALL", "CREATE2"});
  from(STATICCALL, {"STATICCALL"});
  from(REVERT, {"REVERT", "INVALID", "SELFDESTRUCT"});
  return names;
}();

struct Family {
  std::string_view Name;
  OpCode First;
  OpCode Last;
  // DUP and SWAP count from 1, PUSH and LOG from 0.
  int FirstNumber;
};

constexpr Family kFamilies[] = {
    {"PUSH", PUSH0, PUSH32, 0},
    {"DUP", DUP1, DUP16, 1},
    {"SWAP", SWAP1, SWAP16, 1},
    {"LOG", LOG0, LOG4, 0},
};

}  // namespace

std::string OpCodeName(uint8_t op) {
  for (const Family& family : kFamilies) {
    if (op >= family.First && op <= family.Last) {
      // 0x61 gives 0 + 0x61 - 0x5f, so PUSH2; 0x8f gives 1 + 0x8f - 0x80, so DUP16.
      return fmt::format("{}{}", family.Name, family.FirstNumber + op - family.First);
    }
  }
  // An entry that no run has filled is empty, which marks the byte as undefined.
  return kNames[op].empty() ? fmt::format("opcode {:#x} not defined", op) : std::string(kNames[op]);
}

}  // namespace cv::evm
