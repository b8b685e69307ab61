#pragma once

#include "evm/interpreter/frame.h"
#include "evm/interpreter/operation.h"

// The instructions that read the frame, the transaction and the block.
namespace cv::evm::op {

inline void Address(Frame& frame, Operands x) { x.Pushed() = ToWord(frame.Contract.Address); }
inline void Caller(Frame& frame, Operands x) { x.Pushed() = ToWord(frame.Contract.CallerAddress); }
inline void CallValue(Frame& frame, Operands x) { x.Pushed() = frame.Contract.Value; }
inline void CallDataSize(Frame& frame, Operands x) { x.Pushed() = frame.Contract.Input.size(); }
inline void CodeSize(Frame& frame, Operands x) { x.Pushed() = frame.Contract.Code.size(); }
inline void ReturnDataSize(Frame& frame, Operands x) { x.Pushed() = frame.ReturnData.size(); }
inline void Gas(Frame& frame, Operands x) { x.Pushed() = frame.Gas; }

ExecutionFunc Origin, GasPrice, BlobHash;

ExecutionFunc BlockHash, Coinbase, Timestamp, Number, Difficulty, Random, GasLimit, BaseFee,
    BlobBaseFee;

/// Zero for a chain without one.
ExecutionFunc ChainID;

}  // namespace cv::evm::op
