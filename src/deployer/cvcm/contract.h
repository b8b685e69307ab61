#pragma once

#include "codec/abi/arguments.h"
#include "net/eth/interfaces.h"

namespace cv::deployer::cvcm {

/// The view functions of a contract on L1 that give an address, called at the latest block.
class Contract {
 public:
  Contract(const Address& address, eth::Backend& client) : address_(address), client_(client) {}

  /// Of an address manager.
  Result<Address> GetAddressByNameViaAddressManager(const Context& context,
                                                    std::string_view name) const;

  /// Calls a function without arguments.
  Result<Address> GenericAddressGetter(const Context& context, std::string_view function) const;

  /// Of a contracts manager.
  Result<Address> GetCVCMImplementationAddress(const Context& context, std::string_view release,
                                               std::string_view contract) const;

 private:
  /// The first of the `outputs` must be an address.
  Result<Address> CallContractMethod(const Context& context, std::string_view method,
                                     const abi::Arguments& inputs, const abi::Arguments& outputs,
                                     std::span<const abi::Value> values) const;

  Address address_;
  eth::Backend& client_;
};

}  // namespace cv::deployer::cvcm
