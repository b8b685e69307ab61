/*
 * Edits a JumpTable in place, with one function for an EIP. An edit either writes a whole row,
 * which adds the instruction or replaces every field of it, or goes through Reprice, which touches
 * only the gas and leaves a missing instruction missing. Where several edits touch one row, as
 * with SSTORE and SELFDESTRUCT, the last one wins, so their order matters.
 */
#pragma once

#include "evm/instructions/frontier.h"
#include "evm/instructions/verkle.h"

// The changes that single EIPs make to an instruction set.
namespace cv::evm::forks {

/// Changes the price, unless the set lacks the instruction: a gas function would then read operands
/// that nobody has checked for.
constexpr void Reprice(Operation& operation, uint16_t constant_gas, GasFunc* dynamic_gas) {
  // Applied to Frontier(), Enable2929 would pass over EXTCODEHASH, DELEGATECALL and STATICCALL,
  // which that set lacks.
  if (operation.Reach != kUndefined) {
    operation.ConstantGas = constant_gas;
    operation.DynamicGas = dynamic_gas;
  }
}

// This overload and the next keep the other half of the price. A literal 0 would fit both of them,
// so a constant of 0 needs the full form above.
constexpr void Reprice(Operation& operation, uint16_t constant_gas) {
  Reprice(operation, constant_gas, operation.DynamicGas);
}

constexpr void Reprice(Operation& operation, GasFunc* dynamic_gas) {
  Reprice(operation, operation.ConstantGas, dynamic_gas);
}

constexpr void Enable1153(JumpTable& t) {
  t[TLOAD] = {op::Tload, gas::kWarmRead, 1, 1, kOuter};
  // Marked kWrites like SSTORE, since a static call may not change transient storage either.
  t[TSTORE] = {op::Tstore, gas::kWarmRead, 2, 0, kWrites};
}

constexpr void Enable1344(JumpTable& t) { t[CHAINID] = {op::ChainID, 2, 0, 1, kLocal}; }

constexpr void Enable1884(JumpTable& t) {
  Reprice(t[SLOAD], 800);
  Reprice(t[BALANCE], 700);
  Reprice(t[EXTCODEHASH], 700);
  t[SELFBALANCE] = {op::SelfBalance, 5, 0, 1, kOuter};
}

constexpr void Enable2200(JumpTable& t) {
  Reprice(t[SLOAD], 800);
  Reprice(t[SSTORE], gas::SstoreEIP2200);
}

constexpr void Enable2929(JumpTable& t) {
  Reprice(t[SSTORE], gas::SstoreEIP2929);
  // The constant drops to 0, which leaves the whole price to the gas function. The account
  // instructions below instead pay the warm price as their constant, and their gas functions add
  // to it.
  Reprice(t[SLOAD], 0, gas::SloadEIP2929);
  Reprice(t[BALANCE], gas::kWarmRead, gas::AccountEIP2929);
  Reprice(t[EXTCODESIZE], gas::kWarmRead, gas::AccountEIP2929);
  Reprice(t[EXTCODEHASH], gas::kWarmRead, gas::AccountEIP2929);
  Reprice(t[EXTCODECOPY], gas::kWarmRead, gas::ExtCodeCopyEIP2929);
  Reprice(t[CALL], gas::kWarmRead, gas::CallEIP2929);
  Reprice(t[CALLCODE], gas::kWarmRead, gas::CallCodeEIP2929);
  Reprice(t[DELEGATECALL], gas::kWarmRead, gas::CallWithoutValueEIP2929);
  Reprice(t[STATICCALL], gas::kWarmRead, gas::CallWithoutValueEIP2929);
  // The 5000 replaces the constant 0 from Frontier(). Enable3529 then changes only the gas
  // function, and so keeps it.
  Reprice(t[SELFDESTRUCT], 5000, gas::SelfdestructEIP2929);
}

constexpr void Enable3198(JumpTable& t) { t[BASEFEE] = {op::BaseFee, 2, 0, 1, kLocal}; }

constexpr void Enable3529(JumpTable& t) {
  Reprice(t[SSTORE], gas::SstoreEIP3529);
  Reprice(t[SELFDESTRUCT], gas::SelfdestructEIP3529);
}

constexpr void Enable3855(JumpTable& t) { t[PUSH0] = {op::Push<0>, 2, 0, 1, kLocal}; }

constexpr void Enable3860(JumpTable& t) {
  Reprice(t[CREATE], gas::CreateEIP3860);
  Reprice(t[CREATE2], gas::Create2EIP3860);
}

// Has to come after the other changes, as in Verkle(): Enable6780 applied later would put the
// older gas function back on SELFDESTRUCT.
constexpr void Enable4762(JumpTable& t) {
  t[SLOAD] = {op::Sload, 0, 1, 1, kOuter, nullptr, gas::SloadEIP4762};
  t[SSTORE] = {op::Sstore, 0, 2, 0, kWrites, nullptr, gas::SstoreEIP4762};
  t[BALANCE] = {op::Balance, 0, 1, 1, kOuter, nullptr, gas::BalanceEIP4762};
  t[EXTCODESIZE] = {op::ExtCodeSize, 0, 1, 1, kOuter, nullptr, gas::ExtCodeSizeEIP4762};
  t[EXTCODEHASH] = {op::ExtCodeHash, 0, 1, 1, kOuter, nullptr, gas::ExtCodeHashEIP4762};
  t[EXTCODECOPY] = {op::ExtCodeCopyEIP4762, 0, 4, 0, kOuter, op::Area<1, 3>,
                    gas::ExtCodeCopyEIP4762};
  // CODECOPY and the PUSH rows below turn from kLocal to kOuter, because EIP-4762 charges for
  // reading the frame's own code as an access to the state.
  t[CODECOPY] = {op::CodeCopy, 3, 3, 0, kOuter, op::Area<0, 2>, gas::CodeCopyEIP4762};
  t[SELFDESTRUCT] = {op::Selfdestruct6780, 5000, 1, 0, kWrites, nullptr, gas::SelfdestructEIP4762};
  t[CREATE] = {op::Create, 1000, 3, 1, kWrites, op::Area<1, 2>, gas::CreateEIP3860};
  t[CREATE2] = {op::Create2, 1000, 4, 1, kWrites, op::Area<1, 2>, gas::Create2EIP3860};
  t[CALL] = {op::Call, 0, 7, 1, kOuter, kCallAreas, gas::CallEIP4762};
  t[CALLCODE] = {op::CallCode, 0, 7, 1, kOuter, kCallAreas, gas::CallCodeEIP4762};
  t[STATICCALL] = {op::StaticCall, 0, 6, 1, kOuter, kValuelessAreas, gas::CallWithoutValueEIP4762};
  t[DELEGATECALL] = {
      op::DelegateCall, 0, 6, 1, kOuter, kValuelessAreas, gas::CallWithoutValueEIP4762};
  ForEachBelow<32>([&]<size_t I>() { t[PUSH1 + I] = {op::PushEIP4762<I + 1>, 3, 0, 1, kOuter}; });
}

constexpr void Enable4844(JumpTable& t) { t[BLOBHASH] = {op::BlobHash, 3, 1, 1, kLocal}; }

constexpr void Enable5656(JumpTable& t) {
  // Source and destination both count: copying 32 bytes from 100 to 0 needs memory up to 132,
  // which the destination alone would not ask for.
  t[MCOPY] = {op::Mcopy, 3, 3, 0, kLocal, op::Both<op::Area<0, 2>, op::Area<1, 2>>, gas::Copy};
}

constexpr void Enable6780(JumpTable& t) {
  // A whole row replaces the old one, so the 5000 and the EIP-3529 gas function have to be given
  // again.
  t[SELFDESTRUCT] = {op::Selfdestruct6780, 5000, 1, 0, kWrites, nullptr, gas::SelfdestructEIP3529};
}

constexpr void Enable7516(JumpTable& t) { t[BLOBBASEFEE] = {op::BlobBaseFee, 2, 0, 1, kLocal}; }

}  // namespace cv::evm::forks
