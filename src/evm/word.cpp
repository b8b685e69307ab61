/*
 * Does signed division, modular arithmetic, powers and sign extension on words of four 64-bit
 * limbs, the least significant first. Signed division works on magnitudes and restores the sign
 * afterwards. The modular operations give LongDivide an exact value of five or eight limbs, so no
 * carry is lost.
 */
#include "evm/word.h"

#include "base/long_division.h"

namespace cv::evm {
namespace {

U256 Abs(const U256& word) { return IsNegative(word) ? -word : word; }

std::array<uint64_t, 8> FullProduct(const U256& a, const U256& b) {
  std::array<uint64_t, 8> product{};
#pragma GCC unroll 4
  for (size_t i = 0; i < 4; ++i) {
#pragma GCC unroll 4
    for (size_t j = 0; j < 4; ++j) {
      // Row i carries through product[i + 4], which no earlier row has reached, so it starts at
      // zero.
      product[i + j] = limbs::MultiplyAdd(a[i], b[j], product[i + j], product[i + 4]);
    }
  }
  return product;
}

}  // namespace

U256 SignedDiv(const U256& a, const U256& b) {
  const U256 quotient = Abs(a) / Abs(b);
  return IsNegative(a) != IsNegative(b) ? -quotient : quotient;
}

U256 SignedMod(const U256& a, const U256& b) {
  const U256 remainder = Abs(a) % Abs(b);
  return IsNegative(a) ? -remainder : remainder;
}

U256 AddMod(const U256& a, const U256& b, const U256& modulus) {
  if (modulus.IsZero()) {
    return {};
  }

  uint8_t carry = 0;
  const U256 sum = U256::Add(a, b, carry);

  // Field arithmetic keeps its operands reduced, and then needs no division.
  if (a < modulus && b < modulus) {
    // The exact sum is below twice the modulus, so one subtraction is enough. It also undoes a
    // carry: in 4 bits, 14 + 13 mod 15 wraps to 11, and 11 - 15 wraps to 12.
    return carry == 0 && sum < modulus ? sum : sum - modulus;
  }
  std::array<uint64_t, 5> exact = {sum[0], sum[1], sum[2], sum[3], carry};
  return LongDivide(std::span(exact), modulus);
}

U256 MulMod(const U256& a, const U256& b, const U256& modulus) {
  if (modulus.IsZero()) {
    return {};
  }
  std::array<uint64_t, 8> product = FullProduct(a, b);
  return LongDivide(std::span(product), modulus);
}

U256 Exp(const U256& base, const U256& exponent) {
  // Compilers raise 2 and 256 to a power where they mean a shift.
  if (base.IsUint64() && std::has_single_bit(base[0])) {
    // 256 to the power 3 is a shift by 8 * 3 = 24. The cap keeps the product from overflowing.
    return U256(1) << std::countr_zero(base[0]) * std::min<uint64_t>(Saturate(exponent), 256);
  }

  U256 power = 1;
  // Squares for each bit from the top: 5 is 101, giving b, b^2, then b^4 * b. A zero exponent
  // skips the loop and gives 1.
  for (size_t bit = exponent.BitLen(); bit-- > 0;) {
    power *= power;
    if ((exponent[bit / 64] >> bit % 64 & 1) != 0) {
      power *= base;
    }
  }
  return power;
}

U256 SignExtend(const U256& word, uint64_t index) {
  if (index >= 31) {
    return word;
  }

  const size_t limb = index / 8;
  // Index 9 is byte 1 of limb 1: shifting left by 48 puts its top bit at the limb's top, and the
  // signed shift back copies it down.
  const uint64_t unused = 56 - index % 8 * 8;
  const int64_t extended = static_cast<int64_t>(word[limb] << unused) >> unused;

  U256 result = word;
  result[limb] = extended;
  for (size_t above = limb + 1; above < 4; ++above) {
    result[above] = extended >> 63;
  }
  return result;
}

}  // namespace cv::evm
