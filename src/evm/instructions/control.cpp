/*
 * Moves the program counter, ends frames, and passes control to a callee and back. Calls and
 * creations take the same path: HandOver drops the old return data and finds the input in memory,
 * the EVM runs the callee to its end, and then the outcome goes on the stack, the unused gas
 * returns to the frame and the output is kept as return data where the rules allow it.
 */
#include "evm/instructions/control.h"

#include "evm/evm.h"
#include "evm/instructions/gas.h"
#include "evm/interpreter/frame.h"
#include "evm/interpreter/program.h"

namespace cv::evm::op {
namespace {

void JumpIf(Frame& frame, const U256& destination, bool condition) {
  // Cancellation comes first and counts for jumps not taken too. Code cannot loop without a jump,
  // so a cancelled run soon ends, and without an error even if the destination is bad.
  if (frame.EVM.Cancelled()) {
    frame.Halt();
  } else if (condition && !frame.Program->ValidJumpdest(Saturate(destination))) {
    frame.Halt(ErrInvalidJump);
  } else if (condition) {
    // The destination passed the check in its saturated form, so it fits in 64 bits; otherwise
    // 2^64 + 5 would land on 5.
    frame.PC = destination.Uint64();
  }
}

/// The input for another frame. The last return data is dropped already, or every waiting frame
/// could hold on to as much as all their memory together.
ByteView HandOver(Frame& frame, const U256& offset, const U256& length) {
  frame.ReturnData = Bytes();
  return frame.Memory.Area(offset, length);
}

// The stipend comes on top of CallGas and is not taken from the frame's gas here, so a callee that
// receives value can run a little even if CallGas is 0.
uint64_t GasWithStipend(const Frame& frame, const U256& value) {
  return frame.CallGas + (value.IsZero() ? 0 : gas::kCallStipend);
}

/// `length` is the instruction's last operand, so it takes the result.
void FinishCall(Frame& frame, CallResult&& result, const U256& offset, U256& length) {
  // Output is cut to the area that the caller named: 64 bytes into an area of 32 copies 32, and 10
  // bytes leave the other 22 as they were. After other failures memory stays untouched, but
  // ReturnData takes the whole output in every case.
  if (result.Status || result.FailedWith(ErrExecutionReverted)) {
    const ByteSpan area = frame.Memory.Area(offset, length);
    std::copy_n(result.Output.begin(), std::min(result.Output.size(), area.size()), area.begin());
  }
  // The result may replace the length only now, as Area needed it above.
  length = result.Status.has_value();
  frame.RefundGas(result.GasLeft, GasChangeCallLeftOverRefunded);
  frame.ReturnData = std::move(result.Output);
}

void FinishCreation(Frame& frame, CreateResult&& result) {
  frame.RefundGas(result.GasLeft, GasChangeCallLeftOverRefunded);
  // After a success ReturnData stays empty, as HandOver left it: only a revert hands on its
  // output.
  if (result.FailedWith(ErrExecutionReverted)) {
    frame.ReturnData = std::move(result.Output);
  }
}

}  // namespace

// Data() points just past the opcode, so one less is the instruction itself.
void Pc(Frame& frame, Operands x) { x.Pushed() = x.Data() - 1 - frame.Program->Text(); }
void Jump(Frame& frame, Operands x) { JumpIf(frame, x[0], true); }
void Jumpi(Frame& frame, Operands x) { JumpIf(frame, x[0], !x[1].IsZero()); }

void Stop(Frame& frame, Operands) { frame.Halt(); }
void Return(Frame& frame, Operands x) { frame.Halt(CopyBytes(frame.Memory.Area(x[0], x[1]))); }

void Revert(Frame& frame, Operands x) {
  frame.Halt({ErrExecutionReverted, CopyBytes(frame.Memory.Area(x[0], x[1]))});
}

void Call(Frame& frame, Operands x) {
  // Whether CALL writes depends on its value, so its row cannot be marked kWrites as that of
  // CREATE is. CALLCODE needs no such test, since its value stays within the caller's own account.
  if (frame.ReadOnly && !x[2].IsZero()) {
    frame.Halt(ErrWriteProtection);
    return;
  }
  const ByteView input = HandOver(frame, x[3], x[4]);
  const uint64_t gas = GasWithStipend(frame, x[2]);
  FinishCall(frame, frame.EVM.Call(frame.Contract.Address, ToAddress(x[1]), input, gas, x[2]), x[5],
             x[6]);
}

void CallCode(Frame& frame, Operands x) {
  const ByteView input = HandOver(frame, x[3], x[4]);
  const uint64_t gas = GasWithStipend(frame, x[2]);
  FinishCall(frame, frame.EVM.CallCode(frame.Contract.Address, ToAddress(x[1]), input, gas, x[2]),
             x[5], x[6]);
}

void DelegateCall(Frame& frame, Operands x) {
  const ByteView input = HandOver(frame, x[2], x[3]);
  // The whole contract is passed, not just its address, because the callee takes on its caller and
  // value too.
  FinishCall(frame, frame.EVM.DelegateCall(frame.Contract, ToAddress(x[1]), input, frame.CallGas),
             x[4], x[5]);
}

void StaticCall(Frame& frame, Operands x) {
  const ByteView input = HandOver(frame, x[2], x[3]);
  const Address& self = frame.Contract.Address;
  FinishCall(frame, frame.EVM.StaticCall(self, ToAddress(x[1]), input, frame.CallGas), x[4], x[5]);
}

void Create(Frame& frame, Operands x) {
  const chain::Rules& rules = frame.EVM.Rules();
  const ByteView code = HandOver(frame, x[1], x[2]);
  // Since EIP-150 the creator keeps one 64th: of 6400 gas, 6300 go to the new frame. Before, all
  // of it went.
  const uint64_t gas = rules.IsEIP150 ? gas::AllButOne64th(frame.Gas) : frame.Gas;
  frame.UseGas(gas, GasChangeCallContractCreation);

  CreateResult result = frame.EVM.Create(frame.Contract.Address, code, gas, x[0]);
  // IsUndone decides, not Status alone, for before Homestead a contract that could not pay for
  // storing its code still yields its address. The address is read before the result is moved
  // from.
  x[2] = IsUndone(result, rules) ? 0 : ToWord(result.ContractAddress);
  FinishCreation(frame, std::move(result));
}

void Create2(Frame& frame, Operands x) {
  const ByteView code = HandOver(frame, x[1], x[2]);
  const uint64_t gas = gas::AllButOne64th(frame.Gas);
  frame.UseGas(gas, GasChangeCallContractCreation2);

  CreateResult result = frame.EVM.Create2(frame.Contract.Address, code, gas, x[0], x[3]);
  x[3] = result.Status ? ToWord(result.ContractAddress) : 0;
  FinishCreation(frame, std::move(result));
}

}  // namespace cv::evm::op
