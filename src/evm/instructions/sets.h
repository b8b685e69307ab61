#pragma once

#include "evm/interpreter/operation.h"

namespace cv::chain {
struct Rules;
}

namespace cv::evm {

/// The set of the newest fork that holds. Prague and the rollup forks change no instruction.
const JumpTable& InstructionSet(const chain::Rules& rules);

/// Applies an EIP by its number. Fails, and changes nothing, for one that has no activator.
Status EnableEIP(int eip, JumpTable& table);

}  // namespace cv::evm
