#pragma once

#include <absl/container/flat_hash_map.h>

#include "evm/errors.h"
#include "evm/outcome.h"

namespace cv::evm {

struct Hooks;

/// Native code that answers the calls to an address.
class PrecompiledContract {
 public:
  virtual ~PrecompiledContract() = default;

  virtual uint64_t RequiredGas(ByteView input) const = 0;

  /// Return the bytes or an error as they are; `CV_TRY` works. Only `ErrExecutionReverted` leaves
  /// the caller its gas: `return {ErrExecutionReverted, reason};`.
  virtual Outcome Run(ByteView input) const = 0;
};

/// The contracts are borrowed.
using PrecompiledContracts = absl::flat_hash_map<Address, const PrecompiledContract*>;

/// Charges the price, then runs the contract. One that cannot have the memory it needs is out of
/// gas. `tracer` may be null.
CallResult RunPrecompiledContract(const PrecompiledContract& contract, ByteView input, uint64_t gas,
                                  const Hooks* tracer);

}  // namespace cv::evm
