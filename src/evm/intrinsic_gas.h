#pragma once

#include "base/result.h"
#include "chain/access_list.h"

namespace cv::evm {

/// It reads as the interpreter's `ErrGasUintOverflow`, but is a failure of a transaction.
inline constexpr FixedError ErrIntrinsicGasOverflow{"gas uint64 overflow"};

struct IntrinsicGasRules {
  bool IsContractCreation = false;
  bool IsHomestead = false;  ///< A creation costs more than a call.
  bool IsEIP2028 = false;    ///< Data is cheaper.
  bool IsEIP3860 = false;    ///< Init code is charged by the word.
};

/// What a transaction costs before any code runs.
Result<uint64_t> IntrinsicGas(ByteView data, std::span<const chain::AccessTuple> access_list,
                              const IntrinsicGasRules& rules);

}  // namespace cv::evm
