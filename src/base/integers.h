#pragma once

#include <optional>
#include <string_view>

#include "base/big_int.h"

namespace cv {

/// Reads decimal or "0x" hex digits with an optional sign after the prefix, up to 256 bits of
/// magnitude. The empty text is zero.
std::optional<BigInt> ParseBig256(std::string_view text);

/// Reads decimal or "0x" hex digits. The empty text is zero.
std::optional<uint64_t> ParseUint64(std::string_view text);

/// A negative exponent gives 1.
BigInt BigPow(int64_t base, int64_t exponent);

inline BigInt MaxBig256() { return BigInt(U256::Max()); }
inline BigInt MaxBig63() { return INT64_MAX; }

/// The magnitude, big-endian, in at least `length` bytes.
inline Bytes PaddedBigBytes(const BigInt& value, size_t length) {
  return LeftPadBytes(value.ToBytes(), length);
}

/// Writes as much of the magnitude as fits to the end of `buffer`, and leaves the rest as it is.
void ReadBits(const BigInt& value, ByteSpan buffer);

/// The value as a 256-bit two's-complement word.
inline std::array<uint8_t, 32> U256Bytes(const BigInt& value) {
  return value.WrapToU256().Bytes32();
}

/// A 64-bit result that may have wrapped.
struct Checked {
  uint64_t Value = 0;
  bool Overflow = false;
};

constexpr Checked SafeAdd(uint64_t a, uint64_t b) {
  Checked sum;
  sum.Overflow = __builtin_add_overflow(a, b, &sum.Value);
  return sum;
}

constexpr Checked SafeMul(uint64_t a, uint64_t b) {
  Checked product;
  product.Overflow = __builtin_mul_overflow(a, b, &product.Value);
  return product;
}

}  // namespace cv
