/*
 * Prices the instructions that create, call, destroy or look at accounts. The call prices form a
 * chain: `Call` adds the charge for a new account, `CallCode` that for a transfer, and
 * `CallWithoutValue` works out the callee's gas last, because that share depends on everything
 * added to `base` before it. The versions for EIP-2929 and EIP-4762 put their access costs in
 * front of the same last step. Asking whether an account is cold also makes it warm.
 */
#include "base/integers.h"
#include "evm/evm.h"
#include "evm/instructions/gas.h"
#include "evm/interpreter/frame.h"
#include "evm/limits.h"
#include "evm/world/access_events.h"

namespace cv::evm::gas {
namespace {

constexpr uint64_t kNewAccount = 25000;
constexpr uint64_t kValueTransfer = 9000;
constexpr uint64_t kSelfdestructEIP150 = 5000;
constexpr uint64_t kSelfdestructRefund = 24000;

/// The instruction's constant gas has paid for a warm access already.
constexpr uint64_t kColdSurcharge = kColdAccount - kWarmRead;

Status CheckInitCodeSize(const Frame& frame, const U256& size) {
  if (size > kMaxInitCodeSize && !frame.EVM.Config.NoMaxCodeSize) {
    return MaxInitCodeSizeExceeded(size.Uint64());
  }
  return {};
}

/// Tells whether the account was cold.
bool Warm(Frame& frame, const U256& address) {
  return frame.EVM.StateDB().AddAddressToAccessList(ToAddress(address));
}

/// Whether sending to the account, with or without value, has to pay for bringing it into being.
bool IsNewAccount(Frame& frame, const U256& address, bool with_value) {
  StateDB& state = frame.EVM.StateDB();
  // Under EIP-158 an account that exists but is empty counts as new, though only if value is sent.
  // Before that, existence alone decides, so even a call without value pays.
  return frame.EVM.Rules().IsEIP158 ? with_value && state.Empty(ToAddress(address))
                                    : !state.Exist(ToAddress(address));
}

uint64_t NewCalleeGas(Frame& frame, Operands x) {
  return IsNewAccount(frame, x[1], !x[2].IsZero()) ? kNewAccount : 0;
}

uint64_t TransferGas(Frame& frame, Operands x) {
  if (x[2].IsZero()) {
    return 0;
  }
  if (!frame.EVM.Rules().IsEIP4762) {
    return kValueTransfer;
  }
  // An unused stipend comes back, so at a lower price a loop of transfers would gain gas for ever.
  return std::max(kCallStipend, frame.EVM.AccessEvents().ValueTransferGas(frame.Contract.Address,
                                                                          ToAddress(x[1])));
}

bool HasBalance(Frame& frame) {
  return !frame.EVM.StateDB().GetBalance(frame.Contract.Address).IsZero();
}

void RefundSelfdestruct(Frame& frame) {
  // An account that is already marked earns no second refund, so this has to run before the
  // instruction itself marks it.
  if (!frame.EVM.StateDB().HasSelfDestructed(frame.Contract.Address)) {
    frame.EVM.StateDB().AddRefund(kSelfdestructRefund);
  }
}

/// The surcharge is part of the base, so it comes off before the callee's share is worked out.
Result<uint64_t> WithColdCallee(GasFunc* older, Frame& frame, Operands x, uint64_t base) {
  if (!Warm(frame, x[1])) {
    return older(frame, x, base);
  }
  // Without this check the subtraction in the report below would wrap.
  if (frame.Gas < kColdSurcharge) {
    return ErrOutOfGas;
  }
  // This only tells the tracer. The surcharge is taken from the frame as part of the price
  // returned below.
  ReportGasChange(frame.EVM, frame.Gas, frame.Gas - kColdSurcharge, GasChangeCallStorageColdAccess);
  return older(frame, x, base + kColdSurcharge);
}

}  // namespace

Result<uint64_t> CreateEIP3860(Frame& frame, Operands x, uint64_t base) {
  CV_TRY(CheckInitCodeSize(frame, x[2]));
  return PerWord<2, kInitCodeWord>(frame, x, base);
}

Result<uint64_t> Create2EIP3860(Frame& frame, Operands x, uint64_t base) {
  CV_TRY(CheckInitCodeSize(frame, x[2]));
  // Init code is both charged for and hashed, at 2 + 6 = 8 gas a word: 33 bytes are two words and
  // cost 16.
  return PerWord<2, kInitCodeWord + kKeccak256Word>(frame, x, base);
}

Result<uint64_t> Call(Frame& frame, Operands x, uint64_t base) {
  // Outside EIP-4762, sending value to a new account adds 25000 here and 9000 in `CallCode`, all
  // before the callee's share is worked out.
  return CallCode(frame, x, base + NewCalleeGas(frame, x));
}

Result<uint64_t> CallCode(Frame& frame, Operands x, uint64_t base) {
  return CallWithoutValue(frame, x, base + TransferGas(frame, x));
}

Result<uint64_t> CallWithoutValue(Frame& frame, Operands x, uint64_t base) {
  if (frame.EVM.Rules().IsEIP150) {
    // The request is capped, not refused. With 66500 gas, a base of 2500 and a huge request, 64000
    // remain and the callee gets 64000 - 1000 = 63000. The inner `min` stops the subtraction from
    // wrapping when `base` exceeds the gas; the share is then 0 and the price is still too high to
    // pay.
    frame.CallGas = std::min(Saturate(x[0]), AllButOne64th(frame.Gas - std::min(base, frame.Gas)));
    return base + frame.CallGas;
  }

  // Before EIP-150 the callee's gas is the exact request, so one that does not fit 64 bits, alone
  // or with `base`, has to fail rather than wrap to a low price.
  frame.CallGas = x[0].Uint64();
  const Checked total = SafeAdd(base, frame.CallGas);
  if (!x[0].IsUint64() || total.Overflow) {
    return ErrGasUintOverflow;
  }
  return total.Value;
}

Result<uint64_t> Selfdestruct(Frame& frame, Operands x, uint64_t base) {
  RefundSelfdestruct(frame);
  if (!frame.EVM.Rules().IsEIP150) {
    return base;
  }
  return base + kSelfdestructEIP150 +
         (IsNewAccount(frame, x[0], HasBalance(frame)) ? kNewAccount : 0);
}

Result<uint64_t> AccountEIP2929(Frame& frame, Operands x, uint64_t base) {
  return base + (Warm(frame, x[0]) ? kColdSurcharge : 0);
}

Result<uint64_t> ExtCodeCopyEIP2929(Frame& frame, Operands x, uint64_t base) {
  return ExtCodeCopy(frame, x, base + (Warm(frame, x[0]) ? kColdSurcharge : 0));
}

Result<uint64_t> CallEIP2929(Frame& frame, Operands x, uint64_t base) {
  return WithColdCallee(Call, frame, x, base);
}

Result<uint64_t> CallCodeEIP2929(Frame& frame, Operands x, uint64_t base) {
  return WithColdCallee(CallCode, frame, x, base);
}

Result<uint64_t> CallWithoutValueEIP2929(Frame& frame, Operands x, uint64_t base) {
  return WithColdCallee(CallWithoutValue, frame, x, base);
}

Result<uint64_t> SelfdestructEIP2929(Frame& frame, Operands x, uint64_t base) {
  RefundSelfdestruct(frame);
  // EIP-3529 dropped the refund and kept the price, so the older rule is the newer one with the
  // refund in front.
  return SelfdestructEIP3529(frame, x, base);
}

Result<uint64_t> SelfdestructEIP3529(Frame& frame, Operands x, uint64_t base) {
  const bool cold = Warm(frame, x[0]);
  const bool creates = frame.EVM.StateDB().Empty(ToAddress(x[0])) && HasBalance(frame);
  // A cold beneficiary costs the full 2600 here, not the surcharge of 2500 that the other account
  // prices add.
  return base + (cold ? kColdAccount : 0) + (creates ? kNewAccount : 0);
}

Result<uint64_t> CallEIP4762(Frame& frame, Operands x, uint64_t base) {
  return CallCodeEIP4762(frame, x, base + NewCalleeGas(frame, x));
}

Result<uint64_t> CallCodeEIP4762(Frame& frame, Operands x, uint64_t base) {
  return CallWithoutValueEIP4762(frame, x, base + TransferGas(frame, x));
}

Result<uint64_t> CallWithoutValueEIP4762(Frame& frame, Operands x, uint64_t base) {
  const Address callee = ToAddress(x[1]);
  // Calling a precompile adds no witness charge. For other callees the charge joins `base` first,
  // so that it lowers the gas the callee can get.
  if (!frame.EVM.Precompile(callee)) {
    base += OrWarmRead(frame.EVM.AccessEvents().MessageCallGas(callee));
  }
  return CallWithoutValue(frame, x, base);
}

}  // namespace cv::evm::gas
