#pragma once

#include "evm/interpreter/memory.h"
#include "evm/outcome.h"
#include "evm/scope_context.h"

namespace cv::evm {

class EVM;
class Program;

/// One call or creation. Its program, stack and memory are there only while the code runs.
struct Frame final : ScopeContext {
  Frame(evm::EVM& evm, evm::Contract&& contract, uint64_t gas) : EVM(evm), Gas(gas) {
    Contract = std::move(contract);
  }

  ByteView MemoryData() const override { return Memory.Data(); }
  std::span<const U256> StackData() const override { return {StackBegin, StackEnd}; }

  /// False, and no change, if there is less than `amount`.
  bool UseGas(uint64_t amount, GasChangeReason reason);
  void RefundGas(uint64_t amount, GasChangeReason reason);

  /// Takes all the gas that is left, as a failure does.
  void BurnGas() { UseGas(Gas, GasChangeCallFailedExecution); }

  /// Ends the frame after the present instruction.
  void Halt(Outcome outcome = {}) { Ending = std::move(outcome); }

  evm::EVM& EVM;
  uint64_t Gas;
  bool ReadOnly = false;

  evm::Program* Program = nullptr;
  size_t PC = 0;  ///< The next instruction.
  U256* StackBegin = nullptr;
  U256* StackEnd = nullptr;
  evm::Memory Memory;

  Bytes ReturnData;      ///< Of the last call that this frame made.
  uint64_t CallGas = 0;  ///< What the price of the present call instruction holds for the callee.
  std::optional<Outcome> Ending;
};

/// Tells the EVM's tracer, if it wants to know.
void ReportGasChange(const EVM& evm, uint64_t before, uint64_t after, GasChangeReason reason);

}  // namespace cv::evm
