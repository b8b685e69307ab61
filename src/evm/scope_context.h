#pragma once

#include "evm/contract.h"
#include "evm/world/hooks.h"

namespace cv::evm {

/// The `OpContext` that hooks are given. Its `Contract` may be read until the frame's `OnExit`
/// has returned.
class ScopeContext : public OpContext {
 public:
  static const ScopeContext& Of(const OpContext& context) {
    return static_cast<const ScopeContext&>(context);
  }

  cv::Address Address() const final { return Contract.Address; }
  ByteView CallInput() const final { return Contract.Input; }
  U256 CallValue() const final { return Contract.Value; }
  cv::Address Caller() const final { return Contract.CallerAddress; }
  ByteView ContractCode() const final { return Contract.Code; }

  evm::Contract Contract;

 protected:
  ~ScopeContext() = default;
};

}  // namespace cv::evm
