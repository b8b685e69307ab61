#pragma once

#include "evm/interpreter/operation.h"
#include "evm/word.h"

// The dynamic prices of instructions, as `GasFunc`s. The lengths that they multiply cannot
// overflow, because the memory that those stand for was priced first. They may warm the access list
// and move the refund counter; if the frame then cannot pay, its failure undoes that.
namespace cv::evm::gas {

/// Free gas that comes with value, enough for the callee to log its receipt.
inline constexpr uint64_t kCallStipend = 2300;

constexpr uint64_t AllButOne64th(uint64_t gas) { return gas - gas / 64; }

/// `kPrice` for each word of the length at position `kLength`.
template <size_t kLength, uint64_t kPrice>
Result<uint64_t> PerWord(Frame&, Operands x, uint64_t base) {
  return base + kPrice * ToWordSize(x[kLength].Uint64());
}

inline constexpr uint64_t kCopyWord = 3;
inline constexpr uint64_t kKeccak256Word = 6;
inline constexpr uint64_t kInitCodeWord = 2;

inline constexpr GasFunc* Keccak256 = PerWord<1, kKeccak256Word>;
inline constexpr GasFunc* Copy = PerWord<2, kCopyWord>;
inline constexpr GasFunc* ExtCodeCopy = PerWord<3, kCopyWord>;
inline constexpr GasFunc* Create2 = PerWord<2, kKeccak256Word>;

template <uint64_t kPerByte>
Result<uint64_t> Exp(Frame&, Operands x, uint64_t base) {
  return base + 10 + kPerByte * x[1].ByteLen();
}

template <uint64_t kTopics>
Result<uint64_t> Log(Frame&, Operands x, uint64_t base) {
  return base + 375 + 375 * kTopics + 8 * x[1].Uint64();
}

/// These refuse init code that is too long, and charge for each word of it.
GasFunc CreateEIP3860;
GasFunc Create2EIP3860;

/// A flat price, or under Constantinople without Petersburg the net metering of EIP-1283.
GasFunc Sstore;
GasFunc SstoreEIP2200;
GasFunc SstoreEIP2929;
GasFunc SstoreEIP3529;

/// These include the gas for the callee, which they leave in the frame's `CallGas`.
GasFunc Call;
GasFunc CallCode;
GasFunc CallWithoutValue;

GasFunc Selfdestruct;

// From EIP-2929 on, the first access of a transaction to an account or a slot costs more.

inline constexpr uint64_t kWarmRead = 100;
inline constexpr uint64_t kColdSlot = 2100;
inline constexpr uint64_t kColdAccount = 2600;

GasFunc SloadEIP2929;
GasFunc AccountEIP2929;
GasFunc ExtCodeCopyEIP2929;
GasFunc CallEIP2929;
GasFunc CallCodeEIP2929;
GasFunc CallWithoutValueEIP2929;
GasFunc SelfdestructEIP2929;
GasFunc SelfdestructEIP3529;

/// Under EIP-4762, the price of an access that adds `witness_gas` to the witness.
constexpr uint64_t OrWarmRead(uint64_t witness_gas) {
  return witness_gas != 0 ? witness_gas : kWarmRead;
}

GasFunc CallEIP4762;
GasFunc CallCodeEIP4762;
GasFunc CallWithoutValueEIP4762;

}  // namespace cv::evm::gas
