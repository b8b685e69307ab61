#pragma once

#include "evm/interpreter/operation.h"

// The instructions that jump, end the frame, or start another. A callee's failure is never the
// caller's.
namespace cv::evm::op {

ExecutionFunc Pc, Jump, Jumpi;

ExecutionFunc Stop, Return, Revert;

ExecutionFunc Call, CallCode, DelegateCall, StaticCall;

ExecutionFunc Create, Create2;

}  // namespace cv::evm::op
