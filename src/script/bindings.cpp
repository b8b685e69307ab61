/*
 * Does the untyped work behind bound contract functions. The selector is derived and checked once,
 * when a field is filled in, and then reused by each call, which joins it to the encoded arguments
 * and sorts the backend's outcome into data or an error.
 */
#include "script/bindings.h"

#include "codec/abi/revert.h"
#include "evm/errors.h"

namespace cv::script::internal {

Result<abi::Selector> CheckedSelector(std::string_view field, const abi::Arguments& inputs,
                                      const ABICheck& check) {
  const std::string signature = abi::Signature(LowerFirst(field), inputs);
  // An empty check accepts any signature.
  if (check && !check(signature)) {
    return Errorf("function {} with signature {} is invalid: {}", field, Quote(signature),
                  ErrABICheck);
  }
  return abi::SelectorOf(signature);
}

Result<Bytes> CallContract(const CallBackendFn& backend, const abi::Selector& selector,
                           const Result<Bytes>& arguments) {
  // Encoding failures arrive here unopened and are returned before the backend is called.
  if (!arguments) {
    return arguments.error().Wrap("failed to encode input args: failed to encode call data");
  }

  evm::Outcome outcome = backend(Concat(selector, *arguments));
  // A backend that doesn't tell a revert in words has it told as the standard errors are.
  if (outcome.FailedWith(evm::ErrExecutionReverted) && !outcome.Output.empty()) {
    return Error(abi::RevertDecoder().Reason(outcome.Output));
  }
  // Reached by a revert without data too, which keeps its plain status as there is no reason to
  // decode.
  CV_TRY(outcome.Status);
  return std::move(outcome.Output);
}

}  // namespace cv::script::internal
