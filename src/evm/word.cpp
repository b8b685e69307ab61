#include "evm/word.h"

#include <gmp.h>

namespace cv::evm {
namespace {

U256 Abs(const U256& word) { return IsNegative(word) ? -word : word; }

/// `number`, which has at least four limbs, modulo a word that is not zero.
template <size_t N>
U256 Reduce(const std::array<mp_limb_t, N>& number, const U256& modulus) {
  std::array<mp_limb_t, N> quotient;
  U256 remainder;
  const auto limbs = static_cast<mp_size_t>((modulus.BitLen() + 63) / 64);
  mpn_tdiv_qr(quotient.data(), &remainder[0], 0, number.data(), N, &modulus[0], limbs);
  return remainder;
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

  // Field arithmetic keeps its operands reduced, and then needs no division.
  const U256 sum = a + b;
  const bool carry = sum < a;
  if (a < modulus && b < modulus) {
    return !carry && sum < modulus ? sum : sum - modulus;
  }
  return Reduce<5>({sum[0], sum[1], sum[2], sum[3], carry}, modulus);
}

U256 MulMod(const U256& a, const U256& b, const U256& modulus) {
  if (modulus.IsZero()) {
    return {};
  }
  std::array<mp_limb_t, 8> product;
  mpn_mul_n(product.data(), &a[0], &b[0], 4);
  return Reduce(product, modulus);
}

U256 Exp(const U256& base, const U256& exponent) {
  // Compilers raise 2 and 256 to a power where they mean a shift.
  if (base.IsUint64() && std::has_single_bit(base[0])) {
    return U256(1) << std::countr_zero(base[0]) * std::min<uint64_t>(Saturate(exponent), 256);
  }

  U256 power = 1;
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
