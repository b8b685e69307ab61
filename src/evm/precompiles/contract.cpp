#include "evm/precompiles/contract.h"

#include <new>

#include "state/hooks.h"

namespace cv::evm {

CallResult RunPrecompiledContract(const PrecompiledContract& contract, ByteView input, uint64_t gas,
                                  const state::Hooks* tracer) try {
  const uint64_t cost = contract.RequiredGas(input);
  if (gas < cost) {
    return {ErrOutOfGas, 0};
  }
  if (tracer && tracer->OnGasChange) {
    tracer->OnGasChange(gas, gas - cost, state::GasChangeCallPrecompiledContract);
  }
  return {contract.Run(input), gas - cost};
} catch (const std::bad_alloc&) {
  return {ErrOutOfGas, 0};
}

}  // namespace cv::evm
