#pragma once

#include "base/address.h"
#include "base/u256.h"

// What the EVM does with 256-bit words beyond the operators of `U256`. Signed operations read them
// as two's complement, and a divisor or modulus of zero gives zero.
namespace cv::evm {

/// The value, or the largest 64-bit number if it is beyond that.
constexpr uint64_t Saturate(const U256& word) {
  return word.IsUint64() ? word.Uint64() : UINT64_MAX;
}

/// The 32-byte words that `size` bytes take.
constexpr uint64_t ToWordSize(uint64_t size) { return size / 32 + (size % 32 != 0); }

/// The low 20 bytes.
inline Address ToAddress(const U256& word) { return BytesToAddress(word.Bytes32()); }

inline U256 ToWord(const Address& address) {
  const uint8_t* bytes = address.data();
  return {LoadBigEndian<uint64_t>(bytes + 12), LoadBigEndian<uint64_t>(bytes + 4),
          LoadBigEndian<uint32_t>(bytes), 0};
}

constexpr bool IsNegative(const U256& word) { return word[3] >> 63 != 0; }

constexpr bool SignedLess(const U256& a, const U256& b) {
  return (a < b) != (IsNegative(a) != IsNegative(b));
}

/// Fills with the sign bit.
constexpr U256 SignedShiftRight(const U256& word, uint64_t shift) {
  return IsNegative(word) ? ~(~word >> shift) : word >> shift;
}

/// Rounds towards zero.
U256 SignedDiv(const U256& a, const U256& b);

/// Has the sign of `a`.
U256 SignedMod(const U256& a, const U256& b);

/// These reduce the exact sum or product, not the wrapped one.
U256 AddMod(const U256& a, const U256& b, const U256& modulus);
U256 MulMod(const U256& a, const U256& b, const U256& modulus);

U256 Exp(const U256& base, const U256& exponent);

/// Copies the top bit of byte `index`, counted from the least significant, into all bits above.
U256 SignExtend(const U256& word, uint64_t index);

}  // namespace cv::evm
