#pragma once

#include <cstddef>

namespace cv::evm {

/// A call or creation may be made from this deep, but no deeper.
inline constexpr int kMaxCallDepth = 1024;

inline constexpr size_t kMaxCodeSize = 24576;
inline constexpr size_t kMaxInitCodeSize = 2 * kMaxCodeSize;

/// The memory of all frames of a call stack together, and the largest operand or result of a
/// precompiled contract. A block's gas buys a small part of it, but scripts run with 2^63-1 gas.
inline constexpr size_t kMaxMemory = size_t{1} << 30;

}  // namespace cv::evm
