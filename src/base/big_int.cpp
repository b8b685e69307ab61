/*
 * Implements the parts of the big integer that convert to and from bytes, text and 256-bit words,
 * and the helpers behind its arithmetic operators. Results are built in fresh values, so operands
 * stay unchanged.
 */
#include "base/big_int.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"

namespace cv {

BigInt::BigInt(const U256& value) : BigInt() {
  // Four 64-bit words, the least significant first, each in the machine's own byte order.
  mpz_import(value_, 4, -1, sizeof(uint64_t), 0, 0, &value[0]);
}

BigInt BigInt::FromBytes(ByteView bytes) {
  BigInt result;
  mpz_import(result.value_, bytes.size(), 1, 1, 0, 0, bytes.data());
  return result;
}

std::optional<BigInt> BigInt::Parse(std::string_view text, int base) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) {
    text.remove_prefix(1);
  }

  // GMP would skip white space and take a second sign.
  const auto is_digit = [base](char c) { return ParseInteger<uint8_t>({&c, 1}, base).has_value(); };
  // Checking each character first means that the result of `mpz_set_str` needs no test.
  if (text.empty() || !std::ranges::all_of(text, is_digit)) {
    return std::nullopt;
  }

  BigInt magnitude;
  mpz_set_str(magnitude.value_, std::string(text).c_str(), base);
  return negative ? -magnitude : magnitude;
}

std::optional<U256> BigInt::ToU256() const {
  if (Sign() < 0 || BitLen() > 256) {
    return std::nullopt;
  }
  // In this range wrapping changes nothing.
  return WrapToU256();
}

U256 BigInt::WrapToU256() const {
  // GMP gives zero for limbs beyond the number's size and ignores the sign. Higher limbs are
  // dropped, and negating modulo 2^256 turns -1 into all ones.
  const U256 magnitude(mpz_getlimbn(value_, 0), mpz_getlimbn(value_, 1), mpz_getlimbn(value_, 2),
                       mpz_getlimbn(value_, 3));
  return Sign() < 0 ? -magnitude : magnitude;
}

Bytes BigInt::ToBytes() const {
  // Zero has no bits and gives no bytes; 256 has 9 bits and gives two.
  Bytes bytes((BitLen() + 7) / 8);
  if (!bytes.empty()) {
    mpz_export(bytes.data(), nullptr, 1, 1, 0, 0, value_);
  }
  return bytes;
}

std::string BigInt::String(int base) const {
  // The size leaves out the sign and the terminator, hence the two extra. It can also be one too
  // large, so the text is cut at the terminator.
  std::string text(mpz_sizeinbase(value_, base) + 2, '\0');
  mpz_get_str(text.data(), base, value_);
  text.resize(text.find('\0'));
  return text;
}

BigInt operator<<(const BigInt& a, size_t shift) {
  BigInt result;
  mpz_mul_2exp(result.value_, a.value_, shift);
  return result;
}

BigInt operator>>(const BigInt& a, size_t shift) {
  BigInt result;
  // Rounds down, unlike `/`: -5 >> 1 is -3, but -5 / 2 is -2.
  mpz_fdiv_q_2exp(result.value_, a.value_, shift);
  return result;
}

BigInt BigInt::Apply(Operation* operation, const BigInt& a, const BigInt& b) {
  BigInt result;
  operation(result.value_, a.value_, b.value_);
  return result;
}

BigInt BigInt::Divide(Operation* operation, const BigInt& a, const BigInt& b) {
  // Tested before GMP is called, which would raise an arithmetic exception of its own.
  if (b.IsZero()) {
    Panic("division by zero");
  }
  return Apply(operation, a, b);
}

}  // namespace cv
