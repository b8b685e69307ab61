/*
 * Reads and changes accounts, storage, logs and balances through the frame's StateDB, for the
 * frame's own contract or for an address taken from the stack. A lone operand's slot takes the
 * result, and an instruction without operands writes to a pushed slot. Nothing here tests for a
 * read-only frame; the instructions that write carry kWrites in their table rows instead. Both
 * forms of self-destruct change the state first and then share one ending, which reports to the
 * tracer and halts the frame.
 */
#include "evm/instructions/accounts.h"

#include "evm/evm.h"
#include "evm/interpreter/interpreter.h"
#include "evm/load_code.h"
#include "evm/padded.h"

namespace cv::evm::op {
namespace {

StateDB& State(const Frame& frame) { return frame.EVM.StateDB(); }

/// Tracers hear of the move of the balance as of a call.
void EndBySelfdestruct(Frame& frame, const Address& beneficiary, const U256& balance) {
  const Hooks* tracer = frame.EVM.Config.Tracer;
  const int depth = frame.EVM.Interpreter().Depth();
  if (tracer && tracer->OnEnter) {
    tracer->OnEnter(depth, SELFDESTRUCT, frame.Contract.Address, beneficiary, {}, 0, balance);
  }
  if (tracer && tracer->OnExit) {
    tracer->OnExit(depth, {}, 0, {}, false);
  }
  frame.Halt();
}

}  // namespace

void Balance(Frame& frame, Operands x) { x[0] = State(frame).GetBalance(ToAddress(x[0])); }

void SelfBalance(Frame& frame, Operands x) {
  x.Pushed() = State(frame).GetBalance(frame.Contract.Address);
}

void ExtCodeSize(Frame& frame, Operands x) {
  StateDB& state = State(frame);
  const Address address = ToAddress(x[0]);
  // With a witness the size comes from the code as LoadCode fetches it, so the two branches have
  // to agree on it.
  x[0] = state.Witness() ? LoadCode(state, address).size() : state.GetCodeSize(address);
}

void ExtCodeCopy(Frame& frame, Operands x) {
  const Code code = LoadCode(State(frame), ToAddress(x[0]));
  CopyPadded(frame.Memory.Area(x[1], x[3]), code, Saturate(x[2]));
}

void ExtCodeHash(Frame& frame, Operands x) {
  const Address address = ToAddress(x[0]);
  // An empty account gives 0. One that has a balance but no code is not empty and gives its code
  // hash.
  x[0] = State(frame).Empty(address) ? 0 : State(frame).GetCodeHash(address).ToU256();
}

void Sload(Frame& frame, Operands x) {
  x[0] = State(frame).GetState(frame.Contract.Address, U256ToHash(x[0])).ToU256();
}

void Sstore(Frame& frame, Operands x) {
  State(frame).SetState(frame.Contract.Address, U256ToHash(x[0]), U256ToHash(x[1]));
}

void Tload(Frame& frame, Operands x) {
  x[0] = State(frame).GetTransientState(frame.Contract.Address, U256ToHash(x[0])).ToU256();
}

void Tstore(Frame& frame, Operands x) {
  State(frame).SetTransientState(frame.Contract.Address, U256ToHash(x[0]), U256ToHash(x[1]));
}

void AddLog(Frame& frame, Operands x, size_t topics) {
  chain::Log log = {.Address = frame.Contract.Address,
                    .Topics = std::vector<Hash>(topics),
                    .Data = CopyBytes(frame.Memory.Area(x[0], x[1])),
                    .BlockNumber = frame.EVM.Context.BlockNumber.Uint64()};
  // Offset and length come first, so the topics begin at x[2]: LOG2 reads x[2] and x[3].
  for (size_t i = 0; i < topics; ++i) {
    log.Topics[i] = U256ToHash(x[2 + i]);
  }
  State(frame).AddLog(std::move(log));
}

void Selfdestruct(Frame& frame, Operands x) {
  StateDB& state = State(frame);
  const Address& self = frame.Contract.Address;
  const Address beneficiary = ToAddress(x[0]);
  const U256 balance = state.GetBalance(self);

  // Nothing is debited here, unlike in Selfdestruct6780, so it is left to SelfDestruct to clear
  // the contract's own balance.
  state.AddBalance(beneficiary, balance, BalanceIncreaseSelfdestruct);
  state.SelfDestruct(self);
  EndBySelfdestruct(frame, beneficiary, balance);
}

void Selfdestruct6780(Frame& frame, Operands x) {
  StateDB& state = State(frame);
  const Address& self = frame.Contract.Address;
  const Address beneficiary = ToAddress(x[0]);
  const U256 balance = state.GetBalance(self);

  // The debit is explicit because the account may live on. A contract that names itself as
  // beneficiary ends where it began: a balance of 7 drops to 0 and returns to 7.
  state.SubBalance(self, balance, BalanceDecreaseSelfdestruct);
  state.AddBalance(beneficiary, balance, BalanceIncreaseSelfdestruct);
  state.Selfdestruct6780(self);
  EndBySelfdestruct(frame, beneficiary, balance);
}

}  // namespace cv::evm::op
