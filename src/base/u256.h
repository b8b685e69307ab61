#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <string>

#include "base/bytes.h"

namespace cv {

using Uint128 = unsigned __int128;

/// An unsigned 256-bit integer whose arithmetic wraps, as the EVM's does.
class U256 {
 public:
  constexpr U256() = default;
  constexpr U256(uint64_t value) : words_{value} {}

  /// From 64-bit words, least significant first.
  constexpr U256(uint64_t w0, uint64_t w1, uint64_t w2, uint64_t w3) : words_{w0, w1, w2, w3} {}

  static constexpr U256 Max() { return ~U256(); }

  /// Reads exactly 32 big-endian bytes.
  static U256 Load(const uint8_t* in) {
    return {LoadBigEndian<uint64_t>(in + 24), LoadBigEndian<uint64_t>(in + 16),
            LoadBigEndian<uint64_t>(in + 8), LoadBigEndian<uint64_t>(in)};
  }

  /// Reads big-endian bytes; of more than 32, the last 32.
  static U256 FromBytes(ByteView bytes);

  /// Writes exactly 32 big-endian bytes.
  void Store(uint8_t* out) const {
    StoreBigEndian(out, words_[3]);
    StoreBigEndian(out + 8, words_[2]);
    StoreBigEndian(out + 16, words_[1]);
    StoreBigEndian(out + 24, words_[0]);
  }

  std::array<uint8_t, 32> Bytes32() const {
    std::array<uint8_t, 32> bytes;
    Store(bytes.data());
    return bytes;
  }

  constexpr uint64_t& operator[](size_t word) { return words_[word]; }
  constexpr const uint64_t& operator[](size_t word) const { return words_[word]; }

  constexpr bool IsZero() const { return (words_[0] | words_[1] | words_[2] | words_[3]) == 0; }
  constexpr bool IsUint64() const { return (words_[1] | words_[2] | words_[3]) == 0; }

  /// The low 64 bits.
  constexpr uint64_t Uint64() const { return words_[0]; }

  constexpr size_t BitLen() const {
    for (size_t word = 4; word-- > 0;) {
      if (words_[word] != 0) {
        return 64 * word + std::bit_width(words_[word]);
      }
    }
    return 0;
  }

  constexpr size_t ByteLen() const { return (BitLen() + 7) / 8; }

  /// Decimal digits.
  std::string String() const;

  friend constexpr bool operator==(const U256& a, const U256& b) { return (a ^ b).IsZero(); }

  friend constexpr std::strong_ordering operator<=>(const U256& a, const U256& b) {
    return a.High() != b.High() ? a.High() <=> b.High() : a.Low() <=> b.Low();
  }

  friend constexpr U256 operator~(const U256& a) { return {~a[0], ~a[1], ~a[2], ~a[3]}; }

  friend constexpr U256 operator&(const U256& a, const U256& b) {
    return {a[0] & b[0], a[1] & b[1], a[2] & b[2], a[3] & b[3]};
  }

  friend constexpr U256 operator|(const U256& a, const U256& b) {
    return {a[0] | b[0], a[1] | b[1], a[2] | b[2], a[3] | b[3]};
  }

  friend constexpr U256 operator^(const U256& a, const U256& b) {
    return {a[0] ^ b[0], a[1] ^ b[1], a[2] ^ b[2], a[3] ^ b[3]};
  }

  friend constexpr U256 operator+(const U256& a, const U256& b) {
    const Uint128 low = a.Low() + b.Low();
    return FromHalves(low, a.High() + b.High() + (low < a.Low()));
  }

  friend constexpr U256 operator-(const U256& a, const U256& b) {
    return FromHalves(a.Low() - b.Low(), a.High() - b.High() - (a.Low() < b.Low()));
  }

  friend constexpr U256 operator-(const U256& a) { return U256() - a; }

  friend constexpr U256 operator*(const U256& a, const U256& b) {
    U256 product;
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; ++i) {
      uint64_t carry = 0;
#pragma GCC unroll 4
      for (size_t j = 0; j < 4 - i; ++j) {
        const Uint128 term = Uint128{a[i]} * b[j] + product[i + j] + carry;
        product[i + j] = static_cast<uint64_t>(term);
        carry = static_cast<uint64_t>(term >> 64);
      }
    }
    return product;
  }

  /// Division by zero gives zero.
  friend U256 operator/(const U256& a, const U256& b);
  friend U256 operator%(const U256& a, const U256& b);

  /// A shift of 256 or more gives zero.
  friend constexpr U256 operator<<(const U256& a, uint64_t shift) {
    if (shift >= 128) {
      return shift < 256 ? FromHalves(0, a.Low() << (shift - 128)) : U256();
    }
    return FromHalves(a.Low() << shift, a.High() << shift | a.Low() >> 1 >> (127 - shift));
  }

  friend constexpr U256 operator>>(const U256& a, uint64_t shift) {
    if (shift >= 128) {
      return shift < 256 ? FromHalves(a.High() >> (shift - 128), 0) : U256();
    }
    return FromHalves(a.Low() >> shift | a.High() << 1 << (127 - shift), a.High() >> shift);
  }

  constexpr U256& operator+=(const U256& other) { return *this = *this + other; }
  constexpr U256& operator-=(const U256& other) { return *this = *this - other; }
  constexpr U256& operator*=(const U256& other) { return *this = *this * other; }

 private:
  static constexpr U256 FromHalves(Uint128 low, Uint128 high) {
    return {static_cast<uint64_t>(low), static_cast<uint64_t>(low >> 64),
            static_cast<uint64_t>(high), static_cast<uint64_t>(high >> 64)};
  }

  constexpr Uint128 Low() const { return Uint128{words_[1]} << 64 | words_[0]; }
  constexpr Uint128 High() const { return Uint128{words_[3]} << 64 | words_[2]; }

  std::array<uint64_t, 4> words_{};
};

}  // namespace cv
