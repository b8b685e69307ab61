/*
 * Moves a frame's gas and reports each change to the tracer just before making it.
 */
#include "evm/interpreter/frame.h"

#include "evm/evm.h"

namespace cv::evm {

bool Frame::UseGas(uint64_t amount, GasChangeReason reason) {
  // The gas is unsigned, so an unchecked subtraction would wrap to a huge amount.
  if (Gas < amount) {
    return false;
  }
  ReportGasChange(EVM, Gas, Gas - amount, reason);
  Gas -= amount;
  return true;
}

void Frame::RefundGas(uint64_t amount, GasChangeReason reason) {
  // A refund of nothing is not reported, whereas using 0 gas is.
  if (amount != 0) {
    ReportGasChange(EVM, Gas, Gas + amount, reason);
    Gas += amount;
  }
}

void ReportGasChange(const EVM& evm, uint64_t before, uint64_t after, GasChangeReason reason) {
  const Hooks* tracer = evm.Config.Tracer;
  if (tracer && tracer->OnGasChange && reason != GasChangeIgnored) {
    tracer->OnGasChange(before, after, reason);
  }
}

}  // namespace cv::evm
