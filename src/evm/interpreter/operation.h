#pragma once

#include <array>

#include "base/result.h"
#include "base/u256.h"

namespace cv::evm {

struct Frame;

inline constexpr size_t kStackLimit = 1024;

/// What an instruction works on: the stack as it finds it, and the data that follows its opcode.
/// It leaves its result in place of its last operand; the interpreter moves the top afterwards.
class Operands {
 public:
  Operands(U256* stack_end, const uint8_t* data) : end_(stack_end), data_(data) {}

  /// Counted from the top, which is 0.
  U256& operator[](size_t position) const { return *(end_ - 1 - position); }

  /// Where the result of an instruction without operands goes.
  U256& Pushed() const { return *end_; }

  /// At least 32 bytes, zero past the end of the code.
  const uint8_t* Data() const { return data_; }

 private:
  U256* end_;
  const uint8_t* data_;
};

/// Runs once the stack is checked, the gas paid and the memory grown. The instructions of `op` are
/// declared as such.
using ExecutionFunc = void(Frame&, Operands);

/// Adds to `base`, the price of the instruction's memory, what else depends on its operands.
using GasFunc = Result<uint64_t>(Frame&, Operands, uint64_t base);

/// The bytes that memory must hold; the largest 64-bit number for all beyond it.
using MemorySizeFunc = uint64_t(Operands);

/// How far the effect of an instruction reaches.
enum class Reach : uint8_t {
  kUndefined,  ///< The instruction set lacks the opcode.
  kLocal,      ///< The stack and memory alone. Once paid for, only a jump can fail.
  kOuter,      ///< It needs the exact gas, consults the state, or may end the frame.
  kWrites,     ///< It changes the state, which a read-only frame may not.
};

/// What an opcode means in one instruction set.
struct Operation {
  ExecutionFunc* Execute = nullptr;
  uint16_t ConstantGas = 0;
  uint8_t Pops = 0;
  uint8_t Pushes = 0;
  evm::Reach Reach = Reach::kUndefined;
  MemorySizeFunc* MemorySize = nullptr;  ///< Having one implies the price of memory.
  GasFunc* DynamicGas = nullptr;

  constexpr size_t MinStack() const { return Pops; }
  constexpr size_t MaxStack() const { return kStackLimit + Pops - Pushes; }
  constexpr bool HasCost() const { return ConstantGas != 0 || MemorySize || DynamicGas; }
};

using JumpTable = std::array<Operation, 256>;

}  // namespace cv::evm
