#pragma once

#include <span>

#include "evm/precompiles/contract.h"

namespace cv::chain {
struct Rules;
}

// The built-in contracts of each fork. They are made on first use and never change.
namespace cv::evm {

const PrecompiledContracts& ActivePrecompiledContracts(const chain::Rules& rules);

/// The addresses that a transaction starts with warm. Verkle, which brings in Prague's contracts,
/// has no say here.
std::span<const Address> ActivePrecompiles(const chain::Rules& rules);

}  // namespace cv::evm
