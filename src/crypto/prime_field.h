#pragma once

#include "base/big_int.h"
#include "base/u256.h"

namespace cv::crypto {

/// An integer modulo `Modulus::kValue`, an odd prime below 2^255. It is held fully reduced and in
/// Montgomery form, that is times R = 2^256. Timing depends on the values: not for secrets.
template <class Modulus>
class PrimeField {
 public:
  static constexpr U256 kModulus = Modulus::kValue;

  constexpr PrimeField() = default;

  /// Reduces any value.
  constexpr explicit PrimeField(const U256& value) : words_(Product(kRSquared, value)) {}

  static constexpr PrimeField One() { return FromWords(kR); }

  constexpr U256 ToU256() const { return Product(words_, 1); }
  constexpr bool IsZero() const { return words_.IsZero(); }
  constexpr PrimeField Square() const { return *this * *this; }

  /// Zero for zero. GMP's Euclidean algorithm is several times as fast as raising to p - 2.
  PrimeField Inverse() const {
    BigInt value(ToU256());
    const bool exists = mpz_invert(value.Native(), value.Native(), BigInt(kModulus).Native()) != 0;
    return exists ? PrimeField(value.WrapToU256()) : PrimeField();
  }

  constexpr bool operator==(const PrimeField&) const = default;

  friend constexpr PrimeField operator+(const PrimeField& a, const PrimeField& b) {
    return FromWords(ReduceOnce(a.words_ + b.words_));
  }

  friend constexpr PrimeField operator-(const PrimeField& a, const PrimeField& b) {
    return FromWords(Difference(a.words_, b.words_));
  }

  friend constexpr PrimeField operator-(const PrimeField& a) { return PrimeField() - a; }

  friend constexpr PrimeField operator*(const PrimeField& a, const PrimeField& b) {
    return FromWords(Product(a.words_, b.words_));
  }

 private:
  static_assert(kModulus[0] % 2 == 1 && kModulus[3] < INT64_MAX);

  static constexpr PrimeField FromWords(const U256& words) {
    PrimeField element;
    element.words_ = words;
    return element;
  }

  /// `a - b`, plus the modulus if that is negative. A branch here would be a coin toss.
  static constexpr U256 Difference(const U256& a, const U256& b) {
    uint8_t borrow = 0;
    const U256 difference = U256::Subtract(a, b, borrow);
    const uint64_t mask = -uint64_t{borrow};
    return difference + (kModulus & U256(mask, mask, mask, mask));
  }

  static constexpr U256 ReduceOnce(const U256& value) { return Difference(value, kModulus); }

  /// `a * b / R` for a reduced `a`. The modulus leaves the top bit free, so the running sum never
  /// needs a fifth word.
  static constexpr U256 Product(const U256& a, const U256& b) {
    U256 sum;
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; ++i) {
      uint64_t carry = 0;
      uint64_t reduction_carry = 0;
      const uint64_t lowest = limbs::MultiplyAdd(a[0], b[i], sum[0], carry);
      const uint64_t factor = lowest * kNegatedInverse;
      limbs::MultiplyAdd(factor, kModulus[0], lowest, reduction_carry);
#pragma GCC unroll 3
      for (size_t j = 1; j < 4; ++j) {
        const uint64_t word = limbs::MultiplyAdd(a[j], b[i], sum[j], carry);
        sum[j - 1] = limbs::MultiplyAdd(factor, kModulus[j], word, reduction_carry);
      }
      sum[3] = carry + reduction_carry;
    }
    return ReduceOnce(sum);
  }

  static constexpr U256 PowerOfTwo(size_t exponent) {
    U256 power = 1;
    for (size_t i = 0; i < exponent; ++i) {
      power = ReduceOnce(power + power);
    }
    return power;
  }

  /// -1 / modulus in one word. Each of Newton's steps doubles the number of correct bits.
  static constexpr uint64_t kNegatedInverse = [] {
    uint64_t inverse = 1;
    for (int step = 0; step < 6; ++step) {
      inverse *= 2 - Modulus::kValue[0] * inverse;
    }
    return -inverse;
  }();

  static constexpr U256 kR = PowerOfTwo(256);
  static constexpr U256 kRSquared = PowerOfTwo(512);

  U256 words_;
};

constexpr bool TestBit(const U256& value, size_t bit) { return (value[bit / 64] >> bit % 64) & 1; }

/// A power of an element of any field.
template <class Field>
constexpr Field Pow(const Field& base, const U256& exponent) {
  Field power = Field::One();
  for (size_t bit = exponent.BitLen(); bit-- > 0;) {
    power = TestBit(exponent, bit) ? power.Square() * base : power.Square();
  }
  return power;
}

}  // namespace cv::crypto
