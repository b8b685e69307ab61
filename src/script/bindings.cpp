#include "script/bindings.h"

#include "codec/abi/revert.h"
#include "evm/errors.h"

namespace cv::script::internal {

Result<abi::Selector> CheckedSelector(std::string_view field, const abi::Arguments& inputs,
                                      const ABICheck& check) {
  const std::string signature = abi::Signature(LowerFirst(field), inputs);
  if (check && !check(signature)) {
    return Errorf("function {} with signature {} is invalid: {}", field, Quote(signature),
                  ErrABICheck);
  }
  return abi::SelectorOf(signature);
}

Result<Bytes> CallContract(const CallBackendFn& backend, const abi::Selector& selector,
                           const Result<Bytes>& arguments) {
  if (!arguments) {
    return arguments.error().Wrap("failed to encode input args: failed to encode call data");
  }

  evm::Outcome outcome = backend(Concat(selector, *arguments));
  if (outcome.Status.Is(evm::ErrExecutionReverted) && !outcome.Output.empty()) {
    return Errorf("revert: {}",
                  CV_TRY(abi::UnpackRevert(outcome.Output), "failed to unpack result args"));
  }
  CV_TRY(outcome.Status);
  return std::move(outcome.Output);
}

}  // namespace cv::script::internal
