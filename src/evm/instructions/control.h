#pragma once

#include "evm/interpreter/operation.h"

// The instructions that jump, end the frame, or start another. A callee's failure is never the
// caller's.
namespace cv::evm::op {

void Pc(Frame& frame, Operands x);
void Jump(Frame& frame, Operands x);
void Jumpi(Frame& frame, Operands x);

void Stop(Frame& frame, Operands x);
void Return(Frame& frame, Operands x);
void Revert(Frame& frame, Operands x);

void Call(Frame& frame, Operands x);
void CallCode(Frame& frame, Operands x);
void DelegateCall(Frame& frame, Operands x);
void StaticCall(Frame& frame, Operands x);

void Create(Frame& frame, Operands x);
void Create2(Frame& frame, Operands x);

}  // namespace cv::evm::op
