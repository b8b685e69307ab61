#pragma once

#include "evm/interpreter/operation.h"

// The instructions that read and write the state.
namespace cv::evm::op {

void Balance(Frame& frame, Operands x);
void SelfBalance(Frame& frame, Operands x);
void ExtCodeSize(Frame& frame, Operands x);
void ExtCodeCopy(Frame& frame, Operands x);
void ExtCodeHash(Frame& frame, Operands x);

void Sload(Frame& frame, Operands x);
void Sstore(Frame& frame, Operands x);
void Tload(Frame& frame, Operands x);
void Tstore(Frame& frame, Operands x);

void AddLog(Frame& frame, Operands x, size_t topics);

template <size_t kTopics>
void Log(Frame& frame, Operands x) {
  AddLog(frame, x, kTopics);
}

void Selfdestruct(Frame& frame, Operands x);

/// Moves the balance, but destroys only a contract that this transaction created.
void Selfdestruct6780(Frame& frame, Operands x);

}  // namespace cv::evm::op
