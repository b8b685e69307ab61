#include "chain/units.h"

#include <cmath>

#include "base/integers.h"

namespace cv::chain {

Result<BigInt> GweiToWei(double gwei) {
  if (!std::isfinite(gwei)) {
    return Errorf("invalid gwei value: {}", std::isnan(gwei) ? "NaN" : gwei > 0 ? "+Inf" : "-Inf");
  }

  // Scaling by a power of two rounds nothing, and keeps the largest products finite.
  constexpr int kHeadroom = 32;
  const int shift = std::abs(gwei) > 0x1p900 ? kHeadroom : 0;
  BigInt wei;
  mpz_set_d(wei.Native(), std::ldexp(gwei, -shift) * 1e9);
  wei = wei << shift;

  if (wei > MaxBig256()) {
    return Error("gwei value larger than max uint256");
  }
  return wei;
}

}  // namespace cv::chain
