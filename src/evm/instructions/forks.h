/*
 * Builds the whole instruction set of a fork by value: each function takes the set of the fork
 * before, changes its own copy and returns it, so a change to an early fork carries on into later
 * ones unless they overwrite it. Up to Constantinople() rows are edited by hand; after it all but
 * Merge() apply EIP functions through With.
 */
#pragma once

#include "evm/instructions/eips.h"

// The instruction set of each fork, as changes to the one before.
namespace cv::evm::forks {

// The fold runs the activators from left to right on a copy, so a later one overrides an earlier
// one in the same row.
constexpr JumpTable With(JumpTable table, auto... activators) {
  (activators(table), ...);
  return table;
}

constexpr JumpTable Homestead() {
  JumpTable t = Frontier();
  t[DELEGATECALL] = {op::DelegateCall, 40, 6, 1, kOuter, kValuelessAreas, gas::CallWithoutValue};
  return t;
}

constexpr JumpTable TangerineWhistle() {
  JumpTable t = Homestead();
  t[BALANCE].ConstantGas = 400;
  t[SLOAD].ConstantGas = 200;
  // These rows are set without Reprice because Homestead() defines all of them, DELEGATECALL being
  // its own addition.
  for (const OpCode op : {EXTCODESIZE, EXTCODECOPY, CALL, CALLCODE, DELEGATECALL}) {
    t[op].ConstantGas = 700;
  }
  return t;
}

constexpr JumpTable SpuriousDragon() {
  JumpTable t = TangerineWhistle();
  t[EXP].DynamicGas = gas::Exp<50>;
  return t;
}

constexpr JumpTable Byzantium() {
  JumpTable t = SpuriousDragon();
  t[RETURNDATASIZE] = {op::ReturnDataSize, 2, 0, 1, kLocal};
  t[RETURNDATACOPY] = {op::ReturnDataCopy, 3, 3, 0, kOuter, op::Area<0, 2>, gas::Copy};
  t[STATICCALL] = {op::StaticCall, 700, 6, 1, kOuter, kValuelessAreas, gas::CallWithoutValue};
  t[REVERT] = {op::Revert, 0, 2, 0, kOuter, op::Area<0, 1>};
  return t;
}

constexpr JumpTable Constantinople() {
  JumpTable t = Byzantium();
  t[SHL] = {op::Shl, 3, 2, 1, kLocal};
  t[SHR] = {op::Shr, 3, 2, 1, kLocal};
  t[SAR] = {op::Sar, 3, 2, 1, kLocal};
  t[EXTCODEHASH] = {op::ExtCodeHash, 400, 1, 1, kOuter};
  t[CREATE2] = {op::Create2, 32000, 4, 1, kWrites, op::Area<1, 2>, gas::Create2};
  return t;
}

constexpr JumpTable Istanbul() {
  return With(Constantinople(), Enable1344, Enable1884, Enable2200);
}

constexpr JumpTable Berlin() { return With(Istanbul(), Enable2929); }
// Enable3529 must follow the Enable2929 inside Berlin(), since both set the gas functions of
// SSTORE and SELFDESTRUCT.
constexpr JumpTable London() { return With(Berlin(), Enable3529, Enable3198); }

constexpr JumpTable Merge() {
  JumpTable t = London();
  // Only the execution changes; price and stack effect stay those of DIFFICULTY.
  t[DIFFICULTY].Execute = op::Random;
  return t;
}

constexpr JumpTable Shanghai() { return With(Merge(), Enable3855, Enable3860); }

constexpr JumpTable Cancun() {
  return With(Shanghai(), Enable4844, Enable7516, Enable1153, Enable5656, Enable6780);
}

constexpr JumpTable Verkle() { return With(Cancun(), Enable4762); }

}  // namespace cv::evm::forks
