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

void Origin(Frame& frame, Operands x);
void GasPrice(Frame& frame, Operands x);
void BlobHash(Frame& frame, Operands x);

void BlockHash(Frame& frame, Operands x);
void Coinbase(Frame& frame, Operands x);
void Timestamp(Frame& frame, Operands x);
void Number(Frame& frame, Operands x);
void Difficulty(Frame& frame, Operands x);
void Random(Frame& frame, Operands x);
void GasLimit(Frame& frame, Operands x);
void BaseFee(Frame& frame, Operands x);
void BlobBaseFee(Frame& frame, Operands x);

/// Zero for a chain without one.
void ChainID(Frame& frame, Operands x);

}  // namespace cv::evm::op
