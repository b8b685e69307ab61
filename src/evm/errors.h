#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace cv::evm {

inline constexpr FixedError ErrOutOfGas{"out of gas"};
inline constexpr FixedError ErrCodeStoreOutOfGas{"contract creation code storage out of gas"};
inline constexpr FixedError ErrDepth{"max call depth exceeded"};
inline constexpr FixedError ErrInsufficientBalance{"insufficient balance for transfer"};
inline constexpr FixedError ErrContractAddressCollision{"contract address collision"};
inline constexpr FixedError ErrExecutionReverted{"execution reverted"};
inline constexpr FixedError ErrMaxCodeSizeExceeded{"max code size exceeded"};
inline constexpr FixedError ErrMaxInitCodeSizeExceeded{"max initcode size exceeded"};
inline constexpr FixedError ErrInvalidJump{"invalid jump destination"};
inline constexpr FixedError ErrWriteProtection{"write protection"};
inline constexpr FixedError ErrReturnDataOutOfBounds{"return data out of bounds"};
inline constexpr FixedError ErrGasUintOverflow{"gas uint64 overflow"};
inline constexpr FixedError ErrInvalidCode{"invalid code: must not begin with 0xef"};
inline constexpr FixedError ErrNonceUintOverflow{"nonce uint64 overflow"};

// Details of errors, for `Error::As`.

struct ErrStackUnderflow {
  size_t StackLen = 0;
  size_t Required = 0;

  std::string String() const;
};

struct ErrStackOverflow {
  size_t StackLen = 0;
  size_t Limit = 0;  ///< The longest stack on which the instruction may start.

  std::string String() const;
};

struct ErrInvalidOpCode {
  uint8_t Opcode = 0;

  std::string String() const;
};

/// Of `ErrMaxCodeSizeExceeded`, which its error reads as and is: how much code the creation gave.
struct CodeSizeExceeded {
  size_t Size = 0;
};

/// A creation that gave `size` bytes of code, more than a contract may hold.
Error MaxCodeSizeExceeded(size_t size);

/// Of `ErrMaxInitCodeSizeExceeded`: how much init code the creation was given.
struct InitCodeSizeExceeded {
  size_t Size = 0;

  /// Why the creation can't run, as every refusal of one names it: "its init code has 49153
  /// bytes, over the 49152 bytes that EIP-3860 allows for one creation".
  std::string Told() const;
};

/// A creation given `size` bytes of init code, more than EIP-3860 allows. It reads as
/// "max initcode size exceeded: size <size>".
Error MaxInitCodeSizeExceeded(size_t size);

enum VMErrorCode : int64_t {
  VMErrorCodeOutOfGas = 1,
  VMErrorCodeCodeStoreOutOfGas,
  VMErrorCodeDepth,
  VMErrorCodeInsufficientBalance,
  VMErrorCodeContractAddressCollision,
  VMErrorCodeExecutionReverted,
  VMErrorCodeMaxCodeSizeExceeded,
  VMErrorCodeInvalidJump,
  VMErrorCodeWriteProtection,
  VMErrorCodeReturnDataOutOfBounds,
  VMErrorCodeGasUintOverflow,
  VMErrorCodeInvalidCode,
  VMErrorCodeNonceUintOverflow,
  VMErrorCodeStackUnderflow,
  VMErrorCodeStackOverflow,
  VMErrorCodeInvalidOpCode,
  VMErrorCodeUnknown = INT64_MAX - 1,
};

/// The detail of every error that a hook is given.
struct VMError {
  VMErrorCode ErrorCode = VMErrorCodeUnknown;
};

/// An error that reads as `error`, is caused by it, and carries its code as a `VMError`.
Error VMErrorFromErr(const Error& error);

}  // namespace cv::evm
