/*
 * Prices state and code access by what it adds to the witness, and runs the instructions that can
 * only settle such a price while executing. The `gas` functions return a price for the interpreter
 * to charge, whereas those in `op` charge the frame themselves through `PayOrHalt`. Asking the
 * access events for a price is also what records the access, so each access should be asked for
 * once.
 */
#include "evm/instructions/verkle.h"

#include "evm/evm.h"
#include "evm/instructions/gas.h"
#include "evm/load_code.h"
#include "evm/padded.h"
#include "evm/world/access_events.h"

namespace cv::evm {
namespace {

using enum Access;

AccessEvents& Events(Frame& frame) { return frame.EVM.AccessEvents(); }

bool IsPrecompile(const Frame& frame, const U256& address) {
  return frame.EVM.Precompile(ToAddress(address)) != nullptr;
}

/// The start and the size of the part of a copied range that lies within the code.
std::pair<uint64_t, uint64_t> Clip(const U256& offset, const U256& length, uint64_t code_size) {
  // With 100 bytes of code, offset 90 and length 32 give {90, 10}, and offset 500 gives {100, 0}.
  // As `start` never exceeds `code_size`, the subtraction below cannot wrap.
  const uint64_t start = std::min(Saturate(offset), code_size);
  return {start, std::min(length.Uint64(), code_size - start)};
}

bool PayOrHalt(Frame& frame, uint64_t price) {
  if (frame.UseGas(price, GasChangeUnspecified)) {
    return true;
  }
  // `UseGas` leaves the gas alone when it fails, so it is cleared here, as running out of gas
  // costs the frame all it has.
  frame.Gas = 0;
  frame.Halt(ErrOutOfGas);
  return false;
}

}  // namespace

uint64_t OwnCodeGas(Frame& frame, uint64_t start, uint64_t size) {
  const Contract& contract = frame.Contract;
  if (contract.IsDeployment) {
    return 0;
  }
  return Events(frame).CodeChunksRangeGas(contract.Address, start, size, contract.Code.size(),
                                          kRead);
}

namespace gas {

Result<uint64_t> SloadEIP4762(Frame& frame, Operands x, uint64_t base) {
  return base + OrWarmRead(Events(frame).SlotGas(frame.Contract.Address, U256ToHash(x[0]), kRead));
}

Result<uint64_t> SstoreEIP4762(Frame& frame, Operands x, uint64_t base) {
  return base + OrWarmRead(Events(frame).SlotGas(frame.Contract.Address, U256ToHash(x[0]), kWrite));
}

Result<uint64_t> BalanceEIP4762(Frame& frame, Operands x, uint64_t base) {
  return base + OrWarmRead(Events(frame).BasicDataGas(ToAddress(x[0]), kRead));
}

Result<uint64_t> ExtCodeSizeEIP4762(Frame& frame, Operands x, uint64_t base) {
  // The same price as for a balance, since the code size is part of the account's basic data.
  return IsPrecompile(frame, x[0]) ? base : BalanceEIP4762(frame, x, base);
}

Result<uint64_t> ExtCodeHashEIP4762(Frame& frame, Operands x, uint64_t base) {
  if (IsPrecompile(frame, x[0])) {
    return base;
  }
  return base + OrWarmRead(Events(frame).CodeHashGas(ToAddress(x[0]), kRead));
}

Result<uint64_t> ExtCodeCopyEIP4762(Frame& frame, Operands x, uint64_t base) {
  // This covers the words copied and the account's basic data. The code chunks are charged in
  // `op::ExtCodeCopyEIP4762`, once the code is loaded and its size known.
  return BalanceEIP4762(frame, x, CV_TRY(ExtCodeCopy(frame, x, base)));
}

Result<uint64_t> CodeCopyEIP4762(Frame& frame, Operands x, uint64_t base) {
  // Only bytes that exist are charged as chunks, while `Copy` prices the full length, zero padding
  // included.
  const auto [start, size] = Clip(x[1], x[2], frame.Contract.Code.size());
  return Copy(frame, x, base + OwnCodeGas(frame, start, size));
}

Result<uint64_t> SelfdestructEIP4762(Frame& frame, Operands x, uint64_t base) {
  if (IsPrecompile(frame, x[0])) {
    return base;
  }
  const Address& self = frame.Contract.Address;
  // With no balance to move, neither account is written.
  const Access access = frame.EVM.StateDB().GetBalance(self).IsZero() ? kRead : kWrite;
  return base + Events(frame).BasicDataGas(self, access) +
         Events(frame).BasicDataGas(ToAddress(x[0]), access);
}

}  // namespace gas

namespace op {

void ExtCodeCopyEIP4762(Frame& frame, Operands x) {
  const Address address = ToAddress(x[0]);
  const Code code = LoadCode(frame.EVM.StateDB(), address);
  const auto [start, size] = Clip(x[2], x[3], code.size());
  // The chunks have to be paid for before memory is touched; if they cannot be, the frame is
  // already halted.
  if (PayOrHalt(frame,
                Events(frame).CodeChunksRangeGas(address, start, size, code.size(), kRead))) {
    CopyPadded(frame.Memory.Area(x[1], x[3]), code, start);
  }
}

void PayForPushData(Frame& frame, size_t size) {
  if (frame.Contract.IsDeployment) {
    return;
  }

  // The PC has moved past the data by now: for a PUSH2 at 10 it is 13, so the data starts at 11.
  const size_t start = frame.PC - size;
  if (size > 1) {
    PayOrHalt(frame, OwnCodeGas(frame, start, size));
  } else if (start < frame.Contract.Code.size() && start % chain::verkle::kCodeBytesPerChunk == 0) {
    // A single byte that does not open a chunk was paid for with its opcode.
    PayOrHalt(frame, OwnCodeGas(frame, start + 1, 1));
  }
}

}  // namespace op
}  // namespace cv::evm
