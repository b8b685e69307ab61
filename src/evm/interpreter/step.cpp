#include "evm/interpreter/step.h"

#include "evm/evm.h"
#include "evm/instructions/verkle.h"
#include "evm/interpreter/interpreter.h"

namespace cv::evm {
namespace {

// Texts are built out of line, which keeps the native stack of nested calls small.

[[gnu::noinline]] Error StackError(size_t length, const Operation& operation) {
  return length < operation.MinStack() ? ErrorFrom(ErrStackUnderflow{length, operation.MinStack()})
                                       : ErrorFrom(ErrStackOverflow{length, operation.MaxStack()});
}

/// The cause stays in the chain, so that its detail, as the size of init code that is too long,
/// reaches whoever tells the failure.
[[gnu::noinline]] Error PriceError(const Error& cause) {
  return Error(fmt::format("{}: {}", ErrOutOfGas, cause.String()), {ErrOutOfGas, cause});
}

[[gnu::noinline]] Error UndefinedError(uint8_t op) { return ErrorFrom(ErrInvalidOpCode{op}); }

/// One instruction on its way through the interpreter. Being a template keeps the charge for its
/// code chunk out of the way of all other rules.
template <bool kPaysForCode>
class Instruction {
 public:
  explicit Instruction(Frame& frame)
      : frame_(frame),
        pc_(frame.PC),
        op_(pc_ < frame.Contract.Code.size() ? frame.Contract.Code.data()[pc_] : uint8_t{STOP}),
        operation_(frame.Program->Table()[op_]),
        operands_(frame.StackEnd, frame.Program->Text() + pc_ + 1),
        gas_(frame.Gas),
        cost_(operation_.ConstantGas) {}

  /// Checks the stack and takes the price.
  Status Charge() {
    if (kPaysForCode && !frame_.UseGas(OwnCodeGas(frame_, pc_, 1), GasChangeIgnored)) {
      return ErrOutOfGas;
    }
    const size_t length = frame_.StackEnd - frame_.StackBegin;
    if (length < operation_.MinStack() || length > operation_.MaxStack()) {
      return StackError(length, operation_);
    }
    if (frame_.Gas < cost_) {
      return ErrOutOfGas;
    }
    frame_.Gas -= cost_;
    return operation_.MemorySize || operation_.DynamicGas ? ChargeDynamic() : Status();
  }

  void Execute() {
    if (memory_size_ > frame_.Memory.Len() && !frame_.Memory.Resize(memory_size_)) {
      frame_.Halt(ErrOutOfGas);
    } else if (operation_.Reach == Reach::kUndefined) {
      frame_.Halt(UndefinedError(op_));
    } else if (operation_.Reach == Reach::kWrites && frame_.ReadOnly) {
      frame_.Halt(ErrWriteProtection);
    } else {
      frame_.PC += 1 + ImmediateSize(op_);
      operation_.Execute(frame_, operands_);
    }

    if (!frame_.Ending) {
      frame_.StackEnd += operation_.Pushes - operation_.Pops;
    }
  }

  /// Tells that the instruction is about to execute, or why it will not.
  [[gnu::noinline]] void Report(const Hooks& tracer, const Status& charged) const {
    if (charged) {
      ReportGasChange(frame_.EVM, gas_, gas_ - cost_, GasChangeCallOpCode);
    }
    if (tracer.OnOpcode) {
      tracer.OnOpcode(pc_, op_, gas_, cost_, frame_, frame_.ReturnData, Depth(),
                      charged.map_error(VMErrorFromErr));
    }
  }

  /// A fault follows up on what `OnOpcode` heard, so it takes both hooks.
  [[gnu::noinline]] void ReportFault(const Hooks& tracer, const Error& error) const {
    if (tracer.OnOpcode && tracer.OnFault) {
      tracer.OnFault(pc_, op_, gas_, cost_, frame_, Depth(), VMErrorFromErr(error));
    }
  }

 private:
  Status ChargeDynamic() {
    memory_size_ = operation_.MemorySize ? operation_.MemorySize(operands_) : 0;
    if (memory_size_ > kMaxPricedMemory) {
      const bool whole_words_overflow = memory_size_ > UINT64_MAX - 31;
      return whole_words_overflow ? ErrGasUintOverflow : PriceError(ErrGasUintOverflow);
    }

    uint64_t price = frame_.Memory.GrowthPrice(memory_size_);
    if (operation_.DynamicGas) {
      const Result<uint64_t> total = operation_.DynamicGas(frame_, operands_, price);
      if (!total) {
        return PriceError(total.error());
      }
      price = *total;
    }

    cost_ += price;
    if (frame_.Gas < price) {
      return ErrOutOfGas;
    }
    frame_.Gas -= price;
    return {};
  }

  int Depth() const { return frame_.EVM.Interpreter().Depth(); }

  Frame& frame_;
  const size_t pc_;
  const uint8_t op_;
  const Operation& operation_;
  const Operands operands_;
  const uint64_t gas_;  ///< Before the instruction.
  uint64_t cost_;
  uint64_t memory_size_ = 0;
};

template <bool kPaysForCode>
void RunInstruction(Frame& frame) {
  const Hooks* tracer = frame.EVM.Config.Tracer;
  Instruction<kPaysForCode> instruction(frame);

  const Status charged = instruction.Charge();
  if (tracer) {
    instruction.Report(*tracer, charged);
  }
  if (!charged) {
    frame.Halt(charged.error());
    return;
  }

  instruction.Execute();
  if (tracer && frame.Ending && !frame.Ending->Status) {
    instruction.ReportFault(*tracer, frame.Ending->Status.error());
  }
}

}  // namespace

void Step(Frame& frame) { RunInstruction<false>(frame); }
void StepUnderVerkle(Frame& frame) { RunInstruction<true>(frame); }

}  // namespace cv::evm
