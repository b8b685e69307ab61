#include "evm/precompiles/contract.h"

#include "state/hooks.h"

namespace cv::evm {

CallResult RunPrecompiledContract(const PrecompiledContract& contract, ByteView input, uint64_t gas,
                                  const state::Hooks* tracer) {
  const uint64_t cost = contract.RequiredGas(input);
  if (gas < cost) {
    return {ErrOutOfGas, 0};
  }
  if (tracer && tracer->OnGasChange) {
    tracer->OnGasChange(gas, gas - cost, state::GasChangeCallPrecompiledContract);
  }
  return {contract.Run(input), gas - cost};
}

}  // namespace cv::evm
