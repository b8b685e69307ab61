/*
 * Keeps a 256-bit number as four 64-bit words, least significant first, and builds its arithmetic
 * from the word steps in `limbs`. `Add` and `Subtract` pass a carry or borrow from word to word;
 * `+`, `-` and negation drop the final one, while `<` consists of it. `Load` and `Store` deal in
 * big-endian bytes, so there the word order is reversed.
 */
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "base/limbs.h"

namespace cv {

/// An unsigned 256-bit integer whose arithmetic wraps, as the EVM's does.
class U256 {
 public:
  constexpr U256() = default;
  // Implicit, so plain integers mix with this type. A negative one is first converted to 64 bits:
  // -1 gives 2^64 - 1, not `Max()`.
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
    // From the top word down, the first that isn't zero decides: 2^64 has word 1 set to 1, so it
    // takes 64 + 1 = 65 bits.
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
    // When `a` isn't less, `true <=> false` gives greater and `false <=> false` gives equal.
    return a < b ? std::strong_ordering::less : (a != b) <=> false;
  }

  /// The comparison that the EVM needs, without a branch.
  friend constexpr bool operator<(const U256& a, const U256& b) {
    // `a - b` borrows out of the top word exactly when `a` is less; the difference itself is
    // dropped.
    uint8_t borrow = 0;
    Subtract(a, b, borrow);
    return borrow != 0;
  }

  /// These take a carry, or a borrow, of 0 or 1 and hand on the next.
  static constexpr U256 Add(const U256& a, const U256& b, uint8_t& carry) {
    const auto word = [&](size_t i) { return limbs::AddWithCarry(a[i], b[i], carry); };
    // Braces evaluate their items from left to right, so the carry runs from word 0 up to word 3.
    // Between the arguments of a call in parentheses, the order would be open.
    return {word(0), word(1), word(2), word(3)};
  }

  static constexpr U256 Subtract(const U256& a, const U256& b, uint8_t& borrow) {
    const auto word = [&](size_t i) { return limbs::SubtractWithBorrow(a[i], b[i], borrow); };
    return {word(0), word(1), word(2), word(3)};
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
    uint8_t carry = 0;
    return Add(a, b, carry);
  }

  friend constexpr U256 operator-(const U256& a, const U256& b) {
    uint8_t borrow = 0;
    return Subtract(a, b, borrow);
  }

  friend constexpr U256 operator-(const U256& a) { return U256() - a; }

  // Schoolbook rows that skip the products worth 2^256 or more. Row 1 adds `a[1] * b[0]` and `a[1]
  // * b[1]` at words 1 and 2, then `a[1] * b[2]` at the top word.
  friend constexpr U256 operator*(const U256& a, const U256& b) {
    U256 product;
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; ++i) {
      uint64_t carry = 0;
#pragma GCC unroll 3
      for (size_t j = 0; j < 3 - i; ++j) {
        product[i + j] = limbs::MultiplyAdd(a[i], b[j], product[i + j], carry);
      }
      // Only the low 64 bits of this product count, so it needs no widening; what overflows is
      // worth 2^256 or more.
      product[3] += a[i] * b[3 - i] + carry;
    }
    return product;
  }

  /// Division by zero gives zero.
  friend U256 operator/(const U256& a, const U256& b);
  // A remainder by zero is zero too.
  friend U256 operator%(const U256& a, const U256& b);

  /// A shift of 256 or more gives zero.
  friend constexpr U256 operator<<(U256 a, uint64_t shift) {
    if (shift >= 64) {
      // Whole words move first, by 128 and then by 64 bits. A shift of 200 = 128 + 64 + 8 brings
      // `a[0]` to word 3 and leaves 8 bits for below.
      a = shift >= 256 ? U256() : (shift & 128) != 0 ? U256(0, 0, a[0], a[1]) : a;
      a = (shift & 64) != 0 ? U256(0, a[0], a[1], a[2]) : a;
    }
    const unsigned bits = shift % 64;
    return {a[0] << bits, limbs::ShiftLeft(a[1], a[0], bits), limbs::ShiftLeft(a[2], a[1], bits),
            limbs::ShiftLeft(a[3], a[2], bits)};
  }

  friend constexpr U256 operator>>(U256 a, uint64_t shift) {
    if (shift >= 64) {
      // The mirror image, with zeros coming in at the top: 70 = 64 + 6 moves each word down one
      // place and leaves 6 bits.
      a = shift >= 256 ? U256() : (shift & 128) != 0 ? U256(a[2], a[3], 0, 0) : a;
      a = (shift & 64) != 0 ? U256(a[1], a[2], a[3], 0) : a;
    }
    const unsigned bits = shift % 64;
    return {limbs::ShiftRight(a[0], a[1], bits), limbs::ShiftRight(a[1], a[2], bits),
            limbs::ShiftRight(a[2], a[3], bits), a[3] >> bits};
  }

  constexpr U256& operator+=(const U256& other) { return *this = *this + other; }
  constexpr U256& operator-=(const U256& other) { return *this = *this - other; }
  constexpr U256& operator*=(const U256& other) { return *this = *this * other; }

 private:
  std::array<uint64_t, 4> words_{};
};

}  // namespace cv
