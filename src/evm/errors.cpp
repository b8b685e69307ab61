/*
 * Turns failures of the EVM into text and into the numeric codes that hooks receive. An error
 * built here joins its text, the fixed error that causes it and a detail with the figures. When a
 * hook is to hear of an error, its code is sought first through the fixed errors and then by the
 * type of its detail.
 */
#include "evm/errors.h"

#include <utility>

#include "evm/limits.h"
#include "evm/opcodes.h"

namespace cv::evm {
namespace {

// A fixed error needs a row here to get a code of its own; without one it ends as
// VMErrorCodeUnknown.
constexpr std::pair<const FixedError*, VMErrorCode> kFixedCodes[] = {
    {&ErrOutOfGas, VMErrorCodeOutOfGas},
    {&ErrCodeStoreOutOfGas, VMErrorCodeCodeStoreOutOfGas},
    {&ErrDepth, VMErrorCodeDepth},
    {&ErrInsufficientBalance, VMErrorCodeInsufficientBalance},
    {&ErrContractAddressCollision, VMErrorCodeContractAddressCollision},
    {&ErrExecutionReverted, VMErrorCodeExecutionReverted},
    {&ErrMaxCodeSizeExceeded, VMErrorCodeMaxCodeSizeExceeded},
    {&ErrInvalidJump, VMErrorCodeInvalidJump},
    {&ErrWriteProtection, VMErrorCodeWriteProtection},
    {&ErrReturnDataOutOfBounds, VMErrorCodeReturnDataOutOfBounds},
    {&ErrGasUintOverflow, VMErrorCodeGasUintOverflow},
    {&ErrInvalidCode, VMErrorCodeInvalidCode},
    {&ErrNonceUintOverflow, VMErrorCodeNonceUintOverflow},
};

VMErrorCode CodeOf(const Error& error) {
  for (const auto& [fixed, code] : kFixedCodes) {
    if (error.Is(*fixed)) {
      return code;
    }
  }
  // These carry figures that differ from one failure to the next, so they are told by the type of
  // their detail and not by a row of the table.
  if (error.As<ErrStackUnderflow>()) {
    return VMErrorCodeStackUnderflow;
  }
  if (error.As<ErrStackOverflow>()) {
    return VMErrorCodeStackOverflow;
  }
  return error.As<ErrInvalidOpCode>() ? VMErrorCodeInvalidOpCode : VMErrorCodeUnknown;
}

}  // namespace

std::string ErrStackUnderflow::String() const {
  return fmt::format("stack underflow ({} <=> {})", StackLen, Required);
}

std::string ErrStackOverflow::String() const {
  return fmt::format("stack limit reached {} ({})", StackLen, Limit);
}

std::string ErrInvalidOpCode::String() const { return "invalid opcode: " + OpCodeName(Opcode); }

Error MaxCodeSizeExceeded(size_t size) {
  // The cause in braces lets error.Is find the fixed error, so CodeOf still gives
  // VMErrorCodeMaxCodeSizeExceeded although this error also carries a size.
  return Error(std::string(ErrMaxCodeSizeExceeded.String()), {ErrMaxCodeSizeExceeded},
               CodeSizeExceeded{size});
}

std::string InitCodeSizeExceeded::Told() const {
  return fmt::format(
      "its init code has {} bytes, over the {} bytes that EIP-3860 allows for one "
      "creation",
      Size, kMaxInitCodeSize);
}

Error MaxInitCodeSizeExceeded(size_t size) {
  return Error(fmt::format("{}: size {}", ErrMaxInitCodeSizeExceeded, size),
               {ErrMaxInitCodeSizeExceeded}, InitCodeSizeExceeded{size});
}

Error VMErrorFromErr(const Error& error) {
  return Error(std::string(error.String()), {error}, VMError{CodeOf(error)});
}

}  // namespace cv::evm
