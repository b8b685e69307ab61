#include "evm/evm.h"
#include "evm/instructions/gas.h"
#include "evm/interpreter/frame.h"

namespace cv::evm::gas {
namespace {

constexpr uint64_t kSet = 20000;
constexpr uint64_t kReset = 5000;
constexpr uint64_t kClearRefund = 15000;

/// Under net metering only a transaction's first change of a slot pays for a write.
struct NetMetering {
  uint64_t Read;   ///< Storing without a change, or into a slot that is changed already.
  uint64_t Reset;  ///< The first change of a slot that is not zero.
  uint64_t ClearRefund;
};

constexpr NetMetering kEIP1283 = {200, kReset, kClearRefund};
constexpr NetMetering kEIP2200 = {800, kReset, kClearRefund};
constexpr NetMetering kEIP2929 = {kWarmRead, kReset - kColdSlot, kClearRefund};
constexpr NetMetering kEIP3529 = {kWarmRead, kReset - kColdSlot, 4800};

Result<uint64_t> NetPrice(const NetMetering& prices, Frame& frame, Operands x, uint64_t base) {
  StateDB& state = frame.EVM.StateDB();
  const Hash key = U256ToHash(x[0]);
  const U256 original = state.GetCommittedState(frame.Contract.Address, key).ToU256();
  const U256 current = state.GetState(frame.Contract.Address, key).ToU256();
  const U256& value = x[1];
  if (value == current) {
    return base + prices.Read;
  }

  if (!original.IsZero() && current.IsZero()) {
    // Only a slot written behind the gas rules leads here. A caller that catches the failure of
    // this frame must not hide it.
    if (Status taken = state.SubRefund(prices.ClearRefund); !taken) {
      frame.EVM.FailTopLevelCall(taken.error());
      return std::move(taken).error();
    }
  } else if (!original.IsZero() && value.IsZero()) {
    state.AddRefund(prices.ClearRefund);
  }

  const uint64_t write = original.IsZero() ? kSet : prices.Reset;
  if (value == original) {
    state.AddRefund(write - prices.Read);
  }
  return base + (current == original ? write : prices.Read);
}

/// A callee that has only the stipend must not be able to store, however cheap that is.
Status CheckSentry(const Frame& frame) {
  if (frame.Gas <= kCallStipend) {
    return Error("not enough gas for reentrancy sentry");
  }
  return {};
}

/// Tells whether the slot was cold. Inlined, it saves a call on every SLOAD, which already makes
/// one through the state interface.
[[gnu::always_inline]] inline bool Warm(Frame& frame, const U256& key) {
  return frame.EVM.StateDB().AddSlotToAccessList(frame.Contract.Address, U256ToHash(key));
}

}  // namespace

Result<uint64_t> Sstore(Frame& frame, Operands x, uint64_t base) {
  const chain::Rules& rules = frame.EVM.Rules();
  if (rules.IsConstantinople && !rules.IsPetersburg) {
    return NetPrice(kEIP1283, frame, x, base);
  }

  StateDB& state = frame.EVM.StateDB();
  const bool was_zero = state.GetState(frame.Contract.Address, U256ToHash(x[0])).IsZero();
  if (!was_zero && x[1].IsZero()) {
    state.AddRefund(kClearRefund);
  }
  return base + (was_zero && !x[1].IsZero() ? kSet : kReset);
}

Result<uint64_t> SstoreEIP2200(Frame& frame, Operands x, uint64_t base) {
  CV_TRY(CheckSentry(frame));
  return NetPrice(kEIP2200, frame, x, base);
}

Result<uint64_t> SstoreEIP2929(Frame& frame, Operands x, uint64_t base) {
  CV_TRY(CheckSentry(frame));
  return NetPrice(kEIP2929, frame, x, base + (Warm(frame, x[0]) ? kColdSlot : 0));
}

Result<uint64_t> SstoreEIP3529(Frame& frame, Operands x, uint64_t base) {
  CV_TRY(CheckSentry(frame));
  return NetPrice(kEIP3529, frame, x, base + (Warm(frame, x[0]) ? kColdSlot : 0));
}

Result<uint64_t> SloadEIP2929(Frame& frame, Operands x, uint64_t base) {
  return base + (Warm(frame, x[0]) ? kColdSlot : kWarmRead);
}

}  // namespace cv::evm::gas
