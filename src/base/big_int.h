#pragma once

#include <compare>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include <gmp.h>

#include "base/bytes.h"
#include "base/u256.h"

namespace cv {

/// A signed integer of any size.
class BigInt {
 public:
  BigInt() { mpz_init(value_); }
  BigInt(std::signed_integral auto value) { mpz_init_set_si(value_, value); }
  BigInt(std::unsigned_integral auto value) { mpz_init_set_ui(value_, value); }
  explicit BigInt(const U256& value);
  BigInt(const BigInt& other) { mpz_init_set(value_, other.value_); }
  BigInt(BigInt&& other) noexcept : BigInt() { mpz_swap(value_, other.value_); }
  ~BigInt() { mpz_clear(value_); }

  BigInt& operator=(BigInt other) noexcept {
    mpz_swap(value_, other.value_);
    return *this;
  }

  /// Reads big-endian bytes as a non-negative number.
  static BigInt FromBytes(ByteView bytes);

  /// Reads a whole text as an optional sign and then digits.
  static std::optional<BigInt> Parse(std::string_view text, int base = 10);

  int Sign() const { return mpz_sgn(value_); }
  bool IsZero() const { return Sign() == 0; }
  bool IsUint64() const { return mpz_fits_ulong_p(value_) != 0; }
  bool IsInt64() const { return mpz_fits_slong_p(value_) != 0; }

  /// The bits that the magnitude needs.
  size_t BitLen() const { return IsZero() ? 0 : mpz_sizeinbase(value_, 2); }
  bool Bit(size_t index) const { return mpz_tstbit(value_, index) != 0; }

  /// The low 64 bits of the magnitude.
  uint64_t Uint64() const { return mpz_get_ui(value_); }
  int64_t Int64() const { return static_cast<int64_t>(Sign() < 0 ? -Uint64() : Uint64()); }
  double Double() const { return mpz_get_d(value_); }

  /// Absent for a negative value or one beyond 256 bits.
  std::optional<U256> ToU256() const;

  /// The value modulo 2^256, which is the two's complement of a negative one.
  U256 WrapToU256() const;

  /// The magnitude in the fewest big-endian bytes.
  Bytes ToBytes() const;

  /// Lower-case digits, after a minus sign if negative.
  std::string String(int base = 10) const;

  BigInt Abs() const { return Sign() < 0 ? -*this : *this; }

  /// The remainder that is never negative.
  BigInt Mod(const BigInt& modulus) const { return Divide(mpz_mod, *this, modulus); }

  /// For calling GMP and MPFR directly.
  mpz_ptr Native() { return value_; }
  mpz_srcptr Native() const { return value_; }

  friend bool operator==(const BigInt& a, const BigInt& b) { return (a <=> b) == 0; }
  friend std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) {
    return mpz_cmp(a.value_, b.value_) <=> 0;
  }

  friend BigInt operator-(const BigInt& a) { return BigInt() - a; }
  friend BigInt operator+(const BigInt& a, const BigInt& b) { return Apply(mpz_add, a, b); }
  friend BigInt operator-(const BigInt& a, const BigInt& b) { return Apply(mpz_sub, a, b); }
  friend BigInt operator*(const BigInt& a, const BigInt& b) { return Apply(mpz_mul, a, b); }
  friend BigInt operator&(const BigInt& a, const BigInt& b) { return Apply(mpz_and, a, b); }
  friend BigInt operator|(const BigInt& a, const BigInt& b) { return Apply(mpz_ior, a, b); }

  /// Rounds towards zero. The caller rules out a zero divisor.
  friend BigInt operator/(const BigInt& a, const BigInt& b) { return Divide(mpz_tdiv_q, a, b); }
  friend BigInt operator%(const BigInt& a, const BigInt& b) { return Divide(mpz_tdiv_r, a, b); }

  friend BigInt operator<<(const BigInt& a, size_t shift);
  friend BigInt operator>>(const BigInt& a, size_t shift);

  BigInt& operator+=(const BigInt& other) { return *this = *this + other; }
  BigInt& operator-=(const BigInt& other) { return *this = *this - other; }
  BigInt& operator*=(const BigInt& other) { return *this = *this * other; }
  BigInt& operator/=(const BigInt& other) { return *this = *this / other; }

 private:
  using Operation = void(mpz_ptr, mpz_srcptr, mpz_srcptr);

  static BigInt Apply(Operation* operation, const BigInt& a, const BigInt& b);
  static BigInt Divide(Operation* operation, const BigInt& a, const BigInt& b);

  mpz_t value_;
};

}  // namespace cv
