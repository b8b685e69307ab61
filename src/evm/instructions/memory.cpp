/*
 * Copies into the frame's memory and hashes it. The memory has been grown to hold each area before
 * these run, so only the source of a copy can reach past its end.
 */
#include "evm/instructions/memory.h"

#include "base/keccak.h"
#include "evm/evm.h"

namespace cv::evm::op {

void Mcopy(Frame& frame, Operands x) {
  // An empty copy grows no memory, whatever its offsets, so they must not be turned into pointers.
  if (!x[2].IsZero()) {
    std::memmove(frame.Memory.At(x[0]), frame.Memory.At(x[1]), x[2].Uint64());
  }
}

void CallDataCopy(Frame& frame, Operands x) {
  CopyPadded(frame.Memory.Area(x[0], x[2]), frame.Contract.Input, Saturate(x[1]));
}

void CodeCopy(Frame& frame, Operands x) {
  CopyPadded(frame.Memory.Area(x[0], x[2]), frame.Contract.Code, Saturate(x[1]));
}

void ReturnDataCopy(Frame& frame, Operands x) {
  const uint64_t start = Saturate(x[1]);
  const size_t available = frame.ReturnData.size();
  // Subtracting from `available` avoids a sum that could overflow. With 32 bytes available, start
  // 32 and length 0 pass, but start 33 halts even for length 0.
  if (start > available || x[2].Uint64() > available - start) {
    frame.Halt(ErrReturnDataOutOfBounds);
    return;
  }
  CopyPadded(frame.Memory.Area(x[0], x[2]), frame.ReturnData, start);
}

void Keccak256(Frame& frame, Operands x) {
  const ByteView data = frame.Memory.Area(x[0], x[1]);
  const Hash hash = cv::Keccak256(data);
  if (frame.EVM.Config.EnablePreimageRecording) {
    frame.EVM.StateDB().AddPreimage(hash, data);
  }
  x[1] = hash.ToU256();
}

}  // namespace cv::evm::op
