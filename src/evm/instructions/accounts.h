#pragma once

#include "evm/interpreter/operation.h"

// The instructions that read and write the state.
namespace cv::evm::op {

ExecutionFunc Balance, SelfBalance, ExtCodeSize, ExtCodeCopy, ExtCodeHash;

ExecutionFunc Sload, Sstore, Tload, Tstore;

void AddLog(Frame& frame, Operands x, size_t topics);

template <size_t kTopics>
void Log(Frame& frame, Operands x) {
  AddLog(frame, x, kTopics);
}

ExecutionFunc Selfdestruct;

/// Moves the balance, but destroys only a contract that this transaction created.
ExecutionFunc Selfdestruct6780;

}  // namespace cv::evm::op
