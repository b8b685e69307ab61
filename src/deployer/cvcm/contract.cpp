/*
 * Asks a contract for an address through hand-written descriptions of its functions: the public
 * methods state the parameters and results, and one shared private method packs the arguments,
 * makes the call and decodes the answer.
 */
#include "deployer/cvcm/contract.h"

#include "codec/abi/entries.h"

namespace cv::deployer::cvcm {
namespace {

abi::Argument Parameter(std::string name, std::string_view type) {
  return {std::move(name), Must(abi::NewType(type))};
}

}  // namespace

Result<Address> Contract::GetAddressByNameViaAddressManager(const Context& context,
                                                            std::string_view name) const {
  return CallContractMethod(context, "getAddress", {Parameter("_name", "string")},
                            {Parameter("address", "address")}, abi::ToValues(name));
}

Result<Address> Contract::GenericAddressGetter(const Context& context,
                                               std::string_view function) const {
  // Without inputs the call data is the selector alone, so `function` is the bare name, with no
  // parentheses.
  return CallContractMethod(context, function, {}, {Parameter("address", "address")}, {});
}

Result<Address> Contract::GetCVCMImplementationAddress(const Context& context,
                                                       std::string_view release,
                                                       std::string_view contract) const {
  // The function returns two values, and both are declared so that the answer is decoded by its
  // full layout; the initializer is then dropped.
  return CallContractMethod(context, "implementations",
                            {Parameter("release", "string"), Parameter("contractName", "string")},
                            {Parameter("logic", "address"), Parameter("initializer", "bytes4")},
                            abi::ToValues(release, contract));
}

Result<Address> Contract::CallContractMethod(const Context& context, std::string_view method,
                                             const abi::Arguments& inputs,
                                             const abi::Arguments& outputs,
                                             std::span<const abi::Value> values) const {
  const Bytes arguments = CV_TRY(inputs.PackValues(values), "failed to pack inputs");
  // The selector comes from the name and the input types, as in `getAddress(string)`, so these
  // must match the contract's own declaration exactly, while the parameter names don't affect it.
  const eth::CallMsg call = {
      .To = address_,
      .Data = Concat(abi::SelectorOf(abi::Signature(method, inputs)), arguments),
  };
  const Bytes answer =
      CV_TRY(client_.CallContract(context, call, eth::kLatest), "failed to call contract");
  const abi::Values results = CV_TRY(outputs.Unpack(answer), "failed to unpack result");
  // Nothing checks the type here: it holds because each caller above lists an address as its first
  // output, and a new one must too.
  return *results.front().Get<Address>();
}

}  // namespace cv::deployer::cvcm
