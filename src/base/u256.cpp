#include "base/u256.h"

#include <gmp.h>

#include "base/big_int.h"

namespace cv {
namespace {

struct Division {
  U256 Quotient;
  U256 Remainder;
};

mp_size_t WordLen(const U256& value) { return static_cast<mp_size_t>((value.BitLen() + 63) / 64); }

Division Divide(const U256& a, const U256& b) {
  if (b.IsZero()) {
    return {};
  }
  if (a < b) {
    return {0, a};
  }

  Division result;
  mpn_tdiv_qr(&result.Quotient[0], &result.Remainder[0], 0, &a[0], WordLen(a), &b[0], WordLen(b));
  return result;
}

}  // namespace

U256 U256::FromBytes(ByteView bytes) {
  std::array<uint8_t, 32> padded{};
  std::ranges::copy_backward(bytes.last(std::min(bytes.size(), padded.size())), padded.end());
  return Load(padded.data());
}

std::string U256::String() const { return BigInt(*this).String(); }

U256 operator/(const U256& a, const U256& b) { return Divide(a, b).Quotient; }
U256 operator%(const U256& a, const U256& b) { return Divide(a, b).Remainder; }

}  // namespace cv
