#pragma once

#include "evm/interpreter/frame.h"
#include "evm/interpreter/operation.h"
#include "evm/padded.h"

// The instructions that work on memory, and how much of it they need.
namespace cv::evm::op {

constexpr uint64_t EndOfArea(const U256& offset, uint64_t length) {
  uint64_t end = 0;
  const bool beyond = !offset.IsUint64() || __builtin_add_overflow(offset.Uint64(), length, &end);
  return length == 0 ? 0 : beyond ? UINT64_MAX : end;
}

/// An area whose offset and length are the operands at these positions.
template <size_t kOffset, size_t kLength>
uint64_t Area(Operands x) {
  return EndOfArea(x[kOffset], Saturate(x[kLength]));
}

/// So many bytes at the offset on top.
template <uint64_t kLength>
uint64_t FixedArea(Operands x) {
  return EndOfArea(x[0], kLength);
}

template <MemorySizeFunc* kFirst, MemorySizeFunc* kSecond>
uint64_t Both(Operands x) {
  return std::max(kFirst(x), kSecond(x));
}

inline void Mload(Frame& frame, Operands x) { x[0] = U256::Load(frame.Memory.At(x[0])); }
inline void Mstore(Frame& frame, Operands x) { x[1].Store(frame.Memory.At(x[0])); }
inline void Mstore8(Frame& frame, Operands x) { *frame.Memory.At(x[0]) = x[1].Uint64() & 0xff; }
inline void Msize(Frame& frame, Operands x) { x.Pushed() = frame.Memory.Len(); }

inline void CallDataLoad(Frame& frame, Operands x) {
  const ByteView input = frame.Contract.Input;
  if (EndOfArea(x[0], 32) <= input.size()) [[likely]] {
    x[0] = U256::Load(input.data() + x[0].Uint64());
    return;
  }
  std::array<uint8_t, 32> padded;
  CopyPadded(padded, input, Saturate(x[0]));
  x[0] = U256::Load(padded.data());
}

ExecutionFunc Mcopy, CallDataCopy, CodeCopy, ReturnDataCopy, Keccak256;

}  // namespace cv::evm::op
