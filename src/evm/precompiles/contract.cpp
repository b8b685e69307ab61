/*
 * Sells a run of a native contract: the price is settled first, so too little gas ends the call
 * before any work is done.
 */
#include "evm/precompiles/contract.h"

#include <new>

#include "evm/world/hooks.h"

namespace cv::evm {

CallResult RunPrecompiledContract(const PrecompiledContract& contract, ByteView input, uint64_t gas,
                                  const Hooks* tracer) try {
  const uint64_t cost = contract.RequiredGas(input);
  if (gas < cost) {
    return {ErrOutOfGas, 0};
  }
  if (tracer && tracer->OnGasChange) {
    tracer->OnGasChange(gas, gas - cost, GasChangeCallPrecompiledContract);
  }
  return {contract.Run(input), gas - cost};
} catch (const std::bad_alloc&) {
  // The gas that was left after the price is lost too.
  return {ErrOutOfGas, 0};
}

}  // namespace cv::evm
