#pragma once

#include "evm/instructions/arithmetic.h"
#include "evm/interpreter/frame.h"

// Under EIP-4762, access to the state and to code costs what it adds to the transaction's witness.
namespace cv::evm {

/// The price of reading bytes of the frame's own code. Init code is not in the tree, and is free.
uint64_t OwnCodeGas(Frame& frame, uint64_t start, uint64_t size);

namespace gas {

GasFunc SloadEIP4762;
GasFunc SstoreEIP4762;
GasFunc BalanceEIP4762;
GasFunc ExtCodeSizeEIP4762;
GasFunc ExtCodeHashEIP4762;
GasFunc ExtCodeCopyEIP4762;
GasFunc CodeCopyEIP4762;
GasFunc SelfdestructEIP4762;

}  // namespace gas

namespace op {

ExecutionFunc ExtCodeCopyEIP4762;

/// Charges for the `size` bytes of data of the present PUSH, or ends the frame.
void PayForPushData(Frame& frame, size_t size);

template <size_t N>
void PushEIP4762(Frame& frame, Operands x) {
  Push<N>(frame, x);
  PayForPushData(frame, N);
}

}  // namespace op
}  // namespace cv::evm
